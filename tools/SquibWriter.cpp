#include "tools/SquibWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

}  // namespace

TuneRecord SquibRecord(const SquibRecordDef& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(88);
  block.PutI32(at + 0, def.damageKind);
  block.PutF32(at + 4, def.maximumDamage);
  block.PutF32(at + 8, def.minimumDamage);
  block.PutF32(at + 12, def.maximumPush);
  block.PutF32(at + 16, def.minimumPush);
  block.PutF32(at + 20, def.radius);
  block.PutName(at + 24, def.sound);
  block.PutI32(at + 28, def.noiseKind);
  const uint32_t debrisCount = static_cast<uint32_t>(def.debris.size());
  block.PutU32(at + 36, debrisCount);
  if (debrisCount > 0) {
    const uint32_t list = block.Reserve(8 * debrisCount);
    block.PutPointer(at + 32, list);
    for (uint32_t i = 0; i < debrisCount; ++i) {
      block.PutName(list + 8 * i, def.debris[i].first);
      block.PutI32(list + 8 * i + 4, def.debris[i].second);
    }
  }
  for (uint32_t i = 0; i < 6; ++i) block.PutF32(at + 40 + 4 * i, def.flash[i]);
  block.PutName(at + 64, def.cameraShake);
  block.PutI32(at + 68, def.cameraShakeStart);
  block.PutName(at + 72, def.decal);
  block.PutI32(at + 76, def.decalEnable);
  block.PutU32(at + 84, static_cast<uint32_t>(def.timedEffects.size()));
  if (!def.timedEffects.empty()) block.PutPointer(at + 80, PutEffectRecords(block, def.timedEffects));
  return block.Record();
}

}  // namespace tools
