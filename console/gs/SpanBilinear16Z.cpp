// The bilinear span loops for 16-bit textures with the depth test GEQUAL
// or GREATER (a file of their own, so that no unit is slow to compile).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<16, 2>(bool, bool, int, bool);
template SpanFn PickBilinearBlend<16, 3>(bool, bool, int, bool);

}  // namespace console::gs::raster
