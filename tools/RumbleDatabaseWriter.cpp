#include "tools/RumbleDatabaseWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord RumbleDatabaseRecord(const std::vector<RumbleEffectDefinition>& effects) {
  TuneBlockBuilder block;
  const uint32_t header = block.Reserve(8);
  const uint32_t count = static_cast<uint32_t>(effects.size());
  const uint32_t array = block.Reserve(24 * count);
  if (count > 0) block.PutPointer(header, array);
  block.PutU32(header + 4, count);
  for (uint32_t i = 0; i < count; ++i) {
    const RumbleEffectDefinition& e = effects[i];
    const uint32_t d = array + 24 * i;
    const uint32_t params = block.Reserve(8);
    block.PutI32(params, e.smallMotor);
    block.PutF32(params + 4, e.bigMotor);
    if (!e.name.empty()) block.PutPointer(d, block.AddString(e.name));
    block.PutF32(d + 4, e.duration);
    block.PutPointer(d + 8, params);
  }
  return block.Record();
}

ChunkFileResource RumbleDatabaseResource(const std::vector<RumbleEffectDefinition>& effects) {
  return TuneRecordResource("tunedata", "rumbledatabase", RumbleDatabaseRecord(effects));
}

}  // namespace tools
