// The fast span loops for 32-bit textures addressed by UV.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<32, false>(int, bool, bool, int);

}  // namespace console::gs::raster
