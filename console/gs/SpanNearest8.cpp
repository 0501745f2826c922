// The nearest-texel loops that step as the one-pixel loop does, 8 pixels at a
// time: the choice of loop, and the forms for 32-bit textures.
#include "console/gs/internal/NearestWide.h"

namespace console::gs::raster {

// The 24 and 16-bit textures' forms are in SpanNearest8T24.cpp and SpanNearest8T16.cpp.
VX_NEAREST8_FORMAT(VX_EXTERN_NEAREST8, 24)
VX_NEAREST8_FORMAT(VX_EXTERN_NEAREST8, 16)
VX_NEAREST8_FORMAT(VX_NEAREST8, 32)

namespace {
template <int kFmt, int kZ, bool kBlend>
struct Nearest8 {
  static constexpr SpanFn kSpan = &NearestSpan8<kFmt, kZ, kBlend>;
};
}  // namespace

SpanFn PickNearestSpan8(const DrawState& d) { return PickNearestLoop<Nearest8>(d); }

}  // namespace console::gs::raster
