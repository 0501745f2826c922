// The 8-pixel span loops for 24-bit textures addressed by UV.
#include "console/gs/internal/SpanTile.h"

namespace console::gs::raster {

VX_WIDE_FORMS(VX_EXTERN_TILE_ROWS, 24)
VX_WIDE_FORMS_UNTESTED(VX_FAST_ROWS, 24)
VX_WIDE_FORMS_TESTED(VX_EXTERN_FAST_ROWS, 24)
template SpanLoops PickWideZ<24, false>(int, bool, int);

}  // namespace console::gs::raster
