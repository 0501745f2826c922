// A team's flag in "ctf" and "stf". Its master is the session's host; any
// station asks it through one request at a time, and the master checks
// the rules again on its own state. Included by the generated GameDDL.h
// right after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOFlag : public Kit::_DO_DOFlag {
 public:
  // m_state of ds_state.
  static constexpr int8_t kInactive = 0;
  static constexpr int8_t kAtHome = 1;
  static constexpr int8_t kCarried = 2;
  static constexpr int8_t kDropped = 3;

  // Flag events as the session object announces them.
  static constexpr uint8_t kEventTaken = 0;
  static constexpr uint8_t kEventCaptured = 1;
  static constexpr uint8_t kEventDropped = 2;
  static constexpr uint8_t kEventReturned = 3;
  static constexpr uint8_t kEventReset = 4;

  // What the caller sides answer: sent (0), or why not.
  static constexpr int kSent = 0;
  static constexpr int kBusy = 1;       // the previous request is on its way
  static constexpr int kOwnTeam = 2;    // the flag is the asker's own
  static constexpr int kNotAllowed = 3;

  // What the game lends the flags while a session runs: how long a
  // dropped flag lies before it goes home (none: it goes home at once),
  // and how near the flag a player's networked position must be for the
  // master to let it take the flag (none, or 0: no check).
  struct Hooks {
    float (*returnSeconds)() = nullptr;
    float (*pickupReach)() = nullptr;
  };
  static void SetHooks(const Hooks& hooks);

  DOFlag();

  int8_t GetTeam() const { return ds_team.m_type; }
  int8_t GetState() const { return ds_state.m_state; }

  // --- any station, for the local player
  // Asked for a flag at home by the other team, or for one on the ground.
  int AttemptPickup(Kit::DOHandle localPlayer, int8_t localTeam);
  int AttemptCapture(Kit::DOHandle player, int8_t team);
  // The carrier lets the flag fall at position (world units).
  int AttemptDrop(Kit::DOHandle player, int8_t team, const float position[3]);
  // This flag, carried by player, may be brought home by team: in "ctf"
  // only while the team's own flag is at home.
  bool CanCapture(Kit::DOHandle player, int8_t team) const;

  // --- the master
  // A dropped flag whose time is up goes home, announced.
  void Tick();
  // The flag's home (rounded to whole units), and the flag goes there.
  void SetHome(const float position[3]);
  void ReturnHome();
  // The round's end: inactive, nobody's.
  void Reset();

  // Requests, on the master. Each names the asking station's own player
  // and that player's team, a pick-up a player within reach; anything else
  // is refused and traced.
  void RMCAttemptPickup(Kit::DOHandle& player, int8_t team) override;
  void RMCAttemptCapture(Kit::DOHandle& player, int8_t team) override;
  void RMCAttemptDrop(Kit::DOHandle& player, int8_t team, int16_t x, int16_t y, int16_t z) override;

 private:
  // The request's player is the calling station's and plays for team.
  bool CheckAsker(const char* call, const Kit::DOHandle& player, int8_t team) const;
  void StateChanged();
  Kit::RMCContext request_;
};
