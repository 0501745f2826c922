#include "tools/PuppetTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

constexpr uint32_t kPlacementSize = 36;

void PutPlacement(TuneBlockBuilder& block, uint32_t at, const PuppetPlacementDef& p) {
  block.PutName(at + 4, p.effect);
  for (uint32_t i = 0; i < 3; ++i) {
    block.PutF32(at + 8 + 4 * i, p.offset[i]);
    block.PutF32(at + 20 + 4 * i, p.direction[i]);
  }
  block.PutI32(at + 32, p.node);
}

void PutWeapons(TuneBlockBuilder& block, const std::vector<PuppetWeaponDef>& weapons) {
  block.PutI32(228, static_cast<int32_t>(weapons.size()));
  if (weapons.empty()) return;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(12 * weapons.size()));
  for (size_t i = 0; i < weapons.size(); ++i) {
    const uint32_t at = table + static_cast<uint32_t>(12 * i);
    block.PutI32(at, weapons[i].weaponId);
    block.PutName(at + 4, weapons[i].model);
    block.PutName(at + 8, weapons[i].animation);
  }
  block.PutPointer(232, table);
}

void PutStormSwitch(TuneBlockBuilder& block, const PuppetTuneDef& def) {
  PutPlacement(block, 324, def.stormOn);
  PutPlacement(block, 324 + kPlacementSize, def.stormOff);
  block.PutI32(400, static_cast<int32_t>(def.stormLoops.size()));
  if (def.stormLoops.empty()) return;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(kPlacementSize * def.stormLoops.size()));
  for (size_t i = 0; i < def.stormLoops.size(); ++i) {
    PutPlacement(block, table + static_cast<uint32_t>(kPlacementSize * i), def.stormLoops[i]);
  }
  block.PutPointer(396, table);
}

void PutArc(TuneBlockBuilder& block, const PuppetTuneDef& def) {
  block.PutF32(468, def.arcShortest);
  block.PutF32(472, def.arcLongest);
  block.PutName(476, def.arcBeamEffect);
  block.PutName(480, def.arcHitEffect);
  block.PutName(484, def.arcStrikeSound);
  block.PutName(488, def.arcLoopSound);
}

void PutHackBeam(TuneBlockBuilder& block, const PuppetTuneDef& def) {
  block.PutName(240, def.hackBeamEffect);
  if (!def.hackBeamLight) return;
  const uint32_t light = block.Reserve(16);
  for (int i = 0; i < 3; ++i) block.PutF32(light + 4 * i, (*def.hackBeamLight)[i]);
  block.PutF32(light + 12, (*def.hackBeamLight)[3]);
  block.PutPointer(236, light);
}

void PutAim(TuneBlockBuilder& block, const PuppetAimDef& aim) {
  const uint32_t record = block.Reserve(20);
  block.PutI32(record, aim.layer);
  block.PutI32(record + 4, aim.priority);
  block.PutF32(record + 8, aim.blendRate);
  block.PutI32(record + 12, static_cast<int32_t>(aim.bones.size()));
  if (!aim.bones.empty()) {
    const uint32_t bones = block.Reserve(static_cast<uint32_t>(32 * aim.bones.size()));
    for (size_t i = 0; i < aim.bones.size(); ++i) {
      const uint32_t at = bones + 32 * static_cast<uint32_t>(i);
      const PuppetAimBoneDef& b = aim.bones[i];
      block.PutI32(at, b.node);
      block.PutF32(at + 4, b.weight);
      for (uint32_t k = 0; k < 3; ++k) {
        block.PutF32(at + 8 + 4 * k, b.minimum[k]);
        block.PutF32(at + 20 + 4 * k, b.maximum[k]);
      }
    }
    block.PutPointer(record + 16, bones);
  }
  block.PutPointer(60, record);
}

}  // namespace

TuneRecord PuppetTuneRecord(const PuppetTuneDef& def) {
  TuneBlockBuilder block;
  block.Reserve(kPuppetTuneSize);
  block.PutF32(176, def.aimPitchOffset);
  block.PutF32(180, def.aimYawOffset);
  block.PutF32(220, def.maxTurnRate);
  block.PutF32(224, def.unitTurnRate);
  PutWeapons(block, def.weapons);
  PutStormSwitch(block, def);
  PutCreatureAttachments(block, 404, def.slowTrails);
  block.PutI32(416, static_cast<int32_t>(def.chainVariants.size()));
  if (!def.chainVariants.empty()) block.PutPointer(412, PutBehaviorFxDescs(block, def.chainVariants));
  block.PutName(420, def.chainAimEffect);
  PutHackBeam(block, def);
  if (def.tint) {
    const uint32_t tint = block.Reserve(44);
    PutTeamTint(block, tint, *def.tint);
    block.PutPointer(244, tint);
  }
  PutArc(block, def);
  if (def.aim) PutAim(block, *def.aim);
  return block.Record();
}

}  // namespace tools
