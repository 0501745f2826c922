#include "tools/MPGameWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord MPGameRecord(const MPGameSource& source) {
  TuneBlockBuilder block;
  block.Reserve(kMPGameSize);
  for (uint32_t i = 0; i < 3; ++i) {
    block.PutI32(i * 8, source.onlineRates[i][0]);
    block.PutI32(i * 8 + 4, source.onlineRates[i][1]);
    block.PutI32(24 + i * 8, source.lanRates[i][0]);
    block.PutI32(24 + i * 8 + 4, source.lanRates[i][1]);
  }
  block.PutName(52, source.mapList);
  block.PutName(56, source.mapListClosedBeta);
  block.PutName(60, source.mapListPressDemo);
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(80 + i * 4, source.talk[i]);
  for (uint32_t t = 0; t < 4; ++t)
    for (uint32_t c = 0; c < 4; ++c) {
      block.PutF32(104 + t * 16 + c * 4, source.tints[t][c]);
      block.PutF32(168 + t * 16 + c * 4, source.tints[t][c]);
    }
  return block.Record();
}

ChunkFileResource MPGameResource(const MPGameSource& source) {
  return TuneRecordResource("tunedata", "mpgame", MPGameRecord(source));
}

}  // namespace tools
