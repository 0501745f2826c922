// The 8-pixel row loops for 24-bit textures addressed by UV that compare
// depths.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_WIDE_FORMS_TESTED(VX_FAST_ROWS, 24)

}  // namespace console::gs::raster
