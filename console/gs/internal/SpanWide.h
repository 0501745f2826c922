// The fast span loops 8 pixels at a time on AVX2, for hosts that have it
// (chosen at run time: the rest of the program assumes SSE2 only), for 32
// and 24-bit textures addressed by UV, whose texels AVX2 gathers. The same
// arithmetic as FastSpan4, lane by lane, so the same bits; instantiated in
// SpanWide32Uv.cpp and SpanWide24Uv.cpp, beside the two-row loops of
// SpanTile.h, which draw a primitive's rows through them.
#pragma once
#include <immintrin.h>

#include "console/gs/internal/Span.h"

// Everything below is compiled for AVX2 (clang and GCC spell it apart).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace console::gs::raster {

// Pixels 8m..8m+7 of a row lie at elements e + 0, 1, 4, 5, 8, 9, 12, 13
// (DrawState::fbPairs8 and zPairs8). Two loads of elements e..e+7 and
// e+6..e+13 blended give them in the lane order 0 1 4 5 2 3 6 7: lane k
// holds pixel kLanePixel[k].
inline constexpr int kWideSpanMin = 16;
inline constexpr int kLanePixel[8] = {0, 1, 4, 5, 2, 3, 6, 7};
inline __m256i LanePixels() { return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7); }

inline __m256i Load8(const uint8_t* p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 24));
  return _mm256_blend_epi32(a, b, 0xCC);
}
// Writes only the group's 8 elements (the other row's between them stay).
inline void Store8(uint8_t* p, __m256i v) {
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), hi);
  _mm_storeh_pd(reinterpret_cast<double*>(p + 32), _mm_castsi128_pd(lo));
  _mm_storeh_pd(reinterpret_cast<double*>(p + 48), _mm_castsi128_pd(hi));
}
inline __m256i Select8(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// Lane k of 8 texels from u0 = 8m + s on, stepping one texel a pixel, out of
// the loads of the texture's groups 8m (A) and 8m + 8 (B) in Load8's order:
// lane kUnitIndex[s][k] of B where kUnitFromB[s][k], else of A.
struct UnitShuffle {
  alignas(32) int32_t index[8][8];
  alignas(32) int32_t fromB[8][8];
};
inline constexpr UnitShuffle kUnitShuffle = [] {
  UnitShuffle t{};
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 8; ++k) {
      const int j = s + kLanePixel[k];  // texel j of A's group, the next group's from 8 on
      t.index[s][k] = kLanePixel[j & 7];  // the lane of pixel j & 7 (the order is its own inverse)
      t.fromB[s][k] = j >= 8 ? -1 : 0;
    }
  return t;
}();
inline __m256i BroadcastAlpha8(__m256i p) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xFF), 0xFF); }
inline __m256i MulShift7x(__m256i a, __m256i b) { return _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 7); }

// TextureFunction2 on four pixels (16-bit lanes r g b a, two pixels a half).
inline __m256i TextureFunction4(int tfx, __m256i f, __m256i t, __m256i alphaLanes, bool tcc) {
  const __m256i k255 = _mm256_set1_epi16(255);
  __m256i rgb, a;
  if (tfx == 0) {  // MODULATE
    rgb = _mm256_min_epi16(MulShift7x(f, t), k255);
    a = tcc ? rgb : f;
  } else if (tfx == 1) {  // DECAL
    rgb = t;
    a = tcc ? t : f;
  } else {  // HIGHLIGHT, HIGHLIGHT2
    __m256i fa = BroadcastAlpha8(f);
    rgb = _mm256_min_epi16(_mm256_add_epi16(MulShift7x(f, t), fa), k255);
    a = !tcc ? f : tfx == 2 ? _mm256_min_epi16(_mm256_add_epi16(t, f), k255) : t;
  }
  return Select8(alphaLanes, a, rgb);
}

inline __m256i Operand8(int which, __m256i cs, __m256i cd) {
  return which == 0 ? cs : which == 1 ? cd : _mm256_setzero_si256();
}

