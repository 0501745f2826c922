// The nearest-texel loop of SpanNearest.h 8 pixels at a time on AVX2
// (chosen at run time, as the other 8-pixel loops are), on the 8-lane walk
// of WalkWide.h, short spans too (they measured faster here than in the
// 4-pixel loop). Instantiated in SpanNearest8.cpp.
#pragma once
#include "console/gs/internal/SpanNearest.h"
#include "console/gs/internal/WalkWide.h"

#include "console/gs/internal/WideBegin.h"

namespace console::gs::raster {

// Expand16x4 on eight lanes.
struct Expand16x8 {
  const __m256i ta0, ta1, aem;
  Expand16x8(uint8_t t0, uint8_t t1, bool aemOn)
      : ta0(_mm256_set1_epi32(static_cast<int32_t>(uint32_t{t0} << 24))),
        ta1(_mm256_set1_epi32(static_cast<int32_t>(uint32_t{t1} << 24))),
        aem(_mm256_set1_epi32(aemOn ? -1 : 0)) {}
  __attribute__((always_inline)) __m256i operator()(__m256i v) const {
    const __m256i rgb = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x1F)), 3),
                                                        _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x3E0)), 6)),
                                        _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x7C00)), 9));
    const __m256i top = _mm256_cmpeq_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x8000)), _mm256_set1_epi32(0x8000));
    const __m256i black = _mm256_and_si256(aem, _mm256_cmpeq_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x7FFF)), _mm256_setzero_si256()));
    return _mm256_or_si256(rgb, Select8(top, ta1, _mm256_andnot_si256(black, ta0)));
  }
};

// The level-0 texels (RGBA8) of eight lanes' wrapped coordinates, read one
// by one (every lane: the tables keep each address inside local memory).
template <int kFmt>
struct NearestTexels8 {
  const uint8_t* const mem;
  const uint32_t* const texRow;
  const uint32_t* const texCol;
  const uint32_t texMask;
  const Expand16x8 expand;
  const uint8_t ta0;
  const bool aem;
  NearestTexels8(const DrawState& d, const uint8_t* m)
      : mem(m), texRow(d.texRow), texCol(d.texCol), texMask(d.tex.level[0].surf.mask),
        expand(d.tex.ta0, d.tex.ta1, d.tex.aem), ta0(d.tex.ta0), aem(d.tex.aem) {}
  __attribute__((always_inline)) __m256i operator()(__m256i iu, __m256i iv) const {
    alignas(32) int32_t xa[8], ya[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(xa), iu);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ya), iv);
    auto element = [&](int k) __attribute__((always_inline)) { return (texRow[ya[k] & 1023] + texCol[xa[k] & 1023]) & texMask; };
    // Through registers: a vector load of eight scalar stores would stall.
    auto raw = [&](int k) __attribute__((always_inline)) {
      if constexpr (kFmt == 16) {
        uint16_t v;
        std::memcpy(&v, mem + 2 * element(k), 2);
        return static_cast<int32_t>(v);
      } else {
        int32_t v;
        std::memcpy(&v, mem + 4 * element(k), 4);
        return v;
      }
    };
    const __m256i v = _mm256_setr_epi32(raw(0), raw(1), raw(2), raw(3), raw(4), raw(5), raw(6), raw(7));
    if constexpr (kFmt == 16) return expand(v);
    if constexpr (kFmt == 24) return Texa24x8(v, ta0, aem);
    return v;
  }
};

template <int kFmt, int kZ, bool kBlend>
void NearestSpan8(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const TextureState& tex = d.tex;
  const bool tcc = tex.tcc;
  const int tfx = tex.tfx;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  // S, T and Q that do not step: every pixel takes the first one's texel,
  // read once (as NearestSpan4 reads it).
  if (dx.s == 0.0f && dx.t == 0.0f && dx.q == 0.0f) {
    const __m256i t2 = _mm256_broadcastsi128_si256(FirstTexel2<kFmt>(d, mem, start));
    WalkGroups8<kZ, kBlend, false>(d, y, mem, x0, x1, start, dx, [&](int, const __m256*, __m256, __m256, __m256i& p0, __m256i& p1) __attribute__((always_inline)) {
      p0 = TextureFunction4(tfx, p0, t2, alphaLanes, tcc), p1 = TextureFunction4(tfx, p1, t2, alphaLanes, tcc);
    });
    return;
  }
  const TexLevel& tl0 = tex.level[0];
  const Wrap8 wrapU(tex.wms, tl0.w, tl0.minu, tl0.maxu), wrapV(tex.wmt, tl0.h, tl0.minv, tl0.maxv);
  const NearestTexels8<kFmt> texels(d, mem);
  WalkGroups8<kZ, kBlend>(d, y, mem, x0, x1, start, dx, [&](int, const __m256*, __m256 u, __m256 v, __m256i& p0, __m256i& p1) __attribute__((always_inline)) {
    // Floor8 is FloorToInt here: the coordinates are bounded and not NaN (TexelUv8).
    const __m256i tv = texels(wrapU(Floor8(u)), wrapV(Floor8(v)));
    p0 = TextureFunction4(tfx, p0, _mm256_unpacklo_epi8(tv, zero), alphaLanes, tcc);
    p1 = TextureFunction4(tfx, p1, _mm256_unpackhi_epi8(tv, zero), alphaLanes, tcc);
  });
}

// NearestSpan8's forms of a texture format, instantiated in a unit each: in
// one unit, the sanitizer build took over half a minute to compile them.
#define VX_NEAREST8_FORMS_OF(F, kFmt, kBlend) F(kFmt, 0, kBlend) F(kFmt, 1, kBlend) F(kFmt, 2, kBlend) F(kFmt, 3, kBlend)
#define VX_NEAREST8_FORMAT(F, kFmt) VX_NEAREST8_FORMS_OF(F, kFmt, false) VX_NEAREST8_FORMS_OF(F, kFmt, true)
#define VX_NEAREST8(kFmt, kZ, kBlend) \
  template void NearestSpan8<kFmt, kZ, kBlend>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
#define VX_EXTERN_NEAREST8(kFmt, kZ, kBlend) extern VX_NEAREST8(kFmt, kZ, kBlend)

}  // namespace console::gs::raster

#include "console/gs/internal/WideEnd.h"
