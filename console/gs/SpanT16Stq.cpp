// The fast span loops for 16-bit textures sampled with S/T/Q (those that
// compare depths in SpanT16StqZ.cpp).
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<16, true>(int, bool, bool, int);

}  // namespace console::gs::raster
