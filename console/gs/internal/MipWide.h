// The mipmapped 8-bit span loop 8 pixels at a time on AVX2 (chosen at run
// time, as the other 8-pixel loops are), under MODULATE: the 8-lane walk of
// WalkWide.h, and nearest samples at one level on 8 lanes. Groups whose
// lanes take other choices sample through MipLaneTexels a half at a time.
// Instantiated in SpanMip8.cpp.
#pragma once
#include "console/gs/internal/WalkWide.h"

#include "console/gs/internal/WideBegin.h"

namespace console::gs::raster {

// MipSpan4<kZ, kBlend, 0> 8 pixels at a time, short spans too (they
// measured faster here than in the 4-pixel loop), over a primitive's rows:
// what depends only on the state is set up once for them all.
template <int kZ, bool kBlend>
void MipRows8(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  MipSetup& m = MipSetupFor(d);
  if (!m.vector) {
    for (int i = 0; i < count; ++i) MipSpan4<kZ, kBlend, 0>(d, rows[i].y, rows[i].x0, rows[i].x1, rows[i].a, dx);
    return;
  }
  uint8_t* mem = DrawMemory();
  const bool tcc = d.tex.tcc;
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const Layout& layout = *d.tex.level[0].surf.l;
  const __m128i shiftW = _mm_cvtsi32_si128(layout.shiftW), shiftH = _mm_cvtsi32_si128(layout.shiftH);
  const __m256i pageWm = _mm256_set1_epi32(layout.pageW - 1), pageHm = _mm256_set1_epi32(layout.pageH - 1);
  const __m256i perPage = _mm256_set1_epi32(static_cast<int32_t>(d.tex.level[0].surf.perPage));
  // The primitive's last window of texels (MipSetup::winTexels), at level winLv.
  const __m256i* const winTexels = reinterpret_cast<const __m256i*>(m.winTexels);
  TexelWindow window{_mm256_loadu_si256(winTexels), _mm256_loadu_si256(winTexels + 1), _mm256_set1_epi32(m.winX),
                     _mm256_set1_epi32(m.winY)};
  int winLv = m.winLv;
  for (const SpanRow* row = rows; row != rows + count; ++row) {
    const int y = row->y, x0 = row->x0, x1 = row->x1;
    const Attrs& start = row->a;
    MipLaneTexels texels(d, m, mem, start, dx);
    const bool clampU = texels.clampU, clampV = texels.clampV;
    // MipLaneTexels::SampleAt for a nearest level on the 8 lanes.
    auto nearest = [&](int lv, __m256 u, __m256 v) __attribute__((always_inline)) {
      const __m256 scale = _mm256_set1_ps(m.scale[lv]);
      // Floor8 is FloorToInt here: the coordinates are bounded and not NaN (TexelUv8).
      const __m256i x = Wrap8::Apply(clampU, Floor8(_mm256_mul_ps(u, scale)), _mm256_set1_epi32(m.ua[lv]), _mm256_set1_epi32(m.ub[lv]));
      const __m256i yv = Wrap8::Apply(clampV, Floor8(_mm256_mul_ps(v, scale)), _mm256_set1_epi32(m.va[lv]), _mm256_set1_epi32(m.vb[lv]));
      // Texel addresses: the level's base, plus its row of pages times its
      // row stride, plus the column of pages, and the place in the page.
      auto parts = [&](__m256i xs, __m256i ys) __attribute__((always_inline)) {
        return _mm256_add_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(m.base[lv]), _mm256_mullo_epi32(_mm256_srl_epi32(ys, shiftH), _mm256_set1_epi32(m.stride[lv]))),
            _mm256_mullo_epi32(_mm256_srl_epi32(xs, shiftW), perPage));
      };
      auto indices = [&](__m256i xs, __m256i ys) __attribute__((always_inline)) {
        return _mm256_or_si256(_mm256_sll_epi32(_mm256_and_si256(ys, pageHm), shiftW), _mm256_and_si256(xs, pageWm));
      };
      // Eight texels, lane by lane. Through registers: a vector load of eight
      // scalar stores would stall.
      auto read = [&](__m256i part, __m256i index) __attribute__((always_inline)) {
        alignas(32) uint32_t ps[8], is[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(ps), part);
        _mm256_store_si256(reinterpret_cast<__m256i*>(is), index);
        auto at = [&](int k) __attribute__((always_inline)) { return static_cast<int32_t>(texels.Texel(ps[k], is[k])); };
        return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
      };
      __m256i rel;
      if (lv != winLv || !InWindow(x, yv, window, rel)) {
        // A group in one texel row, within its window (a magnified texture),
        // reads that window; any other reads its own texels.
        const __m256i y0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(yv));
        const __m256i x0 = WindowStart(x);
        if (!InWindow(x, yv, x0, y0, rel)) return read(parts(x, yv), indices(x, yv));
        // Columns past the texture's edge are read too, through the masks, and
        // taken by no lane.
        const __m256i lo = _mm256_add_epi32(x0, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i hi = _mm256_add_epi32(lo, _mm256_set1_epi32(8));
        window = {read(parts(lo, y0), indices(lo, y0)), read(parts(hi, y0), indices(hi, y0)), x0, y0};
        winLv = lv;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m.winTexels), window.lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m.winTexels + 8), window.hi);
        m.winX = _mm256_cvtsi256_si32(x0), m.winY = _mm256_cvtsi256_si32(y0), m.winLv = lv;
      }
      return FromWindow(window, rel);
    };
    auto shade = [&](int live, const __m256* ph, __m256 u, __m256 v, __m256i& p0, __m256i& p1) __attribute__((always_inline)) {
      const __m256i zero = _mm256_setzero_si256();
      __m256i t0, t1;
      const MipChoice* c = texels.oneChoice ? &texels.spanChoice : nullptr;
      if (!c) {
        const __m256 absQ = _mm256_and_ps(ph[3], _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
        const __m256 in = _mm256_and_ps(_mm256_cmp_ps(absQ, _mm256_set1_ps(m.range.lo), _CMP_GE_OQ),
                                        _mm256_cmp_ps(absQ, _mm256_set1_ps(m.range.hi), _CMP_LE_OQ));
        if ((_mm256_movemask_ps(in) & live) == live) c = &m.rangeChoice;
      }
      if (c && !c->linear && !c->two) {
        const __m256i tv = nearest(c->lv, u, v);
        t0 = _mm256_unpacklo_epi8(tv, zero), t1 = _mm256_unpackhi_epi8(tv, zero);
      } else {  // each half's lanes (pixels 0 1 4 5, then 2 3 6 7) through the 4-lane sampler
        __m128i a01 = _mm_setzero_si128(), a23 = a01, b01 = a01, b23 = a01;
        if (live & 15) texels.Lanes(live & 15, _mm256_castps256_ps128(ph[3]), _mm256_castps256_ps128(u), _mm256_castps256_ps128(v), a01, a23);
        if (live >> 4)
          texels.Lanes(live >> 4, _mm256_extractf128_ps(ph[3], 1), _mm256_extractf128_ps(u, 1), _mm256_extractf128_ps(v, 1), b01, b23);
        t0 = _mm256_set_m128i(b01, a01), t1 = _mm256_set_m128i(b23, a23);
      }
      p0 = TextureFunction4(0, p0, t0, alphaLanes, tcc), p1 = TextureFunction4(0, p1, t1, alphaLanes, tcc);
    };
    if (texels.oneChoice && RampInSOnly<kZ>(d, start, dx, x1 - x0)) WalkSRamp8<kZ, kBlend>(d, y, mem, x0, x1, start, dx, shade);
    else WalkGroups8<kZ, kBlend>(d, y, mem, x0, x1, start, dx, shade);
  }
}

// One span of MipRows8.
template <int kZ, bool kBlend>
void MipSpan8(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  const SpanRow row{y, x0, x1, start};
  MipRows8<kZ, kBlend>(d, &row, 1, dx);
}

// MipSpan8's forms, instantiated in two units by blending: in one, the
// sanitizer build took over half a minute to compile them.
#define VX_MIP8_FORMS(F, kBlend) F(0, kBlend) F(1, kBlend) F(2, kBlend) F(3, kBlend)
#define VX_MIP8(kZ, kBlend)                                                                     \
  template void MipRows8<kZ, kBlend>(const DrawState&, const SpanRow*, int, const Attrs&); \
  template void MipSpan8<kZ, kBlend>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
#define VX_EXTERN_MIP8(kZ, kBlend) extern VX_MIP8(kZ, kBlend)

}  // namespace console::gs::raster

#include "console/gs/internal/WideEnd.h"
