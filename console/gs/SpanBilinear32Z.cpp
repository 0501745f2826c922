// The bilinear span loops for 32-bit textures with the depth test GEQUAL
// (GREATER in SpanBilinear32Gt.cpp), and the choice among all of them.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template SpanFn PickBilinearZ<32>(int, bool, bool, int, bool);

}  // namespace console::gs::raster
