#include "tools/WeaponListWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {
namespace {

constexpr uint32_t kRecordSize = 460;

template <class Fields>
void PutFields(TuneBlockBuilder& block, uint32_t at, const Fields& fields) {
  for (const auto& [offset, value] : fields.ints) block.PutI32(at + offset, value);
  for (const auto& [offset, value] : fields.floats) block.PutF32(at + offset, value);
}

// The names go after everything else; their slots get relocations.
void PutNames(TuneBlockBuilder& block, uint32_t at, const std::map<uint32_t, std::string>& names) {
  for (const auto& [offset, text] : names) block.PutPointer(at + offset, block.AddString(text));
}

uint32_t PutSubRecord(TuneBlockBuilder& block, uint32_t slot, const WeaponSubRecord& sub) {
  const uint32_t place = block.Reserve(sub.size);
  PutFields(block, place, sub);
  block.PutPointer(slot, place);
  PutNames(block, place, sub.names);
  return place;
}

void PutSubRecords(TuneBlockBuilder& block, uint32_t at, const WeaponDefinition& weapon) {
  for (const auto& [offset, sub] : weapon.subRecords) {
    const uint32_t place = PutSubRecord(block, at + offset, sub);
    for (const auto& [listAt, descs] : sub.fxLists) {
      block.PutI32(place + listAt + 4, static_cast<int32_t>(descs.size()));
      if (!descs.empty()) block.PutPointer(place + listAt, PutBehaviorFxDescs(block, descs));
    }
    const auto inner = weapon.subRecordBlocks.find(offset);
    if (inner == weapon.subRecordBlocks.end()) continue;
    for (const auto& [slot, nested] : inner->second) PutSubRecord(block, place + slot, nested);
  }
  if (!weapon.zoomLevels.empty()) {
    const uint32_t place = block.Reserve(16 * static_cast<uint32_t>(weapon.zoomLevels.size()));
    for (size_t i = 0; i < weapon.zoomLevels.size(); ++i) {
      for (uint32_t f = 0; f < 4; ++f) block.PutF32(place + 16 * static_cast<uint32_t>(i) + 4 * f, weapon.zoomLevels[i][f]);
    }
    block.PutPointer(at + 60, place);
    block.PutI32(at + 64, static_cast<int32_t>(weapon.zoomLevels.size()));
  }
}

void PutName(WeaponSubRecord& sub, uint32_t offset, const std::string& name) {
  if (!name.empty()) sub.names[offset] = name;
}

// A pose set at `at`: the track id, then three entries {parameter, keys,
// count}; each pose's keys are a block of their own.
void PutPoseSet(WeaponSubRecord& sub, std::vector<std::pair<uint32_t, WeaponSubRecord>>& blocks, uint32_t at,
                const DetpackPoses& set) {
  sub.ints[at] = set.trackId;
  for (uint32_t i = 0; i < 3; ++i) {
    const DetpackPose& pose = set.poses[i];
    const uint32_t entry = at + 4 + 12 * i;
    sub.ints[entry] = pose.trackParameter;
    sub.ints[entry + 8] = static_cast<int32_t>(pose.keys.size());
    if (pose.keys.empty()) continue;
    WeaponSubRecord keys;
    keys.size = 16 * static_cast<uint32_t>(pose.keys.size());
    for (size_t k = 0; k < pose.keys.size(); ++k) {
      const uint32_t key = 16 * static_cast<uint32_t>(k);
      keys.ints[key] = pose.keys[k].first;
      for (uint32_t f = 0; f < 3; ++f) keys.floats[key + 4 + 4 * f] = pose.keys[k].second[f];
    }
    blocks.emplace_back(entry + 4, keys);
  }
}

}  // namespace

WeaponSubRecord PistolChargeRecord(const std::string& effect, float seconds, const std::string& sound) {
  WeaponSubRecord sub;
  sub.size = 44;
  PutName(sub, 4, effect);
  sub.floats[36] = seconds;
  PutName(sub, 40, sound);
  return sub;
}

