// The bilinear span loops for 8-bit indexed textures with the depth test
// GEQUAL (a file of their own: the mipmapped 4-pixel loops are many; those
// that blend in SpanBilinear8GeqBlend.cpp).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<8, 2>(bool, bool, int, bool);

}  // namespace console::gs::raster
