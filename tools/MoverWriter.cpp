#include "tools/MoverWriter.h"

namespace tools {

void PutMoverParameters(TuneBlockBuilder& block, uint32_t at, const MoverParametersDef& def) {
  block.PutF32(at + 0, def.weight);
  block.PutF32(at + 4, def.friction);
  block.PutF32(at + 8, def.restitution);
  block.PutF32(at + 12, def.spinJitter);
  block.PutF32(at + 16, def.maximumSpin);
  const uint32_t count = static_cast<uint32_t>(def.impactSounds.size());
  block.PutU32(at + 24, count);
  block.PutF32(at + 28, def.eventThreshold);
  block.PutI32(at + 32, def.eventKind);
  block.PutI32(at + 36, def.pointMover);
  block.PutI32(at + 40, def.simpleRotation);
  block.PutI32(at + 44, def.keepRotatedCollision);
  block.PutF32(at + 48, def.inertiaScale);
  block.PutF32(at + 52, def.wakeFactor);
  block.PutI32(at + 56, def.gravityMode);
  if (count == 0) return;
  const uint32_t entries = block.Reserve(12 * count);
  block.PutPointer(at + 20, entries);
  for (uint32_t i = 0; i < count; ++i) {
    const MoverImpactSoundDef& s = def.impactSounds[i];
    if (!s.sound.empty()) block.PutPointer(entries + 12 * i, block.AddString(s.sound));
    block.PutF32(entries + 12 * i + 4, s.threshold);
    block.PutI32(entries + 12 * i + 8, s.contactKey);
  }
}

TuneRecord MoverParametersRecord(const MoverParametersDef& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(60);
  PutMoverParameters(block, at, def);
  return block.Record();
}

}  // namespace tools
