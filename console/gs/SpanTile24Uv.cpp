// The two-row loops for 24-bit textures addressed by UV.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_WIDE_FORMS(VX_EXTERN_FAST_ROWS, 24)
VX_WIDE_FORMS(VX_TILE_ROWS, 24)

}  // namespace console::gs::raster
