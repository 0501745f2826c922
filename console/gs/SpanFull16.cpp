// The full-pipeline span loop for 16-bit textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<16>(const DrawState&, int, int, int, const Attrs&, const Attrs&);

}  // namespace console::gs::raster
