// The bilinear span loops for 8-bit indexed textures with the depth test
// GEQUAL that blend (a file of their own beside SpanBilinear8Geq.cpp).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearTfx<8, 2, true>(bool, int, bool);

}  // namespace console::gs::raster
