// The fast span loops for 4-bit indexed textures addressed by UV.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<4, false>(int, bool, bool, int);

}  // namespace console::gs::raster
