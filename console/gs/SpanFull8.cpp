// The full-pipeline and bilinear span loops for 8-bit indexed textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<8>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
template SpanFn PickBilinearZ<8>(int, bool, bool, int, bool);

}  // namespace console::gs::raster
