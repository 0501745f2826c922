// The bilinear span loops for 8-bit indexed textures with the depth test off
// that blend (a file of their own beside SpanBilinear8.cpp, which keeps
// each unit's compile time down).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearTfx<8, 0, true>(bool, int, bool);

}  // namespace console::gs::raster
