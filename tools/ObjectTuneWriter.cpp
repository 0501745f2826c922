#include "tools/ObjectTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {


TuneRecord StationTuneRecord(const StationTuneDefinition& tune) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  block.PutName(at, tune.promptText);
  block.PutName(at + 4, tune.ambientSound);
  block.PutF32(at + 8, tune.cooldown);
  block.PutName(at + 12, tune.busySound);
  block.PutName(at + 16, tune.readySound);
  block.PutName(at + 20, tune.usedSound);
  block.PutName(at + 24, tune.nothingSound);
  return block.Record();
}

TuneRecord UsableObjectRecord(const std::string& promptText) {
  TuneBlockBuilder block;
  block.PutName(block.Reserve(4), promptText);
  return block.Record();
}

TuneRecord ElectricFenceRecord(const ElectricFenceDefinition& fence) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(32);
  block.PutName(at, fence.humSound);
  block.PutF32(at + 4, fence.shockDamage);
  block.PutF32(at + 8, fence.shockInterval);
  block.PutName(at + 12, fence.shockSound);
  block.PutName(at + 16, fence.sparkEffect);
  block.PutF32(at + 20, fence.sparkInterval);
  block.PutName(at + 24, fence.sparkSound);
  block.PutName(at + 28, fence.promptText);
  return block.Record();
}

TuneRecord BarbedWireRecord(float damage, float interval) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(8);
  block.PutF32(at, damage);
  block.PutF32(at + 4, interval);
  return block.Record();
}

TuneRecord VolumeShapeRecord(const VolumeShapeDefinition& volume) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(20);
  block.PutI32(at, volume.shape);
  block.PutF32(at + 4, volume.sizeX);
  block.PutF32(at + 8, volume.sizeY);
  block.PutF32(at + 12, volume.sizeZ);
  block.PutF32(at + 16, volume.radius);
  return block.Record();
}

}  // namespace tools
