// The bilinear span loops for 16-bit textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearZ<16>(int, bool, bool, int, bool);

}  // namespace console::gs::raster
