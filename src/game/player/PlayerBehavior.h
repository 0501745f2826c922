// The player behaviour ("player"): owns the player data block, reads the
// controller, moves the player creature and answers the game's messages
// about the player. Weapons of the primary list see every message first.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "world/creatures/Behavior.h"

class ProximitySensor;

namespace game {

// The health a player starts with when nothing gave it any.
inline constexpr float kStartingHealth = 25.0f;

class PlayerState;

// A weapon of the player's primary list, offered every message first.
class PlayerWeapon {
 public:
  virtual ~PlayerWeapon() = default;
  virtual bool HandleMessage(const vrk::CreatureMessage& message) = 0;
};

class PlayerBehavior : public vrk::Behavior {
 public:
  static constexpr int kMaxPrimaryWeapons = 8;

  PlayerBehavior() = default;
  ~PlayerBehavior() override;

  vrk::String GetTypeName() const override;  // "player"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // Slot 7: the tune's gravity added to velocity unless on the ground.
  virtual void ApplyGravity(vrk::Vector3& velocity);
  // Slot 8: move input for turn modes 1-3.
  virtual bool ApplyMoveInput(vrk::Vector3& velocity);

  PlayerData& Data() { return data_; }
  const PlayerData& Data() const { return data_; }
  const PlayerTune& Tune() const { return tune_; }
  // The current player state, the factory that made it (its identity) and
  // its type name ("" before the first state).
  PlayerState* GetState() const;
  vrk::BehaviorFactory GetStateFactory() const { return stateFactory_; }
  vrk::String GetStateName() const;
  // Replaces the current state (the old one is destroyed first).
  void EnterState(vrk::BehaviorFactory factory);
  bool IsAlive() const;

  // The primary weapon list (not owned): false when it is full.
  bool AddPrimaryWeapon(PlayerWeapon* weapon);
  void RemovePrimaryWeapon(PlayerWeapon* weapon);

 private:
  bool HandleOwnMessage(const vrk::CreatureMessage& message);
  // 0x30004: 0 takes the player out of play (a vehicle seat, a cut scene),
  // 2 brings it back; other values change nothing.
  void SetInPlay(int32_t presence);
  // After a cut scene moved or turned the player: the use target goes, the
  // pitch levels and the view follows the body again.
  void ResetPlayerView();
  // 0x70024: whether the player may be talked to: not scoped, no action,
  // in the world, warnings on and idle long enough.
  bool MayInteract() const;
  // The UI data store's values of the player (1005-1008 each step, 1112
  // kept for the HUD).
  void PublishUIValues();
  void Process(float dt);
  void EndOfTick(float dt);
  void SendProximityNotices();
  // Picks the next state after the current state's frame step.
  void StateStep();
  bool HasMovementInput() const;
  // The duck button: crouch, or stand up where there is room.
  void CrouchInput();
  // Leaves the vehicle for Idle when asked to or when it is gone; true
  // while the player rides a live vehicle (the state step ends there).
  bool CheckVehicleExit();
  // Wedged between walls long enough, or hung off the ground long enough
  // without moving: a jump is accepted.
  bool IsStuckOffTheGround() const;
  // The box around the positions since the player left the ground, and the
  // time wedged.
  void UpdateAirborneTrail();

  uint32_t unused_ = 0;
  PlayerData data_;
  PlayerTune tune_;
  vrk::BehaviorFactory stateFactory_ = nullptr;
  PlayerWeapon* weapons_[kMaxPrimaryWeapons] = {};
  // The player's activator in the game's trigger set: mines and other
  // triggers find the player through it.
  ProximitySensor* activator_ = nullptr;
};

vrk::Behavior* PlayerBehaviorFactory(vrk::Creature* owner);

// The PlayerData of the main behaviour of b's creature (null when that is
// not a player behaviour).
PlayerData* GetPlayerData(const vrk::Behavior* b);
PlayerBehavior* GetPlayerBehavior(const vrk::Behavior* b);
// The player tune of b's creature (null when it is not a player's).
const PlayerTune* GetPlayerTune(const vrk::Behavior* b);
// Health above 0 and not dead.
bool IsPlayerAlive(const vrk::Behavior* b);

// What the program adds to the player's start (campaign restores the state
// its player carries from map to map): true when the hook equipped the
// player, false to leave the start to the spawn loadout. Null: none.
using PlayerStartHook = bool (*)(PlayerBehavior& player, const void* parameters);
void SetPlayerStartHook(PlayerStartHook hook);

// Installs what the player offers the libraries below it and the weapons:
// the animation link of the view and the ammunition table an ammunition
// station refills.
void InstallPlayerServices();

// timer -= dt while above 0 (never below 0); true when it reached 0 in
// this call.
bool CountDown(float& timer, float dt);

}  // namespace game
