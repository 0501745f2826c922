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

ChunkFileResource AITuneResource(const std::string& className, const AITuneDefinition& tune) {
  return TuneRecordResource("tunedata", className, AITuneRecord(tune));
}

}  // namespace tools
