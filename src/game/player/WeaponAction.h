// Timed things the player does with a weapon (refire delay, reload, switch,
// throw, use ...) are weapon actions queued on the player's action list,
// oldest first. Only the first action that is not done runs; it decides
// through Allows which new kinds of action may start meanwhile. The weapon
// family builds the actions; the list and its operations live with the
// player data, which owns the actions.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace vrk {
class Creature;
struct CreatureMessage;
class Symbol;
}  // namespace vrk

namespace game {

struct PlayerData;
class PlayerTune;

// Action kinds: the type of an action and the reason of an interruption.
enum WeaponActionType : int32_t {
  kActionAny = 0,  // never an action: "is the player busy at all"
  kActionShot = 1,
  kActionDetonate = 2,
  kActionThrow = 3,
  kActionBiomod = 4,
  kActionMelee = 5,
  kActionLadder = 6,
  kActionCarry = 7,
  kActionReload = 8,
  kActionSwitch = 9,
  kActionCharge = 10,
  kActionZoom = 11,
  kActionHack = 12,
  kActionUseItem = 13,
};

class WeaponAction {
 public:
  WeaponAction(vrk::Creature* owner, PlayerData* playerData, const PlayerTune* playerTune);
  virtual ~WeaponAction();
  WeaponAction(const WeaponAction&) = delete;
  WeaponAction& operator=(const WeaponAction&) = delete;

  // Once per frame while the action is the current one.
  virtual void Update() {}
  // Whether an action of `type` may start while this one runs.
  virtual bool Allows(int32_t type);
  virtual void OnAnimationEvent(const vrk::CreatureMessage& message);
  virtual void SetCharge(float amount);
  // The weapon a switch is heading for; -1 for none.
  virtual int32_t PendingWeaponId();
  virtual bool HasReleased();
  // A body animation layer finished; true when the action handled it.
  virtual bool OnLayerFinished(const vrk::Symbol& name, int32_t layer);
  // The action is cancelled or interrupted for `reason` (an action type).
  virtual void Interrupt(int32_t reason);

  int32_t type = 0;
  uint8_t done = 0;
  uint8_t reserved = 0;
  vrk::Creature* owner = nullptr;
  PlayerData* playerData = nullptr;
  const PlayerTune* playerTune = nullptr;
};

// The player's actions, oldest first. An entry may be empty (unlinked).
using WeaponActionList = std::vector<std::unique_ptr<WeaponAction>>;

// Appends a new action (taking it over).
void AppendAction(PlayerData& data, WeaponAction* action);
// Updates the current action. While its update runs, actions that leave
// the list (done ones passed by CurrentAction, cancelled ones) are only
// unlinked and deleted after the update has returned, so that an action
// may cancel the list, itself included, from inside its own update.
void UpdateCurrentAction(PlayerData& data);
// Drops empty and done entries from the front (deleting the done ones) and
// returns the first action that is not done, or null.
WeaponAction* CurrentAction(PlayerData& data);
// The first entry that is not done, removing nothing.
WeaponAction* FirstLiveAction(const PlayerData& data);
// Type 0: whether the player is busy (weapon busy time, item switch time
// or an action flagged busy). Other types: whether the current action
// refuses an action of that type (an empty list refuses nothing).
bool IsActionBlocked(PlayerData& data, int32_t type);
// Interrupts every action for `reason` and deletes it (after the running
// update, when one runs).
void CancelActions(PlayerData& data, int32_t reason);
// Interrupts every action for `reason` and marks it done; the next
// CurrentAction removes them.
void InterruptActions(PlayerData& data, int32_t reason);

}  // namespace game
