// The bilinear span loops for 8-bit indexed textures with the depth test off
// (those that blend in SpanBilinear8Blend.cpp).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<8, 0>(bool, bool, int, bool);

}  // namespace console::gs::raster
