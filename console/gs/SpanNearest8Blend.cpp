// The nearest-texel loops 8 pixels at a time that blend (the others and the
// choice of loop are in SpanNearest8.cpp).
#include "console/gs/internal/NearestWide.h"

namespace console::gs::raster {

VX_NEAREST8_FORMS(VX_NEAREST8, true)

}  // namespace console::gs::raster
