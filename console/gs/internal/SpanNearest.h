// The nearest-texel sample of level 0 on 4-pixel groups, stepping as the
// one-pixel loop does (floats pixel by pixel, not the fast loops' fixed
// point): for the spans of a texture with differing filters that the
// nearest filter takes wholly, and for nearest textures under fog or an
// alpha test NEVER folded away. It shares the bilinear loop's stages.
#pragma once
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template <int kFmt, int kZ, bool kBlend>
void NearestSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const TextureState& tex = d.tex;
  const bool tcc = tex.tcc;
  const int tfx = tex.tfx;
  const TexLevel& tl0 = tex.level[0];
  const Wrap4 wrapU(tex.wms, tl0.w, tl0.minu, tl0.maxu), wrapV(tex.wmt, tl0.h, tl0.minv, tl0.maxv);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const LevelZeroTexels<kFmt> texel(d, mem);
  WalkGroups4<kZ, kBlend>(d, y, mem, x0, x1, start, dx, [&](int live, const __m128* ph, __m128 u, __m128 v, __m128i& p01, __m128i& p23) __attribute__((always_inline)) {
    alignas(16) int32_t xa[4], ya[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xa), wrapU(Floor4(u)));
    _mm_store_si128(reinterpret_cast<__m128i*>(ya), wrapV(Floor4(v)));
    uint32_t t[4];
    for (int k = 0; k < 4; ++k) t[k] = (live >> k & 1) ? texel(xa[k], ya[k]) : 0;
    const __m128i tv = Make4(t[0], t[1], t[2], t[3]);
    const __m128i t01 = _mm_unpacklo_epi8(tv, zero), t23 = _mm_unpackhi_epi8(tv, zero);
    switch (tfx) {
      case 0: p01 = TextureFunction2<0>(p01, t01, alphaLanes, tcc), p23 = TextureFunction2<0>(p23, t23, alphaLanes, tcc); break;
      case 1: p01 = TextureFunction2<1>(p01, t01, alphaLanes, tcc), p23 = TextureFunction2<1>(p23, t23, alphaLanes, tcc); break;
      case 2: p01 = TextureFunction2<2>(p01, t01, alphaLanes, tcc), p23 = TextureFunction2<2>(p23, t23, alphaLanes, tcc); break;
      default: p01 = TextureFunction2<3>(p01, t01, alphaLanes, tcc), p23 = TextureFunction2<3>(p23, t23, alphaLanes, tcc); break;
    }
  });
}

// The nearest loop for a vector state's texture of 16, 24 or 32 bits
// (nullptr for others, and for depth test NEVER).
SpanFn PickNearestSpan4(const DrawState& d);

}  // namespace console::gs::raster