WeaponSubRecord ShotgunParametersRecord(const ShotgunParameters& p) {
  WeaponSubRecord sub;
  sub.size = 56;
  sub.ints[0] = p.primaryPellets;
  sub.ints[4] = p.alternatePellets;
  sub.ints[8] = p.spangWord;
  PutName(sub, 12, p.spangName);
  PutName(sub, 16, p.spangClass);
  sub.floats[20] = p.yawSpread;
  sub.floats[24] = p.pitchSpread;
  sub.floats[32] = p.chargeRate;
  sub.floats[36] = p.chargeStart;
  sub.floats[40] = p.chargeMax;
  for (uint32_t i = 0; i < 3; ++i) sub.floats[44 + 4 * i] = p.impact[i];
  return sub;
}

WeaponSubRecord ChargeRecord(const ChargeParameters& p) {
  WeaponSubRecord sub;
  sub.size = 92;
  const float floats[] = {p.delay, p.overcharge, p.rate, p.acceleration, p.maxRate, p.initial, p.maxCharge};
  for (uint32_t i = 0; i < 7; ++i) sub.floats[4 * i] = floats[i];
  sub.ints[28] = p.freeCharging;
  sub.floats[40] = p.stage1Time;
  sub.floats[52] = p.stage2Time;
  for (uint32_t side = 0; side < 2; ++side) {
    PutName(sub, 32 + 4 * side, p.effect[side]);
    PutName(sub, 44 + 4 * side, p.stage1Effect[side]);
    PutName(sub, 56 + 4 * side, p.stage2Effect[side]);
    PutName(sub, 68 + 4 * side, p.sound[side]);
    PutName(sub, 84 + 4 * side, p.rumble[side]);
  }
  PutName(sub, 64, p.fizzleEffect);
  PutName(sub, 76, p.fullSound);
  PutName(sub, 80, p.fizzleSound);
  return sub;
}

WeaponSubRecord LockOnSubRecord(const LockOnDefinition& lock) {
  WeaponSubRecord sub;
  sub.size = 76;
  PutName(sub, 4, lock.missileClass);
  sub.ints[8] = lock.maxLocks;
  sub.floats[12] = lock.minHold;
  sub.floats[16] = lock.lockDelay;
  sub.floats[20] = lock.range;
  PutName(sub, 24, lock.lockSound);
  PutName(sub, 28, lock.refusalSound);
  sub.floats[32] = lock.ringRadius;
  sub.floats[36] = lock.baseAngle;
  PutName(sub, 40, lock.lockModel);
  for (uint32_t i = 0; i < 4; ++i) sub.floats[60 + 4 * i] = lock.notReadyColour[i];
  return sub;
}

WeaponSubRecord ScopeSubRecord(const ScopeDefinition& scope) {
  WeaponSubRecord sub;
  sub.size = 16;
  PutName(sub, 0, scope.enterSound);
  PutName(sub, 4, scope.exitSound);
  sub.floats[8] = scope.primaryKick;
  sub.floats[12] = scope.alternateKick;
  return sub;
}

WeaponSubRecord RailSubRecord(const RailDefinition& rail) {
  WeaponSubRecord sub;
  sub.size = 12;
  sub.floats[0] = rail.baseDamage;
  sub.floats[4] = rail.damagePerUnit;
  sub.floats[8] = rail.radius;
  if (rail.beamPhaseSpeed == 0.0f && rail.beamEffect.empty()) return sub;
  sub.size = 20;
  sub.floats[12] = rail.beamPhaseSpeed;
  PutName(sub, 16, rail.beamEffect);
  return sub;
}

void PutNameArray(WeaponDefinition& weapon, uint32_t offset, uint32_t countOffset,
                  const std::vector<std::string>& names) {
  WeaponSubRecord array;
  array.size = 4 * static_cast<uint32_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) array.names[4 * static_cast<uint32_t>(i)] = names[i];
  weapon.subRecords[offset] = array;
  weapon.ints[countOffset] = static_cast<int32_t>(names.size());
}

WeaponSubRecord HerfSubRecord(const HerfSubRecordDef& herf) {
  WeaponSubRecord sub;
  sub.size = 56;
  PutName(sub, 0, herf.projectileClass);
  sub.floats = {{4, herf.lockRange},        {8, herf.lockRadius},        {16, herf.coneHalfAngle},
                {20, herf.linkInterval},    {24, herf.linkSearchRadius}, {28, herf.linkMaxDistance},
                {44, herf.reacquireDelay}};
  sub.ints[32] = herf.maxTargets;
  sub.fxLists[36] = herf.arcs;
  PutName(sub, 48, herf.searchEffect);
  PutName(sub, 52, herf.endEffect);
  return sub;
}

