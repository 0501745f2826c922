#include "tools/GameCameraWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord CarCameraTuneRecord(const CarCameraTuneSource& source) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(40);
  block.PutF32(at + 0, source.followDistance);
  block.PutF32(at + 4, source.offsetAngle);
  block.PutF32(at + 8, source.pitchBias);
  block.PutI32(at + 12, source.node);
  block.PutI32(at + 16, source.markerKey);
  block.PutF32(at + 20, source.lookAtHeight);
  block.PutF32(at + 24, source.spring);
  block.PutF32(at + 28, source.damping);
  block.PutI32(at + 32, source.fullPitch);
  block.PutI32(at + 36, source.snap);
  return block.Record();
}

}  // namespace tools
