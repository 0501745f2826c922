// The full-pipeline and bilinear span loop for 16-bit textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<16>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
template SpanFn PickBilinearZ<16>(int, bool);

}  // namespace console::gs::raster
