#include "tools/CameraTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord CameraDataRecord(float defaultFieldOfView) {
  TuneBlockBuilder block;
  block.PutF32(block.Reserve(4), defaultFieldOfView);
  return block.Record();
}

ChunkFileResource CameraDataResource(float defaultFieldOfView) {
  return TuneRecordResource("tunedata", "cameradata", CameraDataRecord(defaultFieldOfView));
}

TuneRecord CameraShakeTableRecord(const std::vector<CameraShakeDefinition>& rows) {
  constexpr uint32_t kRowSize = 36;
  TuneBlockBuilder block;
  const uint32_t header = block.Reserve(8);
  const uint32_t count = static_cast<uint32_t>(rows.size());
  const uint32_t array = block.Reserve(kRowSize * count);
  if (count > 0) block.PutPointer(header, array);
  block.PutU32(header + 4, count);
  for (uint32_t i = 0; i < count; ++i) {
    const CameraShakeDefinition& r = rows[i];
    const uint32_t at = array + kRowSize * i;
    if (!r.name.empty()) block.PutPointer(at, block.AddString(r.name));
    block.PutF32(at + 4, r.duration);
    block.PutF32(at + 8, r.pitch);
    block.PutF32(at + 12, r.yaw);
    block.PutF32(at + 16, r.roll);
    block.PutI32(at + 20, r.period);
    block.PutF32(at + 24, r.fadeIn);
    block.PutF32(at + 28, r.fadeOut);
    block.PutF32(at + 32, r.radius);
  }
  return block.Record();
}

ChunkFileResource CameraShakeTableResource(const std::vector<CameraShakeDefinition>& rows) {
  return TuneRecordResource("tunedata", "camerashakedatabase", CameraShakeTableRecord(rows));
}

}  // namespace tools
