// The nearest-texel sample of level 0 on 4-pixel groups, stepping as the
// one-pixel loop does (floats pixel by pixel, not the fast loops' fixed
// point): for the spans of a texture with differing filters that the
// nearest filter takes wholly.
#pragma once
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template <int kFmt, int kZ, bool kBlend>
void NearestSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y));
  const uint32_t fbMask = d.fb.mask;
  const uint32_t* const fbCol = d.fbCol;
  const TextureState& tex = d.tex;
  const bool tcc = tex.tcc;
  const int tfx = tex.tfx;
  const TexLevel& tl0 = tex.level[0];
  const Wrap4 wrapU(tex.wms, tl0.w, tl0.minu, tl0.maxu), wrapV(tex.wmt, tl0.h, tl0.minv, tl0.maxv);
  const __m128 tw = _mm_set1_ps(static_cast<float>(tl0.w)), th = _mm_set1_ps(static_cast<float>(tl0.h));
  const bool fst = d.fst;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const BlendFour blend(d);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i vkeep = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i fbaBit = _mm_set1_epi32(d.fba ? INT32_MIN : 0);
  const __m128 texelHi = _mm_set1_ps(1073741824.0f), texelLo = _mm_set1_ps(-1073741824.0f);
  const LevelZeroTexels<kFmt> texel(d, mem);
  const GroupColours colours(start, dx);
  GroupSteps4<kZ> steps(d, y, mem, start, dx);
  for (int xg = x0 & ~3; xg < x1; xg += 4) {
    __m128 px[4], ph[4];  // r, g, b, a and f, s, t, q of the four pixels
    const int live = steps.Next(xg, x0, x1, px, ph);
    if (live == 0) continue;
    __m128i p01, p23;
    colours.Get(px, p01, p23);
    __m128 u = ph[1], v = ph[2];
    if (!fst) {
      const __m128 iq = ReciprocalQ4(ph[3]);
      u = _mm_mul_ps(_mm_mul_ps(u, iq), tw);
      v = _mm_mul_ps(_mm_mul_ps(v, iq), th);
    }
    // FloorToInt on the four lanes, then the wrap.
    const __m128 bu = _mm_max_ps(_mm_min_ps(u, texelHi), texelLo), bv = _mm_max_ps(_mm_min_ps(v, texelHi), texelLo);
    __m128i iu = _mm_cvttps_epi32(bu), iv = _mm_cvttps_epi32(bv);
    iu = _mm_add_epi32(iu, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(iu), bu)));
    iv = _mm_add_epi32(iv, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(iv), bv)));
    alignas(16) int32_t xa[4], ya[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xa), wrapU(iu));
    _mm_store_si128(reinterpret_cast<__m128i*>(ya), wrapV(iv));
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
    uint8_t* const fp = mem + 4 * ((fbRow + fbCol[xg & 2047]) & fbMask);
    const __m128i oldv = Load4(fp);
    if constexpr (kBlend) blend(oldv, p01, p23);
    __m128i out = _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit);
    out = _mm_or_si128(_mm_and_si128(oldv, vkeep), _mm_andnot_si128(vkeep, out));
    const __m128i liveLanes = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(live), _mm_set_epi32(8, 4, 2, 1)), _mm_set_epi32(8, 4, 2, 1));
    Store4(fp, Select(liveLanes, out, oldv));
  }
}

// The nearest loop for a vector state's texture of 16, 24 or 32 bits
// (nullptr for others, and for depth test NEVER).
SpanFn PickNearestSpan4(const DrawState& d);

}  // namespace console::gs::raster
