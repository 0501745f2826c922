// The full-pipeline and bilinear span loops for 32 and 24-bit textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<32>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
template void FullSpan<24>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
template SpanFn PickBilinearZ<32>(int, bool);
template SpanFn PickBilinearZ<24>(int, bool);

}  // namespace console::gs::raster
