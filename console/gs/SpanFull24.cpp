// The full-pipeline span loop for 24-bit textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<24>(const DrawState&, int, int, int, const Attrs&, const Attrs&);

}  // namespace console::gs::raster
