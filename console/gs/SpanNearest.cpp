// The 4-pixel nearest-texel loops that step as the one-pixel loop does.
#include "console/gs/internal/SpanNearest.h"

namespace console::gs::raster {

namespace {
template <int kFmt, int kZ, bool kBlend>
struct Nearest4 {
  static constexpr SpanFn kSpan = &NearestSpan4<kFmt, kZ, kBlend>;
};
}  // namespace

SpanFn PickNearestSpan4(const DrawState& d) { return PickNearestLoop<Nearest4>(d); }

}  // namespace console::gs::raster
