#include "game/player/PlayerBiomods.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerTune.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

BiomodPowerHooks s_hooks;

// The cycle orders: with and without invisibility.
constexpr int32_t kCycleOrder[] = {kBiomodSlowTime, kBiomodForceField, kBiomodInvisibility, kBiomodElectricalStorm,
                                   kBiomodVision};
constexpr int32_t kCycleOrderNoInvisibility[] = {kBiomodSlowTime, kBiomodForceField, kBiomodElectricalStorm,
                                                 kBiomodVision};

struct TypeNames {
  int32_t type;
  const char* name;
  const char* icon;
};
constexpr TypeNames kTypeNames[] = {
    {kBiomodInvisibility, "bminvis", "bm_invis_selected"},
    {kBiomodForceField, "bmfrcfld", "bm_shield_selected"},
    {kBiomodSlowTime, "slowtime", "bm_slowtime_selected"},
    {kBiomodElectricalStorm, "bmelectric", "bm_electric_selected"},
    {kBiomodInfoLink, "bminfolink", "bm_missing_selected"},
    {kBiomodHealth, "bmhealth", "bm_missing_selected"},
    {kBiomodBioEnergy, "bmbioenrgy", "bm_missing_selected"},
    {kBiomodVision, "bmvision", "bm_vision_selected"},
    {kBiomodTarget, "bmtarget", "bm_missing_selected"},
};

const TypeNames* FindNames(int32_t type) {
  for (const TypeNames& n : kTypeNames) {
    if (n.type == type) return &n;
  }
  return nullptr;
}

// The statistics counter of a type: slots in upload order.
int StatsSlot(int32_t type) {
  switch (type) {
    case kBiomodInvisibility: return 0;
    case kBiomodForceField: return 1;
    case kBiomodSlowTime: return 2;
    case kBiomodElectricalStorm: return 3;
    case kBiomodVision: return 4;
    default: return -1;
  }
}

vrk::Vector4 TuneColour(const PlayerTune& t, uint32_t at) {
  return vrk::Vector4(t.F(at), t.F(at + 4), t.F(at + 8), t.F(at + 12));
}

void PlayAtPlayer(const char* name, const vrk::Creature* player) {
  if (name != nullptr && player != nullptr) vrk::PlaySound(name, &player->GetPosition());
}

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

const char* BiomodTypeName(int32_t type) {
  const TypeNames* n = FindNames(type);
  return n != nullptr ? n->name : "bmunknown";
}

const char* BiomodIconName(int32_t type) {
  const TypeNames* n = FindNames(type);
  return n != nullptr ? n->icon : "bm_missing_selected";
}

bool IsBiomodPowerType(int32_t type) {
  return type == kBiomodInvisibility || type == kBiomodForceField || type == kBiomodSlowTime ||
         type == kBiomodElectricalStorm || type == kBiomodVision;
}

float BiomodTuneFloat(const PlayerTune& tune, uint32_t offset, float floor) {
  const float v = tune.F(offset);
  if (std::isfinite(v) && v >= floor) return v;
  vrk::ReportError("player tune: the biomod value at %u is out of range; %g is used\n", offset, floor);
  return floor;
}

bool ReadScreenSequence(const PlayerTune& tune, uint32_t at, vrk::VisionFlashDef& out) {
  if (!tune.IsValid()) return false;
  out = vrk::VisionFlashDef();
  const bool namedA = tune.U(at) != 0, namedB = tune.U(at + 20) != 0;
  if (!namedA && !namedB) return false;
  const char* a = namedA ? tune.Name(at) : nullptr;
  const char* b = namedB ? tune.Name(at + 20) : nullptr;
  if ((namedA && a == nullptr) || (namedB && b == nullptr)) return false;
  const uint32_t floats[] = {4, 8, 12, 16, 24, 28, 32, 44, 48, 52, 56};
  for (uint32_t f : floats) {
    if (!Finite(tune.F(at + f))) {
      vrk::ReportError("player tune: the screen sequence at %u has no number at +%u\n", at, f);
      return false;
    }
  }
  if (a != nullptr) out.effectA = vrk::String(a);
  if (b != nullptr) out.effectB = vrk::String(b);
  out.weightA = tune.F(at + 4);
  out.fadeIn = tune.F(at + 8);
  out.fadeOut = tune.F(at + 12);
  out.holdA = tune.F(at + 16);
  out.crossFade = tune.F(at + 24);
  out.weightB = tune.F(at + 28);
  out.holdB = tune.F(at + 32);
  out.oneShot = tune.U(at + 36);
  out.tintOn = tune.U(at + 40);
  for (int i = 0; i < 3; ++i) out.tint[i] = tune.F(at + 44 + 4 * i);
  out.intensityFactor = tune.F(at + 56);
  return true;
}

