// The weapon actions of this family: the refire delay after a shot, the
// timed reload and the shotgun's one-round reload loop, the item use and the
// two halves of a weapon switch; with the reload and refire operations that
// queue them.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"

namespace vrk {
class Creature;
}

namespace game {

struct PlayerData;
class PlayerTune;
class PlayerBehavior;
class Weapon;

class RefireAction : public WeaponAction {
 public:
  RefireAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, float seconds);
  void Update() override;
  bool Allows(int32_t type) override;

  float timeLeft = 0.0f;
};

class ReloadAction : public WeaponAction {
 public:
  ReloadAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, float seconds);
  ~ReloadAction() override;
  void Update() override;
  bool Allows(int32_t type) override;
  void Interrupt(int32_t reason) override;

  float timeLeft = 0.0f;
  uint8_t layerDone = 0;
  uint8_t roundsLoaded = 0;
  uint8_t started = 0;
};

class ReloadLoopAction : public WeaponAction {
 public:
  ReloadLoopAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune);
  ~ReloadLoopAction() override;
  void Update() override;
  bool Allows(int32_t type) override;
  void Interrupt(int32_t reason) override;

  uint8_t started = 0;
};

class UseItemAction : public WeaponAction {
 public:
  UseItemAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, float seconds);
  void Update() override;

  float timeLeft = 0.0f;
};

class SwitchOutAction : public WeaponAction {
 public:
  SwitchOutAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, int32_t targetId);
  void Update() override;
  bool Allows(int32_t type) override;
  int32_t PendingWeaponId() override;
  void Interrupt(int32_t reason) override;

  int32_t targetId = 0;
  uint8_t accepted = 0;

 private:
  void Complete();
};

class SwitchInAction : public WeaponAction {
 public:
  SwitchInAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, int32_t weaponId);
  void Update() override;
  bool Allows(int32_t type) override;

  int32_t weaponId = 0;
  uint8_t started = 0;

 private:
  void Start();
};

// Leaves the scope view: the zoom goes back to the default view at once.
void LeaveScope(PlayerData& pd);

// Queues a reload of the weapon (null: the selected primary); false, with
// nothing queued, when the player is dead, holds no weapon, the clip is
// full, the weapon needs no reload or there is no reserve.
bool StartReload(vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune, Weapon* weapon);
// The reload input: replaces the running actions with a reload unless the
// current action refuses one.
bool RequestReload(PlayerBehavior& player);
// The refire delay of a shot (the caller appends it).
RefireAction* QueueRefire(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, float seconds);
// The first-person model's idle: "idle" with rounds in the clip, else
// "idle2".
void RefreshViewModelIdle(vrk::Creature* owner, PlayerData& pd);
void StopReloadAnimation(vrk::Creature* owner, PlayerData& pd);

}  // namespace game
