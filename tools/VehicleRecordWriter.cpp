#include "tools/VehicleRecordWriter.h"

namespace tools {

namespace {

constexpr uint32_t kClassBytes = 0x744;
constexpr uint32_t kTurretBytes = 540;

// A table of count entries of `bytes` each: reserved, pointed at from
// `slot`, its count at slot + 4; the offset of its first entry (0 for none).
uint32_t PutTable(TuneBlockBuilder& block, uint32_t slot, size_t count, uint32_t bytes) {
  block.PutU32(slot + 4, static_cast<uint32_t>(count));
  if (count == 0) return 0;
  const uint32_t entries = block.Reserve(static_cast<uint32_t>(count) * bytes);
  block.PutPointer(slot, entries);
  return entries;
}

void PutStages(TuneBlockBuilder& block, uint32_t slot, const std::vector<VehicleStageDefinition>& stages) {
  const uint32_t at = PutTable(block, slot, stages.size(), 32);
  for (size_t i = 0; i < stages.size(); ++i) {
    const uint32_t e = at + 32 * static_cast<uint32_t>(i);
    block.PutF32(e + 0, stages[i].fraction);
    block.PutName(e + 4, stages[i].effect);
    block.PutName(e + 16, stages[i].sound);
    block.PutI32(e + 20, stages[i].attachment);
    block.PutF32(e + 24, stages[i].burnRate);
  }
}

}  // namespace

void PutMotionEffects(TuneBlockBuilder& block, uint32_t at, const MotionEffectsDefinition& m) {
  const uint32_t effects = PutTable(block, at + 0, m.effects.size(), 20);
  for (size_t i = 0; i < m.effects.size(); ++i) {
    const uint32_t e = effects + 20 * static_cast<uint32_t>(i);
    block.PutName(e + 0, m.effects[i].loopEffect);
    block.PutName(e + 4, m.effects[i].startEffect);
    block.PutName(e + 8, m.effects[i].stopEffect);
    block.PutF32(e + 12, m.effects[i].onSpeed);
    block.PutI32(e + 16, m.effects[i].marker);
  }
  const uint32_t sounds = PutTable(block, at + 8, m.sounds.size(), 36);
  for (size_t i = 0; i < m.sounds.size(); ++i) {
    const uint32_t e = sounds + 36 * static_cast<uint32_t>(i);
    const MotionSoundDefinition& s = m.sounds[i];
    block.PutName(e + 0, s.loopSound);
    block.PutName(e + 4, s.startSound);
    block.PutName(e + 8, s.stopSound);
    const float values[6] = {s.volumeLow, s.volumeHigh, s.pitchLow, s.pitchHigh, s.onSpeed, s.fullSpeed};
    for (uint32_t k = 0; k < 6; ++k) block.PutF32(e + 12 + 4 * k, values[k]);
  }
  const uint32_t bands = PutTable(block, at + 16, m.noiseBands.size(), 8);
  for (size_t i = 0; i < m.noiseBands.size(); ++i) {
    block.PutF32(bands + 8 * static_cast<uint32_t>(i), m.noiseBands[i].speed);
    block.PutI32(bands + 8 * static_cast<uint32_t>(i) + 4, m.noiseBands[i].level);
  }
}

void PutSeatRecord(TuneBlockBuilder& block, uint32_t at, const SeatDefinition& seat) {
  block.PutName(at + 0, seat.hudType);
  block.PutI32(at + 4, seat.view);
  block.PutI32(at + 8, seat.keepVisible);
  if (seat.entryAnimMode >= 0) {
    const uint32_t anim = block.Reserve(8);
    block.PutI32(anim, seat.entryAnimMode);
    block.PutPointer(at + 12, anim);
  }
  block.PutName(at + 16, seat.firstCamera);
  block.PutName(at + 20, seat.secondCamera);
  block.PutI32(at + 64, seat.rigKind);
  block.PutF32(at + 68 + 48, seat.yawSpeed);
  block.PutF32(at + 68 + 52, seat.yawLimit);
  block.PutF32(at + 68 + 56, seat.pitchSpeed);
  block.PutF32(at + 68 + 60, seat.pitchDown);
  block.PutF32(at + 68 + 64, seat.pitchUp);
  block.PutI32(at + 148, seat.hudStyle);
  block.PutI32(at + 504, seat.firingArc);
  if (seat.gun) PutGunRecord(block, at + 152, *seat.gun);
  if (seat.launcher) PutLauncherRecord(block, at + 428, *seat.launcher);
  if (seat.horn) PutHornRecord(block, at + 484, *seat.horn);
  if (seat.light) {
    const uint32_t light = block.Reserve(16);
    for (uint32_t i = 0; i < 3; ++i) block.PutF32(light + 4 * i, seat.light->colour[i]);
    block.PutF32(light + 12, seat.light->range);
    const uint32_t record = block.Reserve(20);
    block.PutPointer(record, light);
    block.PutF32(record + 4, seat.light->angle);
    for (uint32_t i = 0; i < 3; ++i) block.PutF32(record + 8 + 4 * i, seat.light->offset[i]);
    block.PutPointer(at + 516, record);
  }
}

void PutVehicleClass(TuneBlockBuilder& block, uint32_t at, const VehicleClassDefinition& def) {
  block.PutF32(at + 0x000, def.maximumHealth);
  block.PutI32(at + 0x004, def.armourClass);
  block.PutName(at + 0x008, def.wreckClass);
  block.PutI32(at + 0x00C, def.exitRoomTest);
  block.PutI32(at + 0x010, def.collisionKind);
  block.PutI32(at + 0x018, def.attachedExtras);
  PutStages(block, at + 0x02C, def.stages);
  block.PutName(at + 0x034, def.burningSound);
  PutMotionEffects(block, at + 0x084, def.motion);
  block.PutI32(at + 0x0A4, def.destroyWhenLow);
  block.PutF32(at + 0x0A8, def.destroyHeight);
  block.PutI32(at + 0x0AC, def.defaultPrompt);
  const uint32_t prompts = PutTable(block, at + 0x0B0, def.seatPrompts.size(), 4);
  for (size_t i = 0; i < def.seatPrompts.size(); ++i) block.PutI32(prompts + 4 * static_cast<uint32_t>(i), def.seatPrompts[i]);
  block.PutI32(at + 0x0B8, def.kind);
  PutSeatRecord(block, at + (def.kind == 50 ? 0x490 : 0x244), def.driverSeat);
  const uint32_t engine = at + 0x244;
  const EngineSoundsDefinition& e = def.engine;
  block.PutName(engine + 0x20C, e.loop);
  block.PutName(engine + 0x210, e.gearUp);
  block.PutName(engine + 0x214, e.gearDown);
  const float values[6] = {e.gearSpeed, e.pitchLow, e.pitchHigh, e.reversePitchLow, e.reversePitchHigh, e.volumeRange};
  for (uint32_t k = 0; k < 6; ++k) block.PutF32(engine + 0x218 + 4 * k, values[k]);
  block.PutName(engine + 0x230, e.reverseLoop);
  block.PutName(engine + 0x234, e.start);
  block.PutName(engine + 0x238, e.stop);
  const uint32_t turrets = PutTable(block, at + 0x6BC, def.turrets.size(), kTurretBytes);
  for (size_t i = 0; i < def.turrets.size(); ++i) {
    const uint32_t t = turrets + kTurretBytes * static_cast<uint32_t>(i);
    PutSeatRecord(block, t, def.turrets[i].seat);
    block.PutI32(t + 524, def.turrets[i].layer);
    block.PutI32(t + 528, def.turrets[i].turretView);
  }
  if (def.car) PutWheeledRecord(block, at + 0x178, *def.car);
  if (def.tank) PutTrackedRecord(block, at + 0x1F4, *def.tank);
  if (def.hover) PutHoverRecord(block, at + 0x0BC, *def.hover);
  if (def.legged) PutLeggedRecord(block, at + 0x118, *def.legged);
  if (def.walker) PutWalkerRecord(block, at + 0x490 + 524, *def.walker);
  PutShadowRecord(block, at + 0x6C4, def.shadow);
  PutFeedbackCue(block, at + 0x038, def.hitFeedback);
  block.PutI32(at + 0x71C, def.recordClaims);
  block.PutI32(at + 0x728, def.mapIcon);
  block.PutF32(at + 0x740, def.warpTime);
}

TuneRecord VehicleClassRecord(const VehicleClassDefinition& def) {
  TuneBlockBuilder block;
  PutVehicleClass(block, block.Reserve(kClassBytes), def);
  return block.Record();
}

TuneRecord VehicleGeneratorRecord(const std::string& vehicleClass, float wreckSeconds, float respawnSeconds) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(12);
  block.PutName(at, vehicleClass);
  block.PutF32(at + 4, wreckSeconds);
  block.PutF32(at + 8, respawnSeconds);
  return block.Record();
}

}  // namespace tools
