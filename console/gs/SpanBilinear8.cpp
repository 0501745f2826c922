// The bilinear span loops for 8-bit indexed textures with the depth test off or
// ALWAYS (the other depth tests are with the format's full span loop).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearBlend<8, 0>(bool, bool, int, bool);
template SpanFn PickBilinearBlend<8, 1>(bool, bool, int, bool);

}  // namespace console::gs::raster
