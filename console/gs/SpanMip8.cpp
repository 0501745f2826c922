// The mipmapped 8-bit span loops 8 pixels at a time.
#include <algorithm>

#include "console/gs/internal/MipWide.h"

namespace console::gs::raster {

// The blending forms are in SpanMip8Blend.cpp.
VX_MIP8_FORMS(VX_EXTERN_MIP8, true)
VX_MIP8_FORMS(VX_MIP8, false)

void MipLaneTexels::Lanes(int live, __m128 q, __m128 u, __m128 v, __m128i& t01, __m128i& t23) {
  (*this)(live, q, u, v, t01, t23);
}

namespace {

// Each form's span loop and the rows drawer it is one row of, by the depth
// test's form and blending.
struct MipForm {
  SpanFn span;
  SpanRowsFn rows;
};
template <int kZ, bool kBlend>
constexpr MipForm kMipForm{&MipSpan8<kZ, kBlend>, &MipRows8<kZ, kBlend>};
constexpr MipForm kMipForms[4][2] = {{kMipForm<0, false>, kMipForm<0, true>},
                                     {kMipForm<1, false>, kMipForm<1, true>},
                                     {kMipForm<2, false>, kMipForm<2, true>},
                                     {kMipForm<3, false>, kMipForm<3, true>}};

}  // namespace

SpanFn PickMipSpan8(int z, bool blend) { return kMipForms[std::min(std::max(z, 0), 3)][blend].span; }

SpanRowsFn MipRows8Of(SpanFn span) {
  for (const auto& byBlend : kMipForms)
    for (const MipForm& form : byBlend)
      if (span != nullptr && span == form.span) return form.rows;
  return nullptr;
}

}  // namespace console::gs::raster
