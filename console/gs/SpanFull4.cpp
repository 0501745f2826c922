// The full-pipeline span loop for 4-bit indexed textures.
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<4>(const DrawState&, int, int, int, const Attrs&, const Attrs&);

}  // namespace console::gs::raster
