// The 8-pixel span loops for 32-bit textures sampled with S/T/Q.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_STQ_FORMS_Z(VX_STQ_ROWS, 32, 0)
VX_STQ_FORMS_Z(VX_STQ_ROWS, 32, 1)
VX_STQ_FORMS_Z(VX_EXTERN_STQ_ROWS, 32, 2)
VX_STQ_FORMS_Z(VX_EXTERN_STQ_ROWS, 32, 3)
template SpanLoops PickWideZ<32, true>(int, bool, int);

}  // namespace console::gs::raster