// ---------------------------------------------------------------------------
// Biomod

Biomod::Biomod(const PlayerTune* t, PlayerData* d, vrk::Creature* c, uint32_t costAt)
    : tune(t), data(d), creature(c) {
  if (t == nullptr || costAt == 0) return;
  cost = BiomodTuneFloat(*t, costAt, 0.0f);
  // A duration that is not above 0 lasts no time: the first step drains
  // the whole charge (FLT_MAX keeps rate x 0 at 0, never a NaN).
  const float duration = t->F(costAt + 4);
  drainRate = std::isfinite(duration) && duration > 0.0f ? 1.0f / duration : FLT_MAX;
}

Biomod::~Biomod() { vrk::ReleaseSoundHandle(&loopSound); }

vrk::Symbol Biomod::GetName() const { return vrk::Symbol("a biomod"); }

void Biomod::OnActiveChanged(bool, const PlayerTune*, bool, bool, bool) {}

void Biomod::Update(const PlayerTune*, PlayerData*, vrk::Creature*, float) {}

bool Biomod::PlayActivationAnimation() { return false; }

void Biomod::SetActive(bool on, const PlayerTune* t, bool releaseLoop, bool silent) {
  const bool unchanged = (active != 0) == on;
  active = on ? 1 : 0;
  OnActiveChanged(on, t, releaseLoop, silent, unchanged);
  if (data == nullptr) return;
  if (on) {
    if (!silent && creature != nullptr) {
      BiomodSwitchedOn notice;
      notice.biomodType = type;
      notice.player = creature;
      vrk::BroadcastMessage(vrk::CreatureMessage(BiomodSwitchedOn::kId, BiomodSwitchedOn::kMode, &notice), creature);
    }
    data->timeSinceBiomodUse = 0.0f;
    data->lastBiomodType = type;
    if (unchanged) return;
    if (const int slot = StatsSlot(type); slot >= 0) ++GetPlayerStats().biomodUses[slot];
    if (t != nullptr) {
      StartColourPulse(data->tint.biomodFlash, t->F(T::kBiomodFlashDuration), TuneColour(*t, T::kBiomodFlashColour));
      HoldTint(data->tint.biomodTint, TuneColour(*t, T::kBiomodTintColour));
    }
  } else if (!unchanged && t != nullptr) {
    FadeTint(data->tint.biomodTint, t->F(T::kBiomodTintFade));
  }
}

void Biomod::SwitchSounds(bool on, bool releaseLoop, bool silent, bool unchanged, uint32_t sounds) {
  if (tune == nullptr) return;
  if (on) {
    if (!silent) vrk::PlaySound(tune->Name(sounds), nullptr);
    vrk::PlaySoundWithHandle(tune->Name(sounds + 4), &loopSound, nullptr);
    return;
  }
  if (releaseLoop) {
    vrk::ReleaseSoundHandle(&loopSound);
    return;
  }
  if (!unchanged && !silent) vrk::PlaySound(tune->Name(sounds + 8), nullptr);
  vrk::StopSoundHandle(&loopSound);
}

// ---------------------------------------------------------------------------
// PlayerBiomods

PlayerBiomods::PlayerBiomods() = default;

PlayerBiomods::~PlayerBiomods() {
  vrk::StopSoundHandle(&warningSound);
  // The view effects keep the sequence while it shows: it ends at once.
  vrk::VisionMode* view = vrk::VisionMode::Get();
  if (view != nullptr && strongEmValid) view->StopFlash(&strongEmSequence, true);
}

void PlayerBiomods::Reset(const PlayerTune& t) {
  owned.clear();
  selected = -1;
  energyMax.base = BiomodTuneFloat(t, T::kBioEnergyBase, 0.0f);
  energyMax.step = BiomodTuneFloat(t, T::kBioEnergyStep, 0.0f);
  energyMax.maxLevel = static_cast<float>(std::max<int32_t>(0, static_cast<int32_t>(t.U(T::kBioEnergyMaxLevel))));
  energyMax.level = 0.0f;
  energy = energyMax.base;
  charge = 1.0f;
  state = kChargeReady;
  suspended.clear();
  vrk::VisionMode* view = vrk::VisionMode::Get();
  if (view != nullptr && strongEmValid) view->StopFlash(&strongEmSequence, true);
  strongEmValid = ReadScreenSequence(t, T::kStrongEmSequence, strongEmSequence);
}

