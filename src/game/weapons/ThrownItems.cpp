#include "game/weapons/ThrownItems.h"

#include <algorithm>
#include <numbers>

#include "game/objects/GameMessages.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

namespace R = WeaponRecordOffset;
namespace T = PlayerTuneOffset;

// A second press on the item thrown last: stopping kinds stop where they
// are, the others go off.
constexpr int32_t kTriggerStopOrGoOff = 2;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

bool LayerIs(vrk::Creature* owner, int32_t layer, const char* name) {
  return PlayerLayerBaseName(owner, layer) == vrk::Symbol(name);
}

bool LayerEmpty(vrk::Creature* owner, int32_t layer) { return PlayerLayerBaseName(owner, layer) == vrk::Symbol(); }

void RestartLayer(vrk::Creature* owner, int32_t layer) {
  if (PlayerBehavior* player = owner != nullptr ? GetPlayerBehavior(owner->GetMainBehavior()) : nullptr)
    RestartBodyAnimation(*player, layer);
}

bool HasRounds(PlayerData& pd, int32_t ammoType) {
  const AmmoEntry* entry = FindAmmoEntry(pd.inventory, ammoType);
  return entry != nullptr && entry->current > 0;
}

}  // namespace

void ThrownWeapon::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (pd.buttonPressed[kButtonGrenade] == 0) return;
  if (vrk::Creature* last = HandleCreature(pd.lastThrown)) {
    Trigger trigger;
    trigger.value = kTriggerStopOrGoOff;
    SendGameMessage(last, trigger);
    pd.lastThrown.Reset();
    return;
  }
  const float clearTime = tune != nullptr ? tune->F(PlayerTuneOffset::kThrowClearTime) : 0.0f;
  if (pd.grenadeButtonUsed != 0 || pd.timeSinceThrowClear < clearTime || IsActionBlocked(pd, kActionThrow)) return;
  if (!HasRounds(pd, ammoType) || pd.scoped != 0) return;
  CancelActions(pd, kActionThrow);
  AppendAction(pd, new ThrowAction(id, this, rec, o, &pd, tune));
}

ThrowAction::ThrowAction(int32_t item, ThrownWeapon* w, const WeaponRecord& rec, vrk::Creature* o, PlayerData* pd,
                         const PlayerTune* tune)
    : WeaponAction(o, pd, tune), itemId(item), weapon(w), record(rec) {
  type = kActionThrow;
  timeLeft = rec.F(R::kTriggerHoldLimit);
  if (!HasAmmo() || pd->scoped != 0) {
    thrown = 1;
    if (weapon != nullptr) weapon->DryFire(record, owner, playerTune);
    return;
  }
  if (PlayPlayerAnimation(owner, "gunover", 1)) return;
  if (PlayPlayerAnimation(owner, "grenade_windup", 2)) {
    windupPlaying = 1;
  } else {
    thrown = 1;  // nothing can be shown, so nothing is thrown
  }
}

bool ThrowAction::HasAmmo() const { return weapon != nullptr && HasRounds(*playerData, weapon->ammoType); }

void ThrowAction::Update() {
  if (playerData->buttonDown[kButtonGrenade] == 0) released = 1;
  if (released != 0 && windupPlaying == 0 && thrown == 0) Release();
  if (thrown == 0 || done != 0) return;
  timeLeft = std::max(timeLeft - playerData->frameTime, 0.0f);
  if (timeLeft == 0.0f) done = 1;
}

// The button is up and the wind-up over: the throw animation starts, and
// the item leaves on its event.
void ThrowAction::Release() {
  thrown = 1;
  if (!HasAmmo()) {
    if (weapon != nullptr) weapon->DryFire(record, owner, playerTune);
    return;
  }
  PlayPlayerAnimation(owner, "grenade_throw", 2);
  PlayPlayerAnimation(owner, "gunback", 1);
  if (owner != nullptr) vrk::PlaySound(record.Name(R::kClassShotSound), &owner->GetPosition());
  NotifyWeaponFired(*playerData, playerTune);
}

bool ThrowAction::Allows(int32_t t) { return t == kActionReload || t == kActionSwitch; }

bool ThrowAction::HasReleased() { return thrown != 0; }

void ThrowAction::OnAnimationEvent(const vrk::CreatureMessage&) {
  if (LayerIs(owner, 1, "gunover") && LayerEmpty(owner, 2)) {
    if (PlayPlayerAnimation(owner, "grenade_windup", 2)) windupPlaying = 1;
    return;
  }
  if (LayerIs(owner, 2, "grenade_throw") && record.Name(R::kClassSpawnClass) != nullptr) LaunchItem();
}

void ThrowAction::LaunchItem() {
  if (owner == nullptr || weapon == nullptr) return;
  const PlayerTune* tune = playerTune;
  ShotAim aim = ComputeShotAim(*owner, *playerData, false, 0.0f, 0.0f);
  const float pitchOffset = tune != nullptr ? tune->F(T::kThrowPitchOffset) : 0.0f;
  aim.angles[1] = std::clamp(aim.Pitch() - pitchOffset, -kHalfPi, kHalfPi);
  const int32_t node = tune != nullptr ? static_cast<int32_t>(tune->U(T::kThrowNode)) : 0;
  vrk::Vector3 start = owner->GetNodePosition(node, nullptr);
  if (tune != nullptr) {
    start.x += tune->F(T::kThrowOffset);
    start.y += tune->F(T::kThrowOffset + 4);
    start.z += tune->F(T::kThrowOffset + 8);
  }
  const float speed = tune != nullptr ? tune->F(T::kThrowSpeed) : 0.0f;
  const vrk::Vector3 d = AimDirection(aim);
  const vrk::Vector3 velocity(d.x * speed, d.y * speed, d.z * speed);
  if (AmmoEntry* entry = FindAmmoEntry(playerData->inventory, weapon->ammoType)) entry->current -= 1;
  const ShotSpawners& spawners = GetShotSpawners();
  if (spawners.grenade == nullptr) return;
  vrk::Creature* item = spawners.grenade(owner, record.Name(R::kClassSpawnClass), vrk::Vector4(start.x, start.y, start.z, 1.0f),
                                         velocity);
  if (item == nullptr) return;
  OwnerNotice notice;
  notice.owner = owner;
  SendGameMessage(item, notice);
  playerData->lastThrown = CountedHandle(item);
}

bool ThrowAction::OnLayerFinished(const vrk::Symbol& full, int32_t layer) {
  const vrk::String cut = CutAnimationName(full.GetText() != nullptr ? full.GetText() : "");
  if (cut.Compare("grenade_windup") == 0) {
    windupPlaying = 0;
  } else if (cut.Compare("gunover") == 0) {
    PlayPlayerAnimation(owner, "offscreen", 1);
  } else if (cut.Compare("offscreen") == 0) {
  } else if (cut.Compare("gunback") == 0) {
    timeLeft = 0.0f;
    RestartLayer(owner, layer);
  } else {
    RestartLayer(owner, layer);
  }
  return true;
}

}  // namespace game
