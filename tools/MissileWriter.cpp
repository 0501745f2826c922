#include "tools/MissileWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

void PutName(TuneBlockBuilder& block, uint32_t slot, const std::string& name) {
  if (!name.empty()) block.PutPointer(slot, block.AddString(name));
}

void PutHoming(TuneBlockBuilder& block, uint32_t slot, const HomingRecordDef& h) {
  const uint32_t at = block.Reserve(36);
  block.PutF32(at + 0, h.halfAngle);
  block.PutF32(at + 4, h.strength);
  block.PutI32(at + 8, h.targetCheck);
  block.PutI32(at + 12, h.noRetarget);
  block.PutF32(at + 16, h.ricochetAngle);
  block.PutI32(at + 20, h.maxBounces);
  PutName(block, at + 24, h.bounceSound);
  PutName(block, at + 28, h.bounceEffect);
  block.PutF32(at + 32, h.appearanceDelay);
  block.PutPointer(slot, at);
}


void PutPayload(TuneBlockBuilder& block, uint32_t record, const MissileRecordDef& def) {
  if (def.homing) {
    PutHoming(block, record + 200, *def.homing);
  } else if (!def.barbClass.empty()) {
    const uint32_t at = block.Reserve(4);
    PutName(block, at, def.barbClass);
    block.PutPointer(record + 204, at);
  } else if (def.sticky) {
    const uint32_t at = block.Reserve(28);
    PutStickyPayload(block, at, *def.sticky);
    block.PutPointer(record + 212, at);
  } else if (def.guideLine) {
    block.PutPointer(record + 216, block.Reserve(4));
  }
}

}  // namespace

TuneRecord MissileRecord(const MissileRecordDef& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(232);
  block.PutI32(at + 0, def.impactKey);
  block.PutF32(at + 4, def.topSpeed);
  block.PutF32(at + 8, def.thrust);
  block.PutF32(at + 12, def.range);
  block.PutF32(at + 16, def.ignitionDelay);
  block.PutF32(at + 20, def.launchSpeed);
  block.PutI32(at + 24, def.gravityWhileBurning);
  block.PutI32(at + 28, def.turnToVelocity);
  block.PutI32(at + 36, def.faceLaunch);
  block.PutI32(at + 40, def.visionMarker);
  block.PutF32(at + 60, def.directDamage);
  block.PutF32(at + 64, def.directPush);
  block.PutI32(at + 68, def.damageType);
  block.PutF32(at + 72, def.proximityRadius);
  PutName(block, at + 76, def.launchSound);
  PutName(block, at + 80, def.motorLoopSound);
  PutName(block, at + 84, def.motorEffect);
  PutName(block, at + 88, def.trailEffect);
  block.PutF32(at + 92, def.motorOffset);
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 96 + 4 * i, def.lightColour[i]);
  block.PutF32(at + 108, def.lightRadius);
  for (uint32_t i = 0; i < 6; ++i) block.PutF32(at + 112 + 4 * i, def.flash[i]);
  PutName(block, at + 136, def.explosionClass);
  PutMoverParameters(block, at + 140, def.mover);
  block.PutI32(at + 228, def.launchValue);
  PutPayload(block, at, def);
  PutCreatureAttachments(block, at + 220, def.attachments);
  return block.Record();
}

}  // namespace tools
