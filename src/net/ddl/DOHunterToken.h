// The hunter token of "hnt": one for the match, held by the hunter. Its
// master is the session's host; any station asks it through one request at
// a time, and the master checks again. Included by the generated
// GameDDL.h right after its generated part; include "net/ddl/GameDDL.h"
// instead.
#pragma once

#include <cstdint>

class DOHunterToken : public Kit::_DO_DOHunterToken {
 public:
  // m_state of ds_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kAtHome = 1;
  static constexpr uint8_t kCarried = 2;
  static constexpr uint8_t kDropped = 3;

  // Token events as the session object announces them.
  static constexpr uint8_t kEventTaken = 0;
  static constexpr uint8_t kEventDropped = 1;
  static constexpr uint8_t kEventReset = 2;

  // What the caller sides answer: sent (0), or why not.
  static constexpr int kSent = 0;
  static constexpr int kBusy = 1;
  static constexpr int kNotAllowed = 3;

  // What the game lends the token while a session runs: how long a dropped
  // token lies before it goes home (none: at once), where home is (the
  // hunter base; false when the map has none: the origin), and how near
  // the token a player's networked position must be for the master to let
  // it take the token (none, or 0: no check).
  struct Hooks {
    float (*returnSeconds)() = nullptr;
    bool (*homePosition)(float position[3]) = nullptr;
    float (*pickupReach)() = nullptr;
  };
  static void SetHooks(const Hooks& hooks);

  DOHunterToken();

  uint8_t GetState() const { return ds_state.m_state; }

  // --- any station, for the local player
  // Asked for the token at home or on the ground.
  int AttemptPickup(Kit::DOHandle localPlayer);
  // The carrier lets it fall at position (world units).
  int AttemptDrop(Kit::DOHandle player, const float position[3]);

  // --- the master
  // A dropped token whose time is up goes home, announced.
  void Tick();
  // Home: the hunter base (rounded to whole units), or the origin.
  void ReturnHome();
  // The round's end: inactive, nobody's.
  void Reset();

  // Requests, on the master. Each names the asking station's own player,
  // a pick-up a player within reach; anything else is refused and traced.
  void RMCAttemptPickup(Kit::DOHandle& player) override;
  void RMCAttemptDrop(Kit::DOHandle& player, int16_t x, int16_t y, int16_t z) override;

 private:
  bool CheckAsker(const char* call, const Kit::DOHandle& player) const;
  void StateChanged();
  Kit::RMCContext request_;
};
