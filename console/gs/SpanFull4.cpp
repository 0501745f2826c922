// The full-pipeline and bilinear span loops for 4-bit indexed textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<4>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
template SpanFn PickBilinearZ<4>(int, bool, bool, int, bool);

}  // namespace console::gs::raster
