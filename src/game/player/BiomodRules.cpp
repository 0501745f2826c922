#include "game/player/BiomodRules.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/NarrowPhase.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureSound.h"
#include "world/environment/VisionMode.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

PlayerBehavior* PlayerOf(vrk::Creature* owner) {
  return owner != nullptr ? GetPlayerBehavior(owner->GetMainBehavior()) : nullptr;
}

bool PlayOn(vrk::Creature* owner, PlayerData* pd, const char* name, int32_t layer) {
  return owner != nullptr && pd != nullptr && PlayPlayerAnimationOn(*owner, *pd, vrk::Symbol(name), layer);
}

void PlayAtPlayer(const char* name, const vrk::Creature& player) { vrk::PlaySound(name, &player.GetPosition()); }

// The cycle input: the next owned biomod in the cycle order, its icon on
// the HUD and the cycle sound.
void CycleInput(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  PlayerBiomods& set = d.biomods;
  if (!d.inventoryPressed[kInvCategoryLeft] || player.GetStateFactory() == &CreateLadderState) return;
  if (set.owned.size() < 2) return;
  set.SelectNext(true);
  if (set.state != kChargeReady) set.SetState(kChargeRecharging, &player.Tune());
  if (Biomod* selected = set.GetSelected()) {
    if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->ShowMessage(vrk::Symbol(BiomodIconName(selected->type)));
    CancelActivation(player);
  }
  PlayAtPlayer(player.Tune().Name(T::kBiomodCycleSound), *player.GetOwner());
}

