// The mipmapped 8-bit span loops 8 pixels at a time.
#include "console/gs/internal/MipWide.h"

namespace console::gs::raster {

// The blending forms are in SpanMip8Blend.cpp.
VX_MIP8_FORMS(VX_EXTERN_MIP8, true)
VX_MIP8_FORMS(VX_MIP8, false)

void MipLaneTexels::Lanes(int live, __m128 q, __m128 u, __m128 v, __m128i& t01, __m128i& t23) {
  (*this)(live, q, u, v, t01, t23);
}

SpanFn PickMipSpan8(int z, bool blend) {
  switch (z) {
    case 0: return blend ? &MipSpan8<0, true> : &MipSpan8<0, false>;
    case 1: return blend ? &MipSpan8<1, true> : &MipSpan8<1, false>;
    case 2: return blend ? &MipSpan8<2, true> : &MipSpan8<2, false>;
    default: return blend ? &MipSpan8<3, true> : &MipSpan8<3, false>;
  }
}

SpanRowsFn MipRows8Of(SpanFn span) {
  if (span == nullptr) return nullptr;
  for (int z = 0; z < 4; ++z)
    for (bool blend : {false, true}) {
      if (span != PickMipSpan8(z, blend)) continue;
      switch (z) {
        case 0: return blend ? &MipRows8<0, true> : &MipRows8<0, false>;
        case 1: return blend ? &MipRows8<1, true> : &MipRows8<1, false>;
        case 2: return blend ? &MipRows8<2, true> : &MipRows8<2, false>;
        default: return blend ? &MipRows8<3, true> : &MipRows8<3, false>;
      }
    }
  return nullptr;
}

}  // namespace console::gs::raster