// BlendFour on eight fragments (p0 and p1 as TextureFunction4 takes them).
struct BlendEight {
  int ba, bb, bc, bd;
  bool pabe, colclamp, fb24, over;
  __m256i vfix;
  explicit BlendEight(const DrawState& d)
      : ba(d.ba), bb(d.bb), bc(d.bc), bd(d.bd), pabe(d.pabe), colclamp(d.colclamp), fb24(d.fbBits == 24),
        over(d.ba == 0 && d.bb == 1 && d.bc == 0 && d.bd == 1),
        vfix(_mm256_set1_epi16(static_cast<int16_t>(d.fix << 2))) {}
  __attribute__((always_inline)) void operator()(__m256i old, __m256i& p0, __m256i& p1) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    auto finish = [&](__m256i out, __m256i cs, __m256i as) {
      out = colclamp ? _mm256_min_epi16(_mm256_max_epi16(out, zero), _mm256_set1_epi16(255))
                     : _mm256_and_si256(out, _mm256_set1_epi16(255));
      out = Select8(alphaLanes, cs, out);  // alpha is not blended
      if (pabe) out = Select8(_mm256_cmpgt_epi16(as, _mm256_set1_epi16(127)), out, cs);
      return out;
    };
    if (over) {  // (Cs - Cd) * As + Cd
      auto one = [&](__m256i cs, __m256i cd) {
        const __m256i as = BroadcastAlpha8(cs);
        const __m256i diff = _mm256_slli_epi16(_mm256_sub_epi16(cs, cd), 7);
        return finish(_mm256_add_epi16(_mm256_mulhi_epi16(diff, _mm256_slli_epi16(as, 2)), cd), cs, as);
      };
      p0 = one(p0, _mm256_unpacklo_epi8(old, zero)), p1 = one(p1, _mm256_unpackhi_epi8(old, zero));
      return;
    }
    const __m256i dst =
        fb24 ? _mm256_or_si256(_mm256_and_si256(old, _mm256_set1_epi32(0xFFFFFF)), _mm256_set1_epi32(INT32_MIN)) : old;
    auto one = [&](__m256i cs, __m256i cd) {
      const __m256i as = BroadcastAlpha8(cs);
      const __m256i c = bc == 0 ? _mm256_slli_epi16(as, 2) : bc == 1 ? _mm256_slli_epi16(BroadcastAlpha8(cd), 2) : vfix;
      const __m256i diff = _mm256_slli_epi16(_mm256_sub_epi16(Operand8(ba, cs, cd), Operand8(bb, cs, cd)), 7);
      return finish(_mm256_add_epi16(_mm256_mulhi_epi16(diff, c), Operand8(bd, cs, cd)), cs, as);
    };
    p0 = one(p0, _mm256_unpacklo_epi8(dst, zero)), p1 = one(p1, _mm256_unpackhi_epi8(dst, zero));
  }
};

