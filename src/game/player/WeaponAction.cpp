#include "game/player/WeaponAction.h"

#include "foundation/Symbol.h"
#include "game/player/PlayerData.h"

namespace game {

WeaponAction::WeaponAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune)
    : owner(o), playerData(pd), playerTune(tune) {}

WeaponAction::~WeaponAction() = default;

bool WeaponAction::Allows(int32_t) { return false; }
void WeaponAction::OnAnimationEvent(const vrk::CreatureMessage&) {}
void WeaponAction::SetCharge(float) {}
int32_t WeaponAction::PendingWeaponId() { return -1; }
bool WeaponAction::HasReleased() { return false; }
bool WeaponAction::OnLayerFinished(const vrk::Symbol&, int32_t) { return false; }
void WeaponAction::Interrupt(int32_t) {}

namespace {

// Deletes an unlinked action now, or once the running update has returned.
void Retire(PlayerData& data, std::unique_ptr<WeaponAction>& action) {
  if (action == nullptr) return;
  if (data.actionsRunning != 0) {
    data.retiredActions.push_back(std::move(action));
  } else {
    action.reset();
  }
}

}  // namespace

void AppendAction(PlayerData& data, WeaponAction* action) {
  if (action != nullptr) data.actions.emplace_back(action);
}

WeaponAction* CurrentAction(PlayerData& data) {
  WeaponActionList& list = data.actions;
  size_t drop = 0;
  while (drop < list.size() && (list[drop] == nullptr || list[drop]->done)) Retire(data, list[drop++]);
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
  return list.empty() ? nullptr : list.front().get();
}

void UpdateCurrentAction(PlayerData& data) {
  WeaponAction* action = CurrentAction(data);
  if (action == nullptr) return;
  ++data.actionsRunning;
  action->Update();
  if (--data.actionsRunning != 0) return;
  // Deleting may run destructors that touch the list: take them out first.
  WeaponActionList retired = std::move(data.retiredActions);
  data.retiredActions.clear();
}

WeaponAction* FirstLiveAction(const PlayerData& data) {
  for (const auto& action : data.actions) {
    if (action != nullptr && !action->done) return action.get();
  }
  return nullptr;
}

bool IsActionBlocked(PlayerData& data, int32_t type) {
  if (type == kActionAny) return data.weaponBusyTime != 0.0f || data.itemSwitchTime != 0.0f || data.actionBusy != 0;
  WeaponAction* current = CurrentAction(data);
  return current != nullptr && !current->Allows(type);
}

void CancelActions(PlayerData& data, int32_t reason) {
  // An action's Interrupt may queue another: take the list out first.
  WeaponActionList list = std::move(data.actions);
  data.actions.clear();
  for (auto& action : list) {
    if (action != nullptr) action->Interrupt(reason);
    Retire(data, action);
  }
}

void InterruptActions(PlayerData& data, int32_t reason) {
  for (size_t i = 0; i < data.actions.size(); ++i) {
    WeaponAction* action = data.actions[i].get();
    if (action == nullptr) continue;
    action->Interrupt(reason);
    action->done = 1;
  }
}

}  // namespace game
