// The bilinear span loops for 32-bit textures with the depth test off.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<32, 0>(bool, bool, int, bool);

}  // namespace console::gs::raster
