// The 8-pixel loops for 24-bit textures sampled with S/T/Q, and their
// choice; the depth-tested row loops are in SpanWide24StqZ.cpp.
#include "console/gs/internal/SpanWide.h"

namespace console::gs::raster {

VX_STQ_ROWS_Z(, 24, 0)
VX_STQ_ROWS_Z(, 24, 1)
VX_STQ_ROWS_Z(extern, 24, 2)
VX_STQ_ROWS_Z(extern, 24, 3)

template <>
WideLoops PickWideZ<24, true>(int z, bool blend, int tfx) {
  return PickWideStq<24>(z, blend, tfx);
}

}  // namespace console::gs::raster
