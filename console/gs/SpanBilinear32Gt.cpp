// The bilinear span loops for 32-bit textures with the depth test GREATER
// (a file of their own beside SpanBilinear32Z.cpp).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<32, 3>(bool, bool, int, bool);

}  // namespace console::gs::raster
