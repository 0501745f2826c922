// The fast span loops for 32-bit textures sampled with S/T/Q under the
// GEQUAL depth test: the sample level's most drawn loops, in a unit of their
// own so that they alone are built with -O3 (the whole family at -O3 takes
// too long to compile).
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickBlend<32, true, 2>(bool, bool, int);

}  // namespace console::gs::raster
