// The bilinear span loops for 4-bit indexed textures with the depth test
// GEQUAL or GREATER.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<4, 2>(bool, bool, int, bool);
template SpanFn PickBilinearBlend<4, 3>(bool, bool, int, bool);

}  // namespace console::gs::raster
