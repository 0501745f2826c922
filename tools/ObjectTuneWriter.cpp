#include "tools/ObjectTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

// The word at `at` points at the name, appended to the block; an empty
// name leaves the word 0.
void PutName(TuneBlockBuilder& block, uint32_t at, const std::string& name) {
  if (!name.empty()) block.PutPointer(at, block.AddString(name));
}

}  // namespace

TuneRecord StationTuneRecord(const StationTuneDefinition& tune) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  PutName(block, at, tune.promptText);
  PutName(block, at + 4, tune.ambientSound);
  block.PutF32(at + 8, tune.cooldown);
  PutName(block, at + 12, tune.busySound);
  PutName(block, at + 16, tune.readySound);
  PutName(block, at + 20, tune.usedSound);
  PutName(block, at + 24, tune.nothingSound);
  return block.Record();
}

TuneRecord UsableObjectRecord(const std::string& promptText) {
  TuneBlockBuilder block;
  PutName(block, block.Reserve(4), promptText);
  return block.Record();
}

TuneRecord ElectricFenceRecord(const ElectricFenceDefinition& fence) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(32);
  PutName(block, at, fence.humSound);
  block.PutF32(at + 4, fence.shockDamage);
  block.PutF32(at + 8, fence.shockInterval);
  PutName(block, at + 12, fence.shockSound);
  PutName(block, at + 16, fence.sparkEffect);
  block.PutF32(at + 20, fence.sparkInterval);
  PutName(block, at + 24, fence.sparkSound);
  PutName(block, at + 28, fence.promptText);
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
