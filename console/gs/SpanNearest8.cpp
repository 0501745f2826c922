// The nearest-texel loops that step as the one-pixel loop does, 8 pixels at a time.
#include "console/gs/internal/NearestWide.h"

namespace console::gs::raster {

namespace {
template <int kFmt, int kZ>
SpanFn PickBlend(bool blend) {
  return blend ? &NearestSpan8<kFmt, kZ, true> : &NearestSpan8<kFmt, kZ, false>;
}
template <int kFmt>
SpanFn PickZ(int z, bool blend) {
  switch (z) {
    case 0: return PickBlend<kFmt, 0>(blend);
    case 1: return PickBlend<kFmt, 1>(blend);
    case 2: return PickBlend<kFmt, 2>(blend);
    default: return PickBlend<kFmt, 3>(blend);
  }
}
}  // namespace

SpanFn PickNearestSpan8(const DrawState& d) {
  const int z = !d.zte ? 0 : d.ztst == 0 ? -1 : d.ztst == 1 ? 1 : d.ztst;
  if (z < 0) return nullptr;
  const bool blend = BlendChanges(d);
  switch (FullFormat(d.tex.psm)) {
    case 32: return PickZ<32>(z, blend);
    case 24: return PickZ<24>(z, blend);
    case 16: return PickZ<16>(z, blend);
    default: return nullptr;
  }
}

}  // namespace console::gs::raster
