// The fast span loops for 24-bit textures sampled with S/T/Q that compare
// depths (GEQUAL, GREATER), beside SpanT24Stq.cpp.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

template SpanLoops PickBlend<24, true, 2>(bool, bool, int);
template SpanLoops PickBlend<24, true, 3>(bool, bool, int);

}  // namespace console::gs::raster