WeaponSubRecord FlechettePauseSubRecord(int32_t releaseThreshold, int32_t burstLength, float releasePause,
                                        float burstPause) {
  WeaponSubRecord sub;
  sub.size = 16;
  sub.ints = {{0, releaseThreshold}, {4, burstLength}};
  sub.floats = {{8, releasePause}, {12, burstPause}};
  return sub;
}

void SetDetpackRecord(WeaponDefinition& weapon, float throwSpeed, const DetpackPoses& weaponSide,
                      const DetpackPoses& detonator) {
  constexpr uint32_t kSlot = 436;
  WeaponSubRecord sub;
  sub.size = 100;
  sub.floats[12] = throwSpeed;
  std::vector<std::pair<uint32_t, WeaponSubRecord>>& blocks = weapon.subRecordBlocks[kSlot];
  blocks.clear();
  PutPoseSet(sub, blocks, 20, weaponSide);
  PutPoseSet(sub, blocks, 60, detonator);
  weapon.subRecords[kSlot] = sub;
}

WeaponSubRecord KickerSubRecord(float base, float perUnit, float halfAngle, float holdTime) {
  WeaponSubRecord sub;
  sub.size = 16;
  sub.floats = {{0, base}, {4, perUnit}, {8, halfAngle}, {12, holdTime}};
  return sub;
}

// ---- view effect descriptors ----
namespace {

template <size_t N>
WeaponSubRecord FloatBlock(const std::array<float, N>& values) {
  WeaponSubRecord sub;
  sub.size = static_cast<uint32_t>(4 * N);
  for (size_t i = 0; i < N; ++i) sub.floats[static_cast<uint32_t>(4 * i)] = values[i];
  return sub;
}

}  // namespace

void PutViewEffectDescriptor(WeaponDefinition& weapon, uint32_t slot, const ViewEffectDescriptorDef& d) {
  WeaponSubRecord sub;
  sub.size = 24;
  sub.ints = {{0, d.word}, {4, d.type}};
  std::vector<std::pair<uint32_t, WeaponSubRecord>>& blocks = weapon.subRecordBlocks[slot];
  blocks.clear();
  if (d.onColour) blocks.emplace_back(8, FloatBlock(*d.onColour));
  if (d.offColour) blocks.emplace_back(12, FloatBlock(*d.offColour));
  if (d.onParameters) blocks.emplace_back(16, FloatBlock(*d.onParameters));
  if (d.offParameters) blocks.emplace_back(20, FloatBlock(*d.offParameters));
  weapon.subRecords[slot] = sub;
}

void PutViewEffectColour(WeaponDefinition& weapon, uint32_t slot, const std::array<float, 3>& colour) {
  weapon.subRecords[slot] = FloatBlock(colour);
}
// ---- end of view effect descriptors ----

TuneRecord WeaponListRecord(const std::vector<WeaponDefinition>& weapons) {
  TuneBlockBuilder block;
  const uint32_t table = block.Reserve(8);
  const uint32_t records = block.Reserve(kRecordSize * static_cast<uint32_t>(weapons.size()));
  block.PutI32(table + 4, static_cast<int32_t>(weapons.size()));
  if (!weapons.empty()) block.PutPointer(table, records);
  for (size_t i = 0; i < weapons.size(); ++i) {
    const WeaponDefinition& w = weapons[i];
    const uint32_t at = records + kRecordSize * static_cast<uint32_t>(i);
    block.PutI32(at + 0, w.id);
    block.PutI32(at + 4, w.ammoType);
    block.PutI32(at + 8, w.clipSize);
    block.PutI32(at + 12, w.pickupAmmo);
    block.PutI32(at + 348, w.ammoPerShot);
    PutFields(block, at, w);
  }
  for (size_t i = 0; i < weapons.size(); ++i) {
    const uint32_t at = records + kRecordSize * static_cast<uint32_t>(i);
    PutSubRecords(block, at, weapons[i]);
    PutNames(block, at, weapons[i].names);
  }
  return block.Record();
}

ChunkFileResource WeaponListResource(const std::vector<WeaponDefinition>& weapons, const std::string& name) {
  return TuneRecordResource("tunedata", name, WeaponListRecord(weapons));
}

}  // namespace tools