void PlayerBiomods::Add(int32_t type, const PlayerTune* t, PlayerData* d) {
  if (Find(type) != nullptr) return;
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->SetBiomodsHidden(false);
  vrk::Creature* player = vrk::GetPlayerCreature();
  Biomod* biomod = s_hooks.create != nullptr ? s_hooks.create(type, t, d, player) : nullptr;
  if (biomod == nullptr) biomod = new Biomod(t, d, player);
  biomod->type = type;
  biomod->active = 0;
  owned.emplace_back(biomod);
  if (!initialising && selected < 0) selected = static_cast<int32_t>(owned.size()) - 1;
}

Biomod* PlayerBiomods::Find(int32_t type, int32_t* indexOut) const {
  for (size_t i = 0; i < owned.size(); ++i) {
    if (owned[i]->type != type) continue;
    if (indexOut != nullptr) *indexOut = static_cast<int32_t>(i);
    return owned[i].get();
  }
  if (indexOut != nullptr) *indexOut = -1;
  return nullptr;
}

bool PlayerBiomods::IsActive(int32_t type) const {
  const Biomod* b = Find(type);
  return b != nullptr && b->active != 0;
}

bool PlayerBiomods::SetLevel(int32_t type, int32_t level) {
  Biomod* b = Find(type);
  if (b == nullptr) return false;
  b->level = level;
  return true;
}

Biomod* PlayerBiomods::GetSelected() {
  if (owned.empty() || selected < 0) return nullptr;
  if (selected >= static_cast<int32_t>(owned.size())) {
    selected = static_cast<int32_t>(owned.size()) - 1;
    return nullptr;
  }
  return owned[selected].get();
}

int32_t PlayerBiomods::Select(Biomod* biomod) {
  for (size_t i = 0; i < owned.size(); ++i) {
    if (owned[i].get() != biomod) continue;
    selected = static_cast<int32_t>(i);
    return state != kChargeReady ? SetState(kChargeRecharging, nullptr) : 0;
  }
  return 0;
}

void PlayerBiomods::SelectNext(bool forward) {
  const int32_t* order = noInvisibility ? kCycleOrderNoInvisibility : kCycleOrder;
  const int n = noInvisibility ? 4 : 5;
  int32_t index = -1;
  if (selected >= 0 && selected < static_cast<int32_t>(owned.size())) {
    if (owned.size() < 2) return;
    int p = n;
    for (int i = 0; i < n; ++i) {
      if (order[i] == owned[selected]->type) p = i;
    }
    for (int j = 1; j < n && index < 0; ++j) {
      // A type outside the order counts as position n: the walk starts
      // from its end.
      const int at = forward ? (p + j) % n : (p - j + n) % n;
      Find(order[at], &index);
    }
    // From outside the order the walk never reaches the first position (the
    // last going back); without that the selection would stay on a type
    // the order leaves out (forbidden invisibility).
    if (index < 0 && p == n) Find(order[forward ? 0 : n - 1], &index);
  } else {
    for (int i = 0; i < n && index < 0; ++i) Find(order[i], &index);
  }
  if (index >= 0) selected = index;
}

void PlayerBiomods::ForbidInvisibility() {
  noInvisibility = 1;
  if (selected == -1) return;
  const Biomod* current = selected >= 0 && selected < static_cast<int32_t>(owned.size()) ? owned[selected].get() : nullptr;
  if (current != nullptr) {
    for (int32_t type : kCycleOrderNoInvisibility) {
      if (current->type == type) return;
    }
  }
  SelectNext(true);
}

void PlayerBiomods::GetOwnedInOrder(std::vector<Biomod*>& out) const {
  out.clear();
  const int32_t* order = noInvisibility ? kCycleOrderNoInvisibility : kCycleOrder;
  const int n = noInvisibility ? 4 : 5;
  for (int i = 0; i < n; ++i) {
    if (Biomod* b = Find(order[i])) out.push_back(b);
  }
}

int32_t PlayerBiomods::SetState(int32_t s, const PlayerTune* t) {
  if (state == kChargeDisabled) return kChargeRecharging;
  switch (s) {
    case kChargeRecharging:
      if (state != kChargeRecharging) charge = 0.0f;
      state = kChargeRecharging;
      return kChargeRecharging;
    case kChargeRecovering:
      charge = 0.0f;
      state = kChargeRecovering;
      return kChargeRecovering;
    case kChargeDisabled:
      charge = 0.0f;
      disableTime = t != nullptr ? BiomodTuneFloat(*t, T::kBiomodDisableTime, 0.0f) : 1.0f;
      state = kChargeDisabled;
      return kChargeRecovering;
    case kChargeReady:
      disableTime = 0.0f;
      charge = 1.0f;
      state = kChargeReady;
      return kChargeRecovering;
    default:
      state = s;
      return kChargeRecovering;
  }
}

