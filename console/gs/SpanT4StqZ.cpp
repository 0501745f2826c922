// The fast span loops for 4-bit indexed textures sampled with S/T/Q that compare
// depths (GEQUAL, GREATER), beside SpanT4Stq.cpp.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickBlend<4, true, 2>(bool, bool, int);
template SpanLoops PickBlend<4, true, 3>(bool, bool, int);

}  // namespace console::gs::raster
