#include "tools/ControllerAxisResponseWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord ControllerAxisResponseRecord(const std::array<ResponseCurve, 3>& curves) {
  TuneBlockBuilder block;
  for (const ResponseCurve& c : curves) {
    const uint32_t at = block.Reserve(16);
    block.PutF32(at, c.x1);
    block.PutF32(at + 4, c.y1);
    block.PutF32(at + 8, c.x2);
    block.PutF32(at + 12, c.y2);
  }
  return block.Record();
}

ChunkFileResource ControllerAxisResponseResource(const std::array<ResponseCurve, 3>& curves) {
  return TuneRecordResource("tunedata", "controller_axis_response", ControllerAxisResponseRecord(curves));
}

}  // namespace tools
