// The 8-pixel row loops for 24-bit textures sampled with S/T/Q that
// compare depths.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_STQ_FORMS_Z(VX_STQ_ROWS, 24, 2)
VX_STQ_FORMS_Z(VX_STQ_ROWS, 24, 3)

}  // namespace console::gs::raster
