// The full-pipeline and bilinear span loops for 24-bit textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<24>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
template SpanFn PickBilinearZ<24>(int, bool, bool, int, bool);

}  // namespace console::gs::raster
