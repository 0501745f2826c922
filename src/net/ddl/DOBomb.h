// The bomb of "dem" and "hot": one for the match, mastered by the session's
// host. A player picks it up at its spawn point or from the ground, plants
// it at a demolition target of the other team, and the other team may
// defuse it; a planted bomb goes off when its fuse runs out and scores for
// the planter. Any station asks the master through one request at a time,
// and the master checks the rules again on its own state. Included by the
// generated GameDDL.h right after its generated part; include
// "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOBomb : public Kit::_DO_DOBomb {
 public:
  // m_state of ds_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kAtHome = 1;
  static constexpr uint8_t kCarried = 2;
  static constexpr uint8_t kDropped = 3;
  static constexpr uint8_t kPlanted = 4;
  static constexpr uint8_t kExploded = 5;

  // Bomb events as the session object announces them.
  static constexpr uint8_t kEventTaken = 0;
  static constexpr uint8_t kEventDropped = 1;
  static constexpr uint8_t kEventPlanted = 2;
  static constexpr uint8_t kEventDefused = 3;
  static constexpr uint8_t kEventExploded = 4;
  static constexpr uint8_t kEventReturned = 5;

  // What the caller sides answer: sent (0), or why not.
  static constexpr int kSent = 0;
  static constexpr int kBusy = 1;
  static constexpr int kNotAllowed = 3;

  // What the game lends the bomb while a session runs. Times in seconds
  // (none: 0). The spawn points and demolition targets by their map ids;
  // a target's team and position (false: no such target). How near the
  // bomb, or a target, a player's networked position must be for the
  // master to take its request (none, or 0: no check). The detonation
  // shown on this station.
  struct Hooks {
    float (*fuseSeconds)() = nullptr;
    float (*afterExplosionSeconds)() = nullptr;
    float (*dropReturnSeconds)() = nullptr;
    int32_t (*homeCountdownSeconds)() = nullptr;
    uint16_t (*randomSpawn)() = nullptr;
    bool (*spawnPosition)(uint16_t id, float position[3]) = nullptr;
    bool (*target)(uint16_t id, int32_t& team, float position[3]) = nullptr;
    float (*pickupReach)() = nullptr;
    float (*targetReach)(uint16_t id) = nullptr;
    void (*explode)(Kit::DOHandle persona, uint16_t target) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);

  DOBomb();

  uint8_t GetState() const { return ds_state.m_state; }

  // --- the rules, on any station
  bool CanPickup(Kit::DOHandle player, int8_t team) const;
  // The carrier at a known target of the other team.
  bool CanDeploy(Kit::DOHandle player, int8_t team, uint16_t target) const;
  // The other team than the planter's, while planted.
  bool CanDisarm(Kit::DOHandle player, int8_t team) const;

  // --- any station, for the local player
  int AttemptPickup(Kit::DOHandle player, int8_t team);
  // Always sent: the master checks. Position in world units.
  int AttemptDrop(Kit::DOHandle player, int8_t team, const float position[3]);
  int AttemptDeploy(Kit::DOHandle player, int8_t team, uint16_t target);
  int AttemptDisarm(Kit::DOHandle player, int8_t team);

  // --- the master
  // The round's end: inactive, nobody's.
  void Reset();
  // At a spawn point drawn at random (0 without any), the home countdown
  // set.
  void ReturnHome();
  void SetCarried(Kit::DOHandle player, int8_t team);
  // The timed steps of the current state: a dropped bomb goes home
  // (announced), a planted one goes off, an exploded one goes home.
  void Tick();
  void TickDropped();
  void TickPlanted();
  void TickExploded();

  // Requests, on the master. Each names the asking station's own player
  // and that player's team, and a player within reach of the bomb or the
  // target; anything else is refused and traced.
  void RMCAttemptPickup(Kit::DOHandle& player, int8_t team) override;
  void RMCAttemptDrop(Kit::DOHandle& player, int8_t team, int16_t x, int16_t y, int16_t z) override;
  void RMCAttemptDeploy(Kit::DOHandle& player, int8_t team, uint16_t targetRUID) override;
  void RMCAttemptDisarm(Kit::DOHandle& player, int8_t team) override;
  // Every station, from the bomb's master only: the detonation is shown.
  void RMCExplode(Kit::DOHandle& persona, uint16_t targetRUID) override;

 private:
  bool CheckAsker(const char* call, const Kit::DOHandle& player, int8_t team) const;
  bool TargetWithinReach(const char* call, const Kit::DOHandle& player, uint16_t target) const;
  void StateChanged();
  void Announce(uint8_t event, Kit::DOHandle player, int8_t team);
  Kit::RMCContext request_;
};