// The use input: switch the selected biomod off, or start its gesture when
// it can be paid for.
void UseInput(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  PlayerBiomods& set = d.biomods;
  if (set.state == kChargeDisabled || !d.inventoryPressed[kInvBiomodToggle]) return;
  Biomod* selected = set.GetSelected();
  if (selected == nullptr) return;
  const PlayerTune* tune = &player.Tune();
  if (selected->active || set.state != kChargeReady || IsActionBlocked(d, kActionBiomod)) {
    if (!selected->active) return;
    set.Deactivate(selected, tune);
    set.SetState(kChargeRecharging, tune);
  } else if (selected->cost <= set.energy) {
    CancelActions(d, kActionAny);
    AppendAction(d, new BiomodActivation(selected, player.GetOwner(), &d, tune));
    set.DeactivateAll(tune);
  } else {
    PlayAtPlayer(tune->Name(T::kBiomodNoEnergySound), *player.GetOwner());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The activation gesture

BiomodActivation::BiomodActivation(Biomod* b, vrk::Creature* o, PlayerData* pd, const PlayerTune* tune)
    : WeaponAction(o, pd, tune), biomod(b) {
  type = kActionBiomod;
  if (PlayOn(owner, playerData, "gunover", 1)) {
    gunOverPlaying = 1;
  } else if (PlayOn(owner, playerData, "melee_punch", 2)) {
    if (biomod != nullptr && biomod->PlayActivationAnimation()) gesturePlaying = 1;
  } else {
    done = 1;
  }
}

void BiomodActivation::Update() {
  if (gunOverPlaying || gunBackPlaying || gesturePlaying) return;
  done = 1;
  if (PlayerBehavior* player = PlayerOf(owner)) RestartBodyAnimation(*player, 1);
}

bool BiomodActivation::Allows(int32_t kind) { return kind == kActionReload || kind == kActionSwitch; }

void BiomodActivation::OnAnimationEvent(const vrk::CreatureMessage&) {
  if (owner == nullptr || playerData == nullptr || biomod == nullptr) return;
  const vrk::String layer1 = GetPlayerAnimationName(*owner, 1);
  const vrk::String layer2 = GetPlayerAnimationName(*owner, 2);
  if (layer1.Compare("gunover") == 0 && layer2.IsEmpty()) {
    if (biomod->PlayActivationAnimation()) gesturePlaying = 1;
    return;
  }
  if (layer2.IsEmpty()) return;
  PlayerBiomods& set = playerData->biomods;
  set.energy = std::max(0.0f, set.energy - biomod->cost * playerData->biomodCostFactor);
  set.ActivateIfCharged(biomod, playerTune);
  set.SetState(kChargeActive, playerTune);
}

bool BiomodActivation::OnLayerFinished(const vrk::Symbol& name, int32_t layer) {
  const vrk::String animation = CutAnimationName(name.GetText());
  bool gunBackStarted = false;
  if (layer == 1 && animation.Compare("gunover") == 0) {
    gunOverPlaying = 0;
    gunBackStarted = PlayOn(owner, playerData, "gunback", 1);
    gunBackPlaying = gunBackStarted ? 1 : 0;
  } else if (layer == 1 && animation.Compare("gunback") == 0) {
    gunBackPlaying = 0;
  } else if (layer == 2) {
    gesturePlaying = 0;
  }
  PlayerBehavior* player = PlayerOf(owner);
  if (!gunBackStarted && player != nullptr) RestartBodyAnimation(*player, layer);
  return true;
}

void CancelActivation(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  WeaponAction* current = CurrentAction(d);
  if (current == nullptr || current->type != kActionBiomod) return;
  // The current action is the list's first entry.
  d.actions.erase(d.actions.begin());
}

// ---------------------------------------------------------------------------
// The per-frame step

void ResetBiomods(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  d.biomods.Reset(player.Tune());
  d.biomods.initialising = 1;
  d.timeSinceBiomodUse = FLT_MAX;
  d.lastBiomodType = -1;
}

void FinishBiomodSetUp(PlayerBehavior& player) {
  PlayerBiomods& set = player.Data().biomods;
  set.initialising = 0;
  if (set.selected < 0) set.SelectNext(true);
}

void ProcessBiomods(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  PlayerBiomods& set = d.biomods;
  const PlayerTune* tune = &player.Tune();
  CycleInput(player);
  UseInput(player);
  set.UpdateCharge(set.GetSelected(), d, *tune);
  const bool off = set.state == kChargeRecharging || set.state == kChargeDisabled || set.state == kChargeRecovering;
  // A power's update may not add or remove biomods: the list is stable.
  for (size_t i = 0; i < set.owned.size(); ++i) {
    Biomod* b = set.owned[i].get();
    if (off && b->active) b->SetActive(false, tune, false, false);
    b->Update(tune, &d, player.GetOwner(), d.frameTime);
  }
}

// ---------------------------------------------------------------------------
// Damage

void ApplyElectromagneticDamage(PlayerBehavior& player, float amount) {
  PlayerData& d = player.Data();
  PlayerBiomods& set = d.biomods;
  const PlayerTune& tune = player.Tune();
  const float before = set.energy;
  set.Drain(amount, &tune);
  if (d.nanoboostTime > 0.0f) return;
  set.SetState(kChargeRecovering, &tune);
  const bool strong = amount > tune.F(T::kStrongEmDamage);
  if (PlayerHUDLink* hud = GetPlayerHUDLink(); hud != nullptr && strong) hud->PlayStrongEmpAnimation();
  const bool emptied = set.energy <= 0.0f && before > 0.0f;
  if (!emptied && !(tune.U(T::kEmDisablesOnlyWhenEmptied) == 0 && strong)) return;
  set.DeactivateAll(&tune);
  set.SetState(kChargeDisabled, &tune);
  EmpReaction(player);
  if (!strong) return;
  vrk::VisionMode* view = vrk::VisionMode::Get();
  if (view != nullptr && set.strongEmValid) view->StartFlash(&set.strongEmSequence, 1.0f);
}

float AbsorbByForceField(float& charge, float& amount, float duration, float absorption, bool& broken) {
  const float capacity = charge * duration * absorption;
  broken = capacity <= amount;
  if (broken) {
    amount -= capacity;
    return capacity;
  }
  const float absorbed = amount;
  // A zero duration or absorption gives capacity 0, which breaks above:
  // the divisions below never divide by zero.
  charge -= amount / absorption / duration;
  amount = 0.0f;
  return absorbed;
}

namespace {

// Where the shot meets the shield: the hit position, or where the line
// towards its origin enters the shield sphere (written to the origin too).
vrk::Vector3 ShieldHitPoint(PlayerBehavior& player, DamageInfo& info) {
  const PlayerTune& tune = player.Tune();
  const vrk::Vector3 hit(info.hitPosition.x, info.hitPosition.y, info.hitPosition.z);
  const vrk::Vector3 centre = player.GetOwner()->GetNodePosition(static_cast<int32_t>(tune.U(T::kShieldNode)), nullptr);
  vrk::Vector3 point = hit;
  if (vrk::Vector3* origin = info.origin.get()) {
    vrk::Vector3 met;
    if (vrk::IntersectSegmentSphere(hit, *origin, centre, tune.F(T::kShieldRadius), met)) {
      point = met;
      *origin = met;
    } else {
      point = *origin;
    }
  }
  if (vrk::Vector3* normal = info.shieldNormal.get()) {
    vrk::Vector3 n(point.x - centre.x, point.y - centre.y, point.z - centre.z);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    *normal = length > 0.0f ? vrk::Vector3(n.x / length, n.y / length, n.z / length) : vrk::Vector3();
  }
  return point;
}

}  // namespace

bool ApplyForceField(PlayerBehavior& player, DamageInfo& info, float& amount) {
  PlayerData& d = player.Data();
  PlayerBiomods& set = d.biomods;
  if (info.type == kDamageLaser || info.type == kDamageElectroMagnetic || !set.IsActive(kBiomodForceField)) return false;
  const PlayerTune& tune = player.Tune();
  bool broken = false;
  const float absorbed = AbsorbByForceField(set.charge, amount, BiomodTuneFloat(tune, T::kForceFieldCost + 4, 0.0f),
                                            BiomodTuneFloat(tune, T::kForceFieldAbsorption, 0.0f), broken);
  if (broken) set.SetState(kChargeRecharging, &tune);
  if (amount > 0.0f) return false;
  const vrk::Vector3 point = ShieldHitPoint(player, info);
  info.reply = DamageInfo::kReplyShieldAbsorbed;
  if (const auto ripple = GetBiomodPowerHooks().startRipple) ripple(point, absorbed);
  const vrk::Vector4 at(point.x, point.y, point.z, 1.0f);
  vrk::PlaySound(tune.Name(T::kShieldHitSound), &at);
  return true;
}

}  // namespace game
