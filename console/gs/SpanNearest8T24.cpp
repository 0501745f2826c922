// The nearest-texel loops 8 pixels at a time for 24-bit textures (the
// choice of loop is in SpanNearest8.cpp).
#include "console/gs/internal/NearestWide.h"

namespace console::gs::raster {

VX_NEAREST8_FORMAT(VX_NEAREST8, 24)

}  // namespace console::gs::raster
