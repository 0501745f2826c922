// The nearest-texel loops that step as the one-pixel loop does, 8 pixels at a time.
#include "console/gs/internal/NearestWide.h"

namespace console::gs::raster {

// The blending forms are in SpanNearest8Blend.cpp.
VX_NEAREST8_FORMS(VX_EXTERN_NEAREST8, true)
VX_NEAREST8_FORMS(VX_NEAREST8, false)

namespace {
template <int kFmt, int kZ, bool kBlend>
struct Nearest8 {
  static constexpr SpanFn kSpan = &NearestSpan8<kFmt, kZ, kBlend>;
};
}  // namespace

SpanFn PickNearestSpan8(const DrawState& d) { return PickNearestLoop<Nearest8>(d); }

}  // namespace console::gs::raster
