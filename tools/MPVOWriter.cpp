#include "tools/MPVOWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord MPVORecord(const MPVOSource& source) {
  TuneBlockBuilder block;
  block.Reserve(kMPVOSize);
  for (uint32_t i = 0; i < kMPVOPairs; ++i) {
    block.PutName(i * 8, source.pairs[i][0]);
    block.PutName(i * 8 + 4, source.pairs[i][1]);
  }
  return block.Record();
}

ChunkFileResource MPVOResource(const MPVOSource& source) {
  return TuneRecordResource("tunedata", "mpvo", MPVORecord(source));
}

TuneRecord PlayerTagsRecord(const PlayerTagsSource& source) {
  TuneBlockBuilder block;
  block.Reserve(24);
  block.PutF32(0, source.innerRadius);
  block.PutF32(4, source.outerRadius);
  block.PutF32(8, source.appearDelay);
  block.PutF32(12, source.lingerTime);
  block.PutF32(16, source.farDistance);
  block.PutF32(20, source.nearDistance);
  return block.Record();
}

ChunkFileResource PlayerTagsResource(const PlayerTagsSource& source) {
  return TuneRecordResource("tunedata", "player_tags", PlayerTagsRecord(source));
}

}  // namespace tools
