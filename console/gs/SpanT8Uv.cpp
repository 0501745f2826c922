// The fast span loops for 8-bit indexed textures addressed by UV.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<8, false>(int, bool, bool, int);

}  // namespace console::gs::raster
