// The fast span loops for 4-bit indexed textures sampled with S/T/Q (those that
// compare depths in SpanT4StqZ.cpp).
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<4, true>(int, bool, bool, int);

}  // namespace console::gs::raster
