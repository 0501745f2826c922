// The bilinear span loops for 4-bit indexed textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearZ<4>(int, bool, bool, int, bool);

}  // namespace console::gs::raster
