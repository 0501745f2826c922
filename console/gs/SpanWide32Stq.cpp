// The 8-pixel loops for 32-bit textures sampled with S/T/Q, and their
// choice; the depth-tested row loops are in SpanWide32StqZ.cpp.
#include "console/gs/internal/SpanWide.h"

namespace console::gs::raster {

VX_STQ_ROWS_Z(, 32, 0)
VX_STQ_ROWS_Z(, 32, 1)
VX_STQ_ROWS_Z(extern, 32, 2)
VX_STQ_ROWS_Z(extern, 32, 3)

template <>
WideLoops PickWideZ<32, true>(int z, bool blend, int tfx) {
  return PickWideStq<32>(z, blend, tfx);
}

}  // namespace console::gs::raster
