// The fast span loops for 16-bit textures addressed by UV.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<16, false>(int, bool, bool, int);

}  // namespace console::gs::raster
