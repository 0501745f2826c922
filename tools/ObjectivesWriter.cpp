#include "tools/ObjectivesWriter.h"

#include "tools/ResourceWriter.h"
#include "tools/TuneBlockBuilder.h"

namespace tools {

std::vector<uint8_t> ObjectivesChunkBody(const std::vector<ObjectiveName>& objectives, std::vector<std::string>& locals,
                                         bool present) {
  ResourceWriter out;
  out.WriteU8(present ? 1 : 0);
  if (!present) return out.Take();
  out.WriteI32(static_cast<int32_t>(objectives.size()));
  for (const ObjectiveName& objective : objectives) {
    out.WriteSymbolIndex(Local(locals, objective.name));
    out.WriteU8(objective.flags);
    out.WriteU8(0);
  }
  return out.Take();
}

TuneRecord ObjectiveManagerRecord(const ObjectiveManagerTune& tune) {
  TuneBlockBuilder block;
  block.Reserve(28);
  block.PutName(0, tune.pointerModel);
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(4 + 4 * i, tune.colour[i]);
  block.PutName(20, tune.revealSound);
  block.PutName(24, tune.completeSound);
  return block.Record();
}

ChunkFileResource ObjectiveManagerResource(const ObjectiveManagerTune& tune) {
  return TuneRecordResource("tunedata", "objectivemanager", ObjectiveManagerRecord(tune));
}

}  // namespace tools
