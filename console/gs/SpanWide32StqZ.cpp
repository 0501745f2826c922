// The 8-pixel row loops for 32-bit textures sampled with S/T/Q that
// compare depths.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_STQ_FORMS_Z(VX_STQ_ROWS, 32, 2)
VX_STQ_FORMS_Z(VX_STQ_ROWS, 32, 3)

}  // namespace console::gs::raster
