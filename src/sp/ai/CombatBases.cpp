#include "sp/ai/CombatBases.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/Wire.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/GunShoot.h"
#include "sp/ai/MissileShoot.h"
#include "sp/ai/SharedRangeData.h"

namespace sp {

namespace {

float Bounded(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

float RecordFloat(const uint8_t* record, uint32_t offset, float hi) {
  return record != nullptr ? Bounded(console::wire::GetF32(record + offset), 0.0f, hi) : 0.0f;
}

constexpr float kLongestPause = 60.0f;

}  // namespace

// ---------------------------------------------------------------------------
// The combat bases

CombatBehaviorBase::~CombatBehaviorBase() { delete move_; }

bool CombatBehaviorBase::HandleMessage(const vrk::CreatureMessage&) { return false; }

void CombatBehaviorBase::Initialise(const void* parameters) {
  const auto* p = static_cast<const CombatParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr) return;
  settings_ = p->settings;
  move_ = p->moveRequest;
}

void CombatBehaviorBase::BeginAttack() {
  delete move_;
  move_ = new MoveRequest;
}

void RangedCombatBase::Initialise(const void* parameters) {
  CombatBehaviorBase::Initialise(parameters);
  const auto* p = static_cast<const CombatParams*>(parameters);
  parent_ = p != nullptr ? p->parent : nullptr;
}

void RangedCombatBase::BeginAttack() {
  CombatBehaviorBase::BeginAttack();
  AICore* core = GetCore();
  CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  if (state == nullptr) return;
  BurstRecord record;
  if (state->burstLeft != 0 && CurrentBurstRecord(*core, record)) {
    const float rate = FireRate(state->weaponData);
    state->cooldown = std::fmax(BurstPause(record), rate > 0.0f ? 1.0f / rate : 0.0f);
  }
  state->burstLeft = 0;
}

void GunBehaviorBase::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  restoreLayer_ = 1;
}

void SetRestoreLayer(vrk::Behavior* behaviour, uint8_t value) {
  const vrk::BehaviorFactory kind = AIClassOf(behaviour);
  if (kind != &GunShootFactory && kind != &MissileShootFactory) return;
  static_cast<GunBehaviorBase*>(static_cast<AIBehavior*>(behaviour))->SetRestoreLayerFlag(value);
}

// ---------------------------------------------------------------------------
// Bursts and hits

bool CurrentBurstRecord(const AICore& core, BurstRecord& record) {
  const AIWeaponSet* set = core.weaponSet.get();
  const AIWeaponSet::Entry* entry = set != nullptr ? set->CurrentEntry() : nullptr;
  if (entry == nullptr) return false;
  // A size range the tune left empty or reversed is one shot, or the
  // minimum.
  record.minimum = std::clamp(entry->further[0], 1, 127);
  record.maximum = std::clamp(entry->further[1], record.minimum, 127);
  float lo, hi;
  std::memcpy(&lo, &entry->further[2], 4);
  std::memcpy(&hi, &entry->further[3], 4);
  record.pauseMinimum = Bounded(lo, 0.0f, kLongestPause);
  record.pauseMaximum = Bounded(hi, record.pauseMinimum, kLongestPause);
  return true;
}

float BurstPause(const BurstRecord& record) {
  return record.pauseMinimum + AIRandom() * (record.pauseMaximum - record.pauseMinimum);
}

int32_t DrawBurstSize(int32_t minimum, int32_t maximum, uint32_t random) {
  const int64_t span = static_cast<int64_t>(maximum) - minimum + 1;
  const int64_t size = span > 0 ? minimum + static_cast<int64_t>(random % static_cast<uint64_t>(span)) : minimum;
  return static_cast<int8_t>(size);
}

void CountTriggerPull(CombatActorStateData& state, const BurstRecord& record, int32_t clipLimit, uint32_t random) {
  if (state.burstLeft <= 0) {
    state.burstLeft = DrawBurstSize(record.minimum, record.maximum, random);
    if (clipLimit >= 0 && state.rounds != CombatActorStateData::kNoClip)
      state.burstLeft = std::min(state.burstLeft, state.rounds + clipLimit);
  }
  // Every pull takes its round, also one cut to nothing by an empty clip:
  // the clip goes below 0 and the pull fires dry rather than for free.
  --state.rounds;
  --state.burstLeft;
  ++state.shotsFired;
}

bool RationHit(float& accumulator, float hitRate, float fireRate) {
  if (!(hitRate < fireRate)) return false;
  if (accumulator < 0.0f) return true;
  const float interval = hitRate > 0.0f ? 1.0f / hitRate : 3.4028235e38f;
  accumulator = accumulator > interval ? 0.0f : accumulator - interval;
  return false;
}

bool IsWarningShot(int32_t mode, int32_t burstsFired, int32_t rounds, int32_t clipSize, int32_t targetSide) {
  return mode == 1 && burstsFired == 0 && rounds >= clipSize - 1 && targetSide == 0;
}

// ---------------------------------------------------------------------------
// Records

int32_t AttackKind(const uint8_t* d) {
  return d != nullptr ? console::wire::GetI32(d + AIShotOffset::kAttackKind) : 1;
}
float FireRate(const uint8_t* d) { return RecordFloat(d, AIShotOffset::kFireRate, 100.0f); }
float HitRate(const uint8_t* d) { return RecordFloat(d, AIShotOffset::kHitRate, 100.0f); }
float WeaponMaxRange(const uint8_t* d) { return RecordFloat(d, AIShotOffset::kMaxRange, 1.0e5f); }
float WeaponLingerTime(const uint8_t* d) { return RecordFloat(d, AIShotOffset::kLingerTime, 1.0e4f); }
int32_t BoundedCount(int32_t count, int32_t most) { return count < 0 ? -1 : std::min(count, most); }

int32_t ClipSize(const uint8_t* d) {
  return d != nullptr ? BoundedCount(console::wire::GetI32(d + AIWeaponDataOffset::kClipSize), kMostRounds) : 0;
}

int32_t MaxBursts(const uint8_t* pattern) {
  return pattern != nullptr
             ? BoundedCount(console::wire::GetI32(pattern + AttackPatternOffset::kMaxBursts), kMostBursts)
             : -1;
}

float ReloadTime(const uint8_t* pattern) {
  const float lo = RecordFloat(pattern, AttackPatternOffset::kReloadMin, 60.0f);
  const float hi = std::fmax(lo, RecordFloat(pattern, AttackPatternOffset::kReloadMax, 60.0f));
  return lo + AIRandom() * (hi - lo);
}

}  // namespace sp
