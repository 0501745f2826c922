// The fast span loops for 24-bit textures sampled with S/T/Q (those that
// compare depths in SpanT24StqZ.cpp).
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<24, true>(int, bool, bool, int);

}  // namespace console::gs::raster
