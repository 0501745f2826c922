#include "tools/DriveRecordWriter.h"

namespace tools {

namespace {

// Consecutive floats from an offset.
void PutFloats(TuneBlockBuilder& block, uint32_t at, std::initializer_list<float> values) {
  for (float v : values) {
    block.PutF32(at, v);
    at += 4;
  }
}

// A table of names (pointer at slot, int32 count after it).
void PutNameList(TuneBlockBuilder& block, uint32_t slot, const std::vector<std::string>& names) {
  block.PutI32(slot + 4, static_cast<int32_t>(names.size()));
  if (names.empty()) return;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(4 * names.size()));
  for (size_t i = 0; i < names.size(); ++i) block.PutName(table + static_cast<uint32_t>(4 * i), names[i]);
  block.PutPointer(slot, table);
}

}  // namespace

void PutBodyRecord(TuneBlockBuilder& block, uint32_t at, const BodyDefinition& def) {
  PutFloats(block, at, {def.mass, def.hullGrip, def.halfSize[0], def.halfSize[1], def.halfSize[2]});
  block.PutI32(at + 0x24, def.light);
}

void PutWheeledRecord(TuneBlockBuilder& block, uint32_t at, const WheeledDefinition& d) {
  PutFloats(block, at, {d.acceleration, d.topSpeedMph, d.maxSteer, d.steerRate, d.travel, d.grip, d.slideGrip,
                        d.frontShare, d.additional});
  block.PutF32(at + 0x28, d.wheelRadius);
  block.PutF32(at + 0x30, d.damping);
  block.PutName(at + 0x34, d.creakSound);
  block.PutF32(at + 0x38, d.creakThreshold);
  block.PutF32(at + 0x3C, d.rollReduction);
  PutBodyRecord(block, at + 0x40, d.body);
}

void PutTrackedRecord(TuneBlockBuilder& block, uint32_t at, const TrackedDefinition& d) {
  PutFloats(block, at, {d.topSpeedMph, d.turnFactor, d.travel, d.rollReduction, d.damping});
  PutBodyRecord(block, at + 0x14, d.body);
}

void PutHoverRecord(TuneBlockBuilder& block, uint32_t at, const HoverDefinition& d) {
  PutFloats(block, at, {d.forwardSpeed, d.sidewaysSpeed, d.maxAccel, d.maxYawRate, d.maxYawAccel, d.probeHeight,
                        d.hoverHeight, d.maxAirTime});
  PutBodyRecord(block, at + 0x20, d.body);
}

void PutLeggedRecord(TuneBlockBuilder& block, uint32_t at, const LeggedDefinition& d) {
  PutFloats(block, at, {d.forwardSpeed, d.backwardSpeed, d.sidewaysSpeed, d.rateForward, d.rateBackward,
                        d.rateSideways, d.turnRate, d.pushFactor, d.maxAirTime});
  PutBodyRecord(block, at + 0x24, d.body);
}

void PutGunRecord(TuneBlockBuilder& block, uint32_t at, const GunDefinition& d) {
  PutNameList(block, at + 0x0C, d.muzzles);
  PutNameList(block, at + 0x24, d.muzzles);
  block.PutI32(at + 0x2C, d.fireButton);
  block.PutName(at + 0x30, d.fireLoop);
  block.PutName(at + 0x34, d.overheatSound);
  block.PutName(at + 0x38, d.overheatLoop);
  PutFloats(block, at + 0x3C, {d.whineFull, d.whineCold});
  block.PutF32(at + 0x48, d.fireRate);
  block.PutName(at + 0x4C, d.projectile);
  block.PutI32(at + 0x50, d.projectileMode);
  PutFloats(block, at + 0x54, {d.shotParameter, d.overheatTime, d.readyHeat, d.coolReady, d.coolOverheated});
  block.PutName(at + 0x70, d.cameraShake);
  block.PutName(at + 0x10C, d.commandProjectile);
  block.PutF32(at + 0x110, d.commandShotParameter);
}

void PutLauncherRecord(TuneBlockBuilder& block, uint32_t at, const LauncherDefinition& d) {
  block.PutName(at, d.projectile);
  if (!d.muzzles.empty()) {
    const uint32_t list = block.Reserve(8);
    PutNameList(block, list, d.muzzles);
    block.PutPointer(at + 4, list);
  }
  block.PutI32(at + 8, d.fireButton);
  PutFloats(block, at + 0x20, {d.recoil, d.reloadTime});
  block.PutI32(at + 0x28, d.automatic);
  block.PutName(at + 0x34, d.feedback);
}

void PutHornRecord(TuneBlockBuilder& block, uint32_t at, const HornDefinition& d) {
  block.PutI32(at, d.button);
  block.PutName(at + 4, d.sound);
  block.PutF32(at + 8, d.cooldown);
}

void PutWalkerRecord(TuneBlockBuilder& block, uint32_t at, const WalkerDefinition& d) {
  PutFloats(block, at, {d.turnRate, d.walkSpeed, d.terminalFall, d.runThreshold});
  block.PutName(at + 0x10, d.landSound);
  block.PutName(at + 0x14, d.occupiedLoop);
  block.PutName(at + 0x18, d.occupySound);
  block.PutName(at + 0x1C, d.vacateSound);
}

}  // namespace tools
