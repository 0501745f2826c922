// The bilinear span loops for 8-bit indexed textures with the depth test
// GREATER that blend (a file of their own beside SpanBilinear8Gt.cpp).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearTfx<8, 3, true>(bool, int, bool);

}  // namespace console::gs::raster
