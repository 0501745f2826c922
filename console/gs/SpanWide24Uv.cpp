// The 8-pixel span loops for 24-bit textures addressed by UV.
#include "console/gs/internal/SpanWide.h"

namespace console::gs::raster {

template WideLoops PickWideZ<24, false>(int, bool, int);

}  // namespace console::gs::raster
