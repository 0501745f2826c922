// Writer of the tune record "controller_axis_response": three response
// curves of four floats {x1, y1, x2, y2} (curve 0 for axis response kind 1,
// curve 1 for kind 2, curve 2 for pressure response kind 1).
#pragma once
#include <array>

#include "tools/TuneDataWriter.h"

namespace tools {

struct ResponseCurve {
  float x1 = 0.25f, y1 = 0.25f, x2 = 0.75f, y2 = 0.75f;
};

TuneRecord ControllerAxisResponseRecord(const std::array<ResponseCurve, 3>& curves);
// The whole "tunedata" resource named "controller_axis_response".
ChunkFileResource ControllerAxisResponseResource(const std::array<ResponseCurve, 3>& curves);

}  // namespace tools
