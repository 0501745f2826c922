#include "tools/AvatarTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord AvatarTuneRecord(const AvatarTuneDef& def) {
  TuneBlockBuilder block;
  block.Reserve(kAvatarTuneSize);
  block.PutName(0, def.markerModel);
  block.PutI32(4, def.markerNode);
  block.PutF32(8, def.markerHeight);
  block.PutName(12, def.markerPulse);
  return block.Record();
}

}  // namespace tools
