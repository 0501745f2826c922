// The fast span loops for 32-bit textures sampled with S/T/Q.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<32, true>(int, bool, bool, int);

}  // namespace console::gs::raster
