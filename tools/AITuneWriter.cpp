#include "tools/AITuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord AITuneRecord(const AITuneDefinition& tune) {
  TuneBlockBuilder block;
  block.Reserve(tune.size);
  for (const auto& [offset, value] : tune.floats)
    if (offset + 4 <= tune.size) block.PutF32(offset, value);
  for (const auto& [offset, value] : tune.ints)
    if (offset + 4 <= tune.size) block.PutI32(offset, value);
  for (const auto& [offset, name] : tune.names)
    if (offset + 4 <= tune.size) block.PutName(offset, name);
  for (const auto& [offset, effects] : tune.effects)
    if (offset + 116 <= tune.size) PutWeaponEffectsRecord(block, offset, effects);
  return block.Record();
}

TuneRecord AIPlacementRecord(const AIPlacementDefinition& placement) {
  // Through the guard zone list, the last word the brain reads.
  constexpr uint32_t kSize = 0x60;
  TuneBlockBuilder block;
  block.Reserve(kSize);
  block.PutI32(0x18, placement.revive ? 1 : 0);
  block.PutI32(0x1C, placement.reviveOnSignal ? 1 : 0);
  return block.Record();
}

ChunkFileResource AITuneResource(const std::string& className, const AITuneDefinition& tune) {
  return TuneRecordResource("tunedata", className, AITuneRecord(tune));
}

}  // namespace tools
