// The 8-pixel span loops for untextured draws.
#include "console/gs/internal/SpanWide.h"

namespace console::gs::raster {

template SpanFn PickWideZ<0, false>(int, bool, int);

}  // namespace console::gs::raster
