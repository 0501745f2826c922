// The mipmapped 8-bit span loops 8 pixels at a time that blend (the others
// and the choice of loop are in SpanMip8.cpp).
#include "console/gs/internal/MipWide.h"

namespace console::gs::raster {

VX_MIP8_FORMS(VX_MIP8, true)

}  // namespace console::gs::raster
