// The fast span loops for 8-bit indexed textures sampled with S/T/Q.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<8, true>(int, bool, bool, int);

}  // namespace console::gs::raster