bool PlayerBiomods::UpdateCharge(Biomod* current, PlayerData& d, const PlayerTune& t) {
  const float dt = d.frameTime;
  const bool boosted = d.nanoboostTime > 0.0f;
  vrk::Creature* player = vrk::GetPlayerCreature();
  switch (state) {
    case kChargeActive: {
      if (current == nullptr || !current->active) {
        charge = 0.0f;
        state = kChargeRecharging;
        break;
      }
      const float rate = current->drainRate * (boosted ? t.F(T::kNanoboostDrainFactor) : 1.0f);
      const float before = charge;
      charge = std::max(0.0f, charge - rate * dt);
      const float threshold = t.F(T::kLowChargeThreshold);
      if (charge <= 0.0f) {
        PlayAtPlayer(t.Name(T::kChargeEmptySound), player);
        state = kChargeRecharging;
      } else if (before > threshold && threshold >= charge) {
        vrk::ReleaseSoundHandle(&warningSound);
        vrk::PlaySoundWithHandle(t.Name(T::kLowChargeSound), &warningSound, nullptr);
      }
      return true;
    }
    case kChargeRecharging:
    case kChargeRecovering: {
      const float rate = t.F(state == kChargeRecharging ? T::kRechargeRate : T::kRecoverRate);
      charge += rate * (boosted ? t.F(T::kNanoboostRechargeFactor) : 1.0f) * dt;
      if (charge >= 1.0f) {
        charge = 1.0f;
        state = kChargeReady;
        PlayAtPlayer(t.Name(T::kChargeFullSound), player);
      }
      break;
    }
    case kChargeDisabled:
      disableTime = std::max(0.0f, disableTime - dt);
      if (disableTime <= 0.0f) {
        vrk::ReleaseSoundHandle(&d.soundSlots[PlayerData::kEmpLoopSlot]);
        charge = 0.0f;
        state = kChargeRecovering;
      }
      break;
    default:
      break;
  }
  if (state == kChargeActive) return true;
  if (warningSound == nullptr) return false;
  vrk::StopSoundHandle(&warningSound);
  return true;
}

void PlayerBiomods::Drain(float amount, const PlayerTune* t) {
  if (!(energy > 0.0f)) return;
  energy -= amount;
  if (energy > 0.0f) return;
  energy = 0.0f;
  for (const std::unique_ptr<Biomod>& b : owned) b->SetActive(false, t, false, false);
}

void PlayerBiomods::ClearDisabled() {
  if (state != kChargeDisabled) return;
  disableTime = 0.0f;
  charge = 1.0f;
  state = kChargeReady;
}

void PlayerBiomods::ActivateIfCharged(Biomod* biomod, const PlayerTune* t) {
  if (biomod != nullptr && energy != 0.0f) biomod->SetActive(true, t, false, false);
}

void PlayerBiomods::Deactivate(int32_t type, const PlayerTune* t) { Deactivate(Find(type), t); }

void PlayerBiomods::Deactivate(Biomod* biomod, const PlayerTune* t) {
  if (biomod != nullptr) biomod->SetActive(false, t, false, false);
}

void PlayerBiomods::DeactivateAll(const PlayerTune* t) {
  for (const std::unique_ptr<Biomod>& b : owned) b->SetActive(false, t, true, false);
}

void PlayerBiomods::DestroyAll(const PlayerTune* t) {
  DeactivateAll(t);
  suspended.clear();
  owned.clear();
}

void PlayerBiomods::Suspend(const PlayerTune* t, bool suspend) {
  if (suspend) {
    suspended.clear();
    for (const std::unique_ptr<Biomod>& b : owned) {
      if (b->active) suspended[b.get()] = 1;
      b->SetActive(false, t, true, true);
    }
    return;
  }
  for (const std::unique_ptr<Biomod>& b : owned) {
    if (suspended.count(b.get()) != 0) b->SetActive(true, t, true, true);
  }
  suspended.clear();
}

void SetBiomodPowerHooks(const BiomodPowerHooks& hooks) { s_hooks = hooks; }
const BiomodPowerHooks& GetBiomodPowerHooks() { return s_hooks; }

}  // namespace game
