#include "tools/InteractiveControlsTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord InteractiveControlsRecord(const InteractiveControlSet& set0, const InteractiveControlSet& set1) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(64);
  uint32_t offset = at;
  for (const InteractiveControlSet* set : {&set0, &set1}) {
    for (float value : {set->yawSpeed, set->pitchSpeed, set->yawLimit, set->pitchLimit, set->x1, set->y1, set->x2,
                        set->y2}) {
      block.PutF32(offset, value);
      offset += 4;
    }
  }
  return block.Record();
}

ChunkFileResource InteractiveControlsResource(const InteractiveControlSet& set0, const InteractiveControlSet& set1) {
  return TuneRecordResource("tunedata", kInteractiveControlsName, InteractiveControlsRecord(set0, set1));
}

}  // namespace tools
