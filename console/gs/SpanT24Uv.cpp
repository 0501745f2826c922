// The fast span loops for 24-bit textures addressed by UV.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickZ<24, false>(int, bool, bool, int);

}  // namespace console::gs::raster