// FastSpan4's loop on groups of 8 pixels aligned in the row, lanes in the
// order Load8 gives, over a primitive's rows: what depends only on the draw
// state and the steps is set up once for all of them. Lanes outside the span
// or failing the depth test write back what they read. MODULATE (kModulate)
// is compiled in; the other texture functions are chosen group by group,
// which keeps the loops few.
template <int kTexBits, bool kStq, int kZ, bool kBlend, bool kModulate>
void FastRows8(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  static_assert((kTexBits == 32 || kTexBits == 24) && !kStq, "the 8-pixel loops read texels by UV gathers");
  uint8_t* mem = DrawMemory();
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool zwrite = !d.zmsk;
  const TextureState& tex = d.tex;
  const uint32_t* const zCol = d.zCol;
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t* const texRow = d.texRow;
  const uint32_t* const texCol = d.texCol;
  const uint32_t zMax = d.zMax;
  const bool repeat = tex.wms == 0 && tex.wmt == 0;
  const int umask = tex.level[0].w - 1, vmask = tex.level[0].h - 1;
  const uint32_t texMask = tex.level[0].surf.mask;
  const bool aem = tex.aem, tcc = tex.tcc;
  const int tfx = kModulate ? 0 : tex.tfx;
  const uint8_t ta0 = tex.ta0;

  const __m256i lanePixels = LanePixels();
  const SpanSteps& st = StepsFor(d, dx);
  auto step8 = [&](int i) { return _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(st.fixedStep[i]))); };
  const bool flat = (st.fixedStep[0] | st.fixedStep[1] | st.fixedStep[2] | st.fixedStep[3]) == 0;
  const __m256i sr = step8(0), sg = step8(1), sb = step8(2), sa = step8(3);
  const __m256i su = step8(4), sv = step8(5);
  // k * step for lane k's pixel, per attribute.
  auto laneSteps = [&](int i) {
    return _mm256_mullo_epi32(lanePixels, _mm256_set1_epi32(static_cast<int32_t>(st.fixedStep[i])));
  };
  const __m256i lr = laneSteps(0), lg = laneSteps(1), lb = laneSteps(2), la = laneSteps(3);
  const __m256i lu = laneSteps(4), lv = laneSteps(5);
  const __m256i vumask = _mm256_set1_epi32(umask), vvmask = _mm256_set1_epi32(vmask);
  // T that does not step along a span (sprites, rows of constant V) reads
  // one row of the texture's table for the whole span.
  const bool rowFixed = repeat && st.fixedStep[5] == 0;
  __m256i fixedRow = _mm256_setzero_si256();
  uint32_t fixedRowE = 0;
  // U stepping one texel a pixel along such a row (texels copied one to a
  // pixel): a group's texels lie in two of the texture's groups of 8, which
  // load as the frame's groups do and shuffle into place, in place of gathers.
  const bool unitU = rowFixed && d.texEights && st.fixedStep[4] == 0x10000 && umask >= 7;

  const __m256i zero = _mm256_setzero_si256();
  const __m256i allLanes = _mm256_set1_epi32(-1);
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i zKeepBits = _mm256_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0);
  const __m256i zCmpMask = _mm256_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1);
  const __m256i vkeep = _mm256_set1_epi32(static_cast<int32_t>(keep));
  const __m256i fbaBit = _mm256_set1_epi32(d.fba ? INT32_MIN : 0);
  const BlendEight blend(d);
  const bool plainStore = !kBlend && keep == 0;
  const int64_t dz = FixedDepthStep(dx.z);
  const __m256i dz8 = _mm256_set1_epi64x(8 * dz);
  // k * dz for the lanes of zA and zB below.
  const __m256i dzA = _mm256_setr_epi64x(0, 4 * dz, 2 * dz, 6 * dz), dzB = _mm256_setr_epi64x(dz, 5 * dz, 3 * dz, 7 * dz);

  // The row's attributes, set for each row below.
  __m256i vr = zero, vg = zero, vb = zero, va = zero, vu = zero, vv = zero;
  auto depth = [&](int64_t z) {
    const int64_t zi = z >> 16;
    const uint32_t v = zi <= 0 ? 0u : zi >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(zi);
    return std::min(v, zMax);
  };
  // Fragment colours clamped to 0..255, 16-bit lanes r g b a: p0 holds lanes
  // 0 1 | 4 5, p1 lanes 2 3 | 6 7.
  auto colours = [&](__m256i& p0, __m256i& p1) {
    __m256i rg = _mm256_packs_epi32(_mm256_srai_epi32(vr, 16), _mm256_srai_epi32(vg, 16));
    __m256i bal = _mm256_packs_epi32(_mm256_srai_epi32(vb, 16), _mm256_srai_epi32(va, 16));
    rg = _mm256_min_epi16(_mm256_max_epi16(rg, zero), _mm256_set1_epi16(255));
    bal = _mm256_min_epi16(_mm256_max_epi16(bal, zero), _mm256_set1_epi16(255));
    const __m256i rb = _mm256_unpacklo_epi16(rg, bal), ga = _mm256_unpackhi_epi16(rg, bal);
    p0 = _mm256_unpacklo_epi16(rb, ga), p1 = _mm256_unpackhi_epi16(rb, ga);
  };
  // 32 and 24-bit texels of wrapped coordinates (0..1023) by gathers.
  auto gather = [&](__m256i iu, __m256i iv) {
    const __m256i col = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texCol), iu, 4);
    const __m256i row = rowFixed ? fixedRow : _mm256_i32gather_epi32(reinterpret_cast<const int*>(texRow), iv, 4);
    const __m256i e = _mm256_and_si256(_mm256_add_epi32(row, col), _mm256_set1_epi32(static_cast<int32_t>(texMask)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), e, 4);
  };
  auto texels = [&](__m256i iu, __m256i iv) {
    if (repeat) return gather(_mm256_and_si256(iu, vumask), _mm256_and_si256(iv, vvmask));
    alignas(32) int32_t wu[8], wv[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(wu), iu);
    _mm256_store_si256(reinterpret_cast<__m256i*>(wv), iv);
    for (int k = 0; k < 8; ++k) wu[k] = tex.WrapU(0, wu[k]), wv[k] = tex.WrapV(0, wv[k]);
    return gather(_mm256_load_si256(reinterpret_cast<const __m256i*>(wu)),
                  _mm256_load_si256(reinterpret_cast<const __m256i*>(wv)));
  };
  // The texels of lanes u0 + kLanePixel[k] (unitU), each wrapped as the
  // gathers wrap it; gathered where a load would pass the end of memory.
  auto unitTexels = [&](__m256i iu, __m256i iv) {
    const uint32_t u0 = static_cast<uint32_t>(_mm256_cvtsi256_si32(iu)), group = u0 & ~7u, shift = u0 & 7;
    const uint32_t eA = (fixedRowE + texCol[group & static_cast<uint32_t>(umask)]) & texMask;
    const uint32_t eB = (fixedRowE + texCol[(group + 8) & static_cast<uint32_t>(umask)]) & texMask;
    if (eA > texMask - 13 || eB > texMask - 13) return texels(iu, iv);
    const __m256i ga = Load8(mem + 4 * eA);
    if (shift == 0) return ga;
    const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(kUnitShuffle.index[shift]));
    const __m256i fromB = _mm256_load_si256(reinterpret_cast<const __m256i*>(kUnitShuffle.fromB[shift]));
    return Select8(fromB, _mm256_permutevar8x32_epi32(Load8(mem + 4 * eB), index), _mm256_permutevar8x32_epi32(ga, index));
  };

  // A span goes in chunks of up to kChunk groups in two passes, as in
  // FastSpan4: depth and texel reads first, so that the gathers of a chunk's
  // groups are under way together, then fragments and the frame (in one
  // pass with unitU).
  constexpr int kChunk = 8;
  alignas(32) __m256i texelsOf[kChunk], liveOf[kChunk];
  int bitsOf[kChunk];
  auto span = [&](const SpanRow& row, auto flatTag) {
    constexpr bool kFlat = decltype(flatTag)::value;
    const int y = row.y, x0 = row.x0, x1 = row.x1;
    const Attrs& a = row.a;
    const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y)), zRow = d.zb.RowBase(static_cast<uint32_t>(y));
    const int xg0 = x0 & ~7;
    for (int x = xg0; x < x1; x += 8) {  // the span's lines, asked for at once
      if constexpr (kZ != 0) _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((zRow + zCol[x]) & zMask)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((fbRow + fbCol[x]) & fbMask)), _MM_HINT_T0);
    }
    const uint32_t i0 = static_cast<uint32_t>(xg0 - x0);
    // 16.16 values of lane k: start + (i0 + kLanePixel[k]) * step, wrapping as the scalar steps do.
    auto ramp = [&](float start, int i, __m256i lanes) {
      const uint32_t first = static_cast<uint32_t>(Fixed16(start)) + i0 * static_cast<uint32_t>(st.fixedStep[i]);
      return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)), lanes);
    };
    vr = ramp(a.r, 0, lr), vg = ramp(a.g, 1, lg), vb = ramp(a.b, 2, lb), va = ramp(a.a, 3, la);
    vu = ramp(a.s, 4, lu), vv = ramp(a.t, 5, lv);
    if (rowFixed) {
      fixedRowE = texRow[static_cast<uint32_t>(Fixed16(a.t) >> 16) & vmask];
      fixedRow = _mm256_set1_epi32(static_cast<int32_t>(fixedRowE));
    }
    const __m256i vx0 = _mm256_set1_epi32(x0 - 1), vx1 = _mm256_set1_epi32(x1);

    // Depth in 48.16 as 64-bit lanes when no lane needs clamping: zA holds
    // lanes 0 2 4 6 (pixels 0 4 2 6), zB lanes 1 3 5 7 (pixels 1 5 3 7).
    int64_t zLane = FixedDepth(a.z) + static_cast<int64_t>(static_cast<int32_t>(i0)) * dz;
    int64_t zLast = 0, zSpan = 0;
    const int groups = (x1 - xg0 + 7) / 8;
    const bool zLanes = kZ != 0 && !__builtin_mul_overflow(static_cast<int64_t>(groups) * 8 - 1, dz, &zSpan) &&
                        !__builtin_add_overflow(zLane, zSpan, &zLast) && zLane >= 0 && zLast >= 0 &&
                        (zLane >> 16) <= static_cast<int64_t>(zMax) && (zLast >> 16) <= static_cast<int64_t>(zMax);
    __m256i zA = zero, zB = zero;
    if (zLanes) {
      zA = _mm256_add_epi64(_mm256_set1_epi64x(zLane), dzA);  // no lane overflows: zLane..zLast are in range
      zB = _mm256_add_epi64(_mm256_set1_epi64x(zLane), dzB);
    }
    __m256i flat0 = zero, flat1 = zero;
    if constexpr (kFlat) colours(flat0, flat1);
    // The fragments of the group at xg, the texture function and the frame;
    // the colours step on past it.
    auto emit = [&](int bits, __m256i live, __m256i tv, int xg) {
      __m256i p0 = flat0, p1 = flat1;
      if constexpr (!kFlat) {
        if (bits != 0) colours(p0, p1);
        vr = _mm256_add_epi32(vr, sr), vg = _mm256_add_epi32(vg, sg);
        vb = _mm256_add_epi32(vb, sb), va = _mm256_add_epi32(va, sa);
      }
      if (bits == 0) return;
      p0 = TextureFunction4(tfx, p0, _mm256_unpacklo_epi8(tv, zero), alphaLanes, tcc);
      p1 = TextureFunction4(tfx, p1, _mm256_unpackhi_epi8(tv, zero), alphaLanes, tcc);
      uint8_t* fp = mem + 4 * ((fbRow + fbCol[xg]) & fbMask);
      if (plainStore && bits == 0xFF) {
        Store8(fp, _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit));
        return;
      }
      const __m256i old = Load8(fp);
      if constexpr (kBlend) blend(old, p0, p1);
      __m256i out = _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit);
      out = _mm256_or_si256(_mm256_and_si256(old, vkeep), _mm256_andnot_si256(vkeep, out));
      Store8(fp, Select8(live, out, old));
    };
    for (int xc = xg0; xc < x1; xc += 8 * kChunk) {
      const int xe = std::min(x1, xc + 8 * kChunk);
      int n = 0;
      // Pass 1: depth, texture coordinates, texels.
      for (int xg = xc; xg < xe; xg += 8, ++n) {
        const bool inner = xg >= x0 && xg + 8 <= x1;
        __m256i live = allLanes;
        if (!inner) {
          const __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(xg), lanePixels);
          live = _mm256_and_si256(_mm256_cmpgt_epi32(vx, vx0), _mm256_cmpgt_epi32(vx1, vx));
        }
        __m256i zv = zero, zOld = zero;
        uint8_t* zp = nullptr;
        if constexpr (kZ != 0) {
          if (zLanes) {
            zv = _mm256_blend_epi32(_mm256_srli_epi64(zA, 16), _mm256_slli_epi64(zB, 16), 0xAA);
            zA = _mm256_add_epi64(zA, dz8), zB = _mm256_add_epi64(zB, dz8);
          } else {
            zv = _mm256_setr_epi32(static_cast<int32_t>(depth(zLane)), static_cast<int32_t>(depth(zLane + dz)),
                                   static_cast<int32_t>(depth(zLane + 4 * dz)), static_cast<int32_t>(depth(zLane + 5 * dz)),
                                   static_cast<int32_t>(depth(zLane + 2 * dz)), static_cast<int32_t>(depth(zLane + 3 * dz)),
                                   static_cast<int32_t>(depth(zLane + 6 * dz)), static_cast<int32_t>(depth(zLane + 7 * dz)));
            zLane += 8 * dz;
          }
          zp = mem + 4 * ((zRow + zCol[xg]) & zMask);
          zOld = Load8(zp);
          if constexpr (kZ >= 2) {
            const __m256i old = _mm256_and_si256(zOld, zCmpMask);
            const __m256i geq = _mm256_cmpeq_epi32(_mm256_max_epu32(zv, old), zv);  // zv >= old
            const __m256i pass = kZ == 2 ? geq : _mm256_andnot_si256(_mm256_cmpeq_epi32(zv, old), geq);
            live = _mm256_and_si256(live, pass);
          }
        }
        const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        bitsOf[n] = bits, liveOf[n] = live;
        const __m256i iu = _mm256_srai_epi32(vu, 16), iv = _mm256_srai_epi32(vv, 16);
        vu = _mm256_add_epi32(vu, su), vv = _mm256_add_epi32(vv, sv);
        if (bits == 0) {
          if (unitU) emit(0, live, zero, xg);
          continue;
        }
        if constexpr (kZ != 0) {
          if (zwrite) Store8(zp, Select8(live, _mm256_or_si256(zv, _mm256_and_si256(zOld, zKeepBits)), zOld));
        }
        __m256i tv = unitU ? unitTexels(iu, iv) : texels(iu, iv);
        if constexpr (kTexBits == 24) {
          const __m256i low = _mm256_and_si256(tv, _mm256_set1_epi32(0xFFFFFF));
          __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(ta0) << 24));
          if (aem) alpha = _mm256_andnot_si256(_mm256_cmpeq_epi32(low, zero), alpha);
          tv = _mm256_or_si256(low, alpha);
        }
        // Texels that are loaded, not gathered, need no other reads under
        // way: the group is finished here.
        if (unitU) emit(bits, live, tv, xg);
        else texelsOf[n] = tv;
      }
      // Pass 2: fragments, the texture function, the frame.
      if (!unitU)
        for (int g = 0; g < n; ++g) emit(bitsOf[g], liveOf[g], texelsOf[g], xc + 8 * g);
    }
  };
  if (flat) {
    for (int i = 0; i < count; ++i) span(rows[i], std::true_type{});
  } else {
    for (int i = 0; i < count; ++i) span(rows[i], std::false_type{});
  }
}

// One span of FastRows8: short spans go faster 4 pixels at a time here
// (fewer lanes outside the span, less to set up); the two loops give the
// same bits.
template <int kTexBits, bool kStq, int kZ, bool kBlend, bool kModulate>
void FastSpan8(const DrawState& d, int y, int x0, int x1, const Attrs& a, const Attrs& dx) {
  if (x1 - x0 < kWideSpanMin) return reinterpret_cast<SpanFn>(d.narrowSpan)(d, y, x0, x1, a, dx);
  const SpanRow row{y, x0, x1, a};
  FastRows8<kTexBits, kStq, kZ, kBlend, kModulate>(d, &row, 1, dx);
}

}  // namespace console::gs::raster

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
