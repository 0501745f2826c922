#include "tools/WeaponEffectsWriter.h"

namespace tools {

void PutTracerRecord(TuneBlockBuilder& block, uint32_t at, const TracerDefinition& tracer) {
  block.PutF32(at, tracer.speed);
  block.PutF32(at + 4, tracer.width);
  block.PutF32(at + 8, tracer.streakLength);
  block.PutName(at + 12, tracer.texture);
  block.PutI32(at + 16, tracer.orientation);
  for (uint32_t i = 0; i < 4; ++i) {
    block.PutF32(at + 20 + 4 * i, tracer.rearColour[i]);
    block.PutF32(at + 36 + 4 * i, tracer.frontColour[i]);
  }
  block.PutI32(at + 52, tracer.blend);
}

void PutWeaponEffectsRecord(TuneBlockBuilder& block, uint32_t at, const WeaponEffectsDefinition& effects) {
  block.PutName(at, effects.orientedEffect);
  block.PutF32(at + 4, effects.angles[0]);
  block.PutF32(at + 8, effects.angles[1]);
  block.PutI32(at + 16, static_cast<int32_t>(effects.muzzleEffects.size()));
  if (!effects.muzzleEffects.empty()) {
    const uint32_t list = block.Reserve(4 * static_cast<uint32_t>(effects.muzzleEffects.size()));
    block.PutPointer(at + 12, list);
    for (size_t i = 0; i < effects.muzzleEffects.size(); ++i)
      block.PutName(list + 4 * static_cast<uint32_t>(i), effects.muzzleEffects[i]);
  }
  block.PutName(at + 20, effects.sound);
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 28 + 4 * i, effects.flashColour[i]);
  block.PutF32(at + 40, effects.flashRadius);
  block.PutF32(at + 44, effects.flashDuration);
  block.PutF32(at + 48, effects.flashOffset);
  PutTracerRecord(block, at + 60, effects.tracer);
}

TuneRecord WeaponEffectsRecordOf(const WeaponEffectsDefinition& effects) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(116);
  PutWeaponEffectsRecord(block, at, effects);
  return block.Record();
}

}  // namespace tools
