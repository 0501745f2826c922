// The fast span loops for untextured draws.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<0, false>(int, bool, bool, int);

}  // namespace console::gs::raster
