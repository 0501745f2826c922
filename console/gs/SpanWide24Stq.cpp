// The 8-pixel span loops for 24-bit textures sampled with S/T/Q.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_STQ_FORMS_Z(VX_STQ_ROWS, 24, 0)
VX_STQ_FORMS_Z(VX_STQ_ROWS, 24, 1)
VX_STQ_FORMS_Z(VX_EXTERN_STQ_ROWS, 24, 2)
VX_STQ_FORMS_Z(VX_EXTERN_STQ_ROWS, 24, 3)
template SpanLoops PickWideZ<24, true>(int, bool, int);

}  // namespace console::gs::raster
