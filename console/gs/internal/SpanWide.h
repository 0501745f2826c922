// The fast span loops 8 pixels at a time on AVX2, for hosts that have it
// (chosen at run time: the rest of the program assumes SSE2 only), for 32
// and 24-bit textures: addressed by UV, whose texels AVX2 gathers, or by
// S/T/Q, whose texels are read one by one. The same arithmetic as FastSpan4,
// lane by lane, so the same bits; instantiated in SpanWide32Uv.cpp,
// SpanWide24Uv.cpp (beside the two-row loops of SpanTile.h, which draw a
// primitive's rows through them) and SpanWide32Stq.cpp, SpanWide24Stq.cpp.
#pragma once
#include <immintrin.h>

#include <cstddef>

#include "console/gs/internal/Span.h"

#include "console/gs/internal/WideBegin.h"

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

// A window of texels: 16 of one texel row from column u on (texel j in lane
// j of lo, then of hi; u and v in every lane), from which groups of a
// magnified texture take their texels with two permutes.
struct TexelWindow {
  __m256i lo, hi, u, v;
};
// No window yet: a row no texel has.
inline TexelWindow NoWindow() {
  const __m256i zero = _mm256_setzero_si256();
  return {zero, zero, zero, _mm256_set1_epi32(-1)};
}
// Whether all 8 lanes (columns u, rows v) lie in the window from column u0
// of row v0 (both in every lane); rel: each lane's place in it.
inline bool InWindow(__m256i u, __m256i v, __m256i u0, __m256i v0, __m256i& rel) {
  rel = _mm256_sub_epi32(u, u0);
  const __m256i in =
      _mm256_and_si256(_mm256_cmpeq_epi32(v, v0), _mm256_cmpeq_epi32(_mm256_min_epu32(rel, _mm256_set1_epi32(15)), rel));
  return _mm256_movemask_ps(_mm256_castsi256_ps(in)) == 0xFF;
}
// The window a group's lanes would take: from the lower of its first and
// last lanes' columns (lane 7 holds the last pixel) rounded down to 8, in
// every lane.
inline __m256i WindowStart(__m256i u) {
  const __m256i first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(u));
  const __m256i last = _mm256_permutevar8x32_epi32(u, _mm256_set1_epi32(7));
  return _mm256_and_si256(_mm256_min_epi32(first, last), _mm256_set1_epi32(~7));
}
inline bool InWindow(__m256i u, __m256i v, const TexelWindow& w, __m256i& rel) { return InWindow(u, v, w.u, w.v, rel); }
// The texels at places rel of window w (the permutes take the low 3 bits of
// their indices).
inline __m256i FromWindow(const TexelWindow& w, __m256i rel) {
  return Select8(_mm256_cmpgt_epi32(rel, _mm256_set1_epi32(7)), _mm256_permutevar8x32_epi32(w.hi, rel),
                 _mm256_permutevar8x32_epi32(w.lo, rel));
}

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
// Fixed16 of an Attrs' eight floats (r g b a f s t q) at once: the same
// product, bounds (min and max take NaN to the upper bound, as Bound does)
// and truncation.
static_assert(offsetof(Attrs, q) == 7 * sizeof(float), "Attrs' floats lie in a row");
inline __m256i Fixed16x8(const Attrs& a) {
  __m256 v = _mm256_mul_ps(_mm256_loadu_ps(&a.r), _mm256_set1_ps(65536.0f));
  v = _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(2147483520.0f)), _mm256_set1_ps(-2147483648.0f));
  return _mm256_cvttps_epi32(v);
}
// TextureState::WrapU/WrapV on eight lanes (WrapTerms).
struct Wrap8 {
  bool clamp;
  __m256i a, b;
  Wrap8(int mode, int size, int lo, int hi) {
    const WrapTerms w = WrapTermsOf(mode, size, lo, hi);
    clamp = w.clamp, a = _mm256_set1_epi32(w.a), b = _mm256_set1_epi32(w.b);
  }
  __m256i operator()(__m256i x) const { return Apply(clamp, x, a, b); }
  // The wrap with a and b given (a mipmap level's).
  static __attribute__((always_inline)) __m256i Apply(bool clamp, __m256i x, __m256i a, __m256i b) {
    if (!clamp) return _mm256_and_si256(_mm256_or_si256(_mm256_and_si256(x, a), b), _mm256_set1_epi32(1023));
    return _mm256_max_epi32(a, _mm256_min_epi32(x, b));
  }
};
// FloorToInt on eight lanes: bounded (NaN to the upper bound), then rounded
// down, which inside the bounds is the truncation less one below it.
inline __m256i Floor8(__m256 v) {
  v = _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(1073741824.0f)), _mm256_set1_ps(-1073741824.0f));
  return _mm256_cvttps_epi32(_mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}
// ReciprocalQ4 on eight lanes: 1 / Q, and 0 where Q is 0.
inline __m256 ReciprocalQ8(__m256 q) {
  return _mm256_and_ps(_mm256_div_ps(_mm256_set1_ps(1.0f), q), _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_NEQ_UQ));
}
// Eight 24-bit texels with the alpha TEXA gives them: TA0, or 0 for a black
// texel under AEM.
inline __m256i Texa24x8(__m256i tv, uint8_t ta0, bool aem) {
  const __m256i low = _mm256_and_si256(tv, _mm256_set1_epi32(0xFFFFFF));
  __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(ta0) << 24));
  if (aem) alpha = _mm256_andnot_si256(_mm256_cmpeq_epi32(low, _mm256_setzero_si256()), alpha);
  return _mm256_or_si256(low, alpha);
}
inline __m256i BroadcastAlpha8(__m256i p) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xFF), 0xFF); }
inline __m256i MulShift7x(__m256i a, __m256i b) { return _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 7); }

// TextureFunction2 on four pixels (16-bit lanes r g b a, two pixels a half).
inline __m256i TextureFunction4(int tfx, __m256i f, __m256i t, __m256i alphaLanes, bool tcc) {
  const __m256i k255 = _mm256_set1_epi16(255);
  __m256i rgb, a;
  if (tfx == 0) {  // MODULATE
    rgb = _mm256_min_epi16(MulShift7x(f, t), k255);
    if (tcc) return rgb;  // alpha modulated as the colours are: no select
    a = f;
  } else if (tfx == 1) {  // DECAL
    if (tcc) return t;
    rgb = t;
    a = f;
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

// Where a loop's 8 lanes lie: a row's group of 8 pixels (RowGroups, lanes in
// Load8's order) or a 4 x 2 tile of rows 2n and 2n + 1 (PairTiles, in the
// paired layouts 8 elements in a row of memory). Lane k is pixel
// kOffset[k] of its group in row A, or in row B where kRowB[k].
struct RowGroups {
  static constexpr int kWidth = 8, kRows = 1;
  static constexpr int kOffset[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  static constexpr int kRowB[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  static __m256i Load(const uint8_t* p) { return Load8(p); }
  static void Store(uint8_t* p, __m256i v) { Store8(p, v); }
};
struct PairTiles {
  static constexpr int kWidth = 4, kRows = 2;
  static constexpr int kOffset[8] = {0, 1, 0, 1, 2, 3, 2, 3};
  static constexpr int kRowB[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  static __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

// What a run of groups (one row, or a pair of rows) starts from: set by the
// loop that owns the geometry, walked by EightLanes::Walk.
struct LaneRun {
  int x0 = 0, x1 = 0;             // groups from x0 (a multiple of the width) while x < x1
  int innerFrom = 0;              // a perspective row's group from here on has no pixel before its start
  __m256i lo, hi;                 // a lane at x is inside where lo < x < hi
  uint32_t fbRow = 0, zRow = 0;
  __m256i r, g, b, a, u, v;  // 16.16 values of the first group's lanes
  __m256i fixedRow;          // for rows of fixed T: each lane's row of the texture
  uint32_t rowE = 0;         // and row A's, for texels copied one to a pixel
  int64_t zBase[2] = {};     // depth in 48.16 at pixel 0 of the first group, rows A and B
  bool zLanes = false;       // no lane's depth needs clamping: 64-bit lanes zA (0 2 4 6) and zB (1 3 5 7)
  __m256i zA, zB;
  __m128 stq;  // S, T and Q of the next pixel of the span (lanes s t q), for perspective rows
  TexelWindow window;  // a perspective row's last window of texels (WindowTexels)
};

// FastSpan4's stages on 8 lanes, for the loops over a primitive's rows
// (FastRows8 one row at a time, TileRows8 two): what depends only on the
// draw state and the steps is set up once for all the rows. The lanes'
// values come from each row's own start, stepped as FastSpan4 steps them,
// so the same bits. Lanes outside the span or failing the depth test write
// back what they read. MODULATE (kModulate) is compiled in; the other
// texture functions are chosen group by group, which keeps the loops few.
// kStq: texels by S/T/Q, one row at a time.
template <class Geo, int kTexBits, int kZ, bool kBlend, bool kModulate, bool kStq = false>
struct EightLanes {
  static_assert(kTexBits == 32 || kTexBits == 24, "the 8-lane loops read 32 and 24-bit texels");
  static_assert(!kStq || Geo::kRows == 1, "perspective rows step pixel by pixel along one row");
  static constexpr int kWidth = Geo::kWidth;

  const DrawState& d;
  uint8_t* const mem = DrawMemory();
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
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
  const int tfxState = tex.tfx;  // MODULATE when kModulate: see Tfx
  const uint8_t ta0 = tex.ta0;
  const SpanSteps& st;
  const bool flat = (st.fixedStep[0] | st.fixedStep[1] | st.fixedStep[2] | st.fixedStep[3]) == 0;
  // T that does not step along a span (sprites, rows of constant V) reads
  // one row of the texture's table for the whole span.
  const bool rowFixed = repeat && st.fixedStep[5] == 0;
  // U stepping one texel a pixel along such a row (texels copied one to a
  // pixel): a group's texels lie in groups of the texture's 8 that load as
  // the frame's do, in place of gathers.
  const bool unitU = rowFixed && d.texEights && st.fixedStep[4] == 0x10000 && umask >= 7;
  const __m256i pixels = _mm256_setr_epi32(Geo::kOffset[0], Geo::kOffset[1], Geo::kOffset[2], Geo::kOffset[3],
                                           Geo::kOffset[4], Geo::kOffset[5], Geo::kOffset[6], Geo::kOffset[7]);
  // Steps of a group, and k * step for lane k's pixel, per attribute.
  const __m256i sr = GroupStep(0), sg = GroupStep(1), sb = GroupStep(2), sa = GroupStep(3), su = GroupStep(4), sv = GroupStep(5);
  const __m256i lr = LaneSteps(0), lg = LaneSteps(1), lb = LaneSteps(2), la = LaneSteps(3), lu = LaneSteps(4), lv = LaneSteps(5);
  // The steps in the order of Attrs (f and q do not step here).
  const __m256i attrSteps = _mm256_setr_epi32(st.fixedStep[0], st.fixedStep[1], st.fixedStep[2], st.fixedStep[3], 0,
                                              st.fixedStep[4], st.fixedStep[5], 0);
  const __m256i vumask = _mm256_set1_epi32(umask), vvmask = _mm256_set1_epi32(vmask);
  const __m256i zKeepBits = _mm256_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0);
  const __m256i zCmpMask = _mm256_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1);
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const __m256i vkeep = _mm256_set1_epi32(static_cast<int32_t>(keep));
  const __m256i fbaBit = _mm256_set1_epi32(d.fba ? INT32_MIN : 0);
  const BlendEight blend{d};
  const bool plainStore = !kBlend && keep == 0;
  const int64_t dz;
  const __m256i dzGroup = _mm256_set1_epi64x(kWidth * dz);
  // kOffset[k] * dz for the lanes of zA (k even) and zB (k odd).
  const __m256i dzLanesA = LaneDepths(0), dzLanesB = LaneDepths(1);

  const __m128 stqStep;
  const Wrap8 wrapU{tex.wms, tex.level[0].w, tex.level[0].minu, tex.level[0].maxu};
  const Wrap8 wrapV{tex.wmt, tex.level[0].h, tex.level[0].minv, tex.level[0].maxv};
  const __m256 tw = _mm256_set1_ps(static_cast<float>(tex.level[0].w)), th = _mm256_set1_ps(static_cast<float>(tex.level[0].h));

  EightLanes(const DrawState& state, const Attrs& dx)
      : d(state), st(StepsFor(state, dx)), dz(FixedDepthStep(dx.z)), stqStep(_mm_setr_ps(dx.s, dx.t, dx.q, 0.0f)) {}

  __m256i GroupStep(int i) const {
    return _mm256_set1_epi32(static_cast<int32_t>(uint32_t{kWidth} * static_cast<uint32_t>(st.fixedStep[i])));
  }
  __m256i LaneSteps(int i) const { return _mm256_mullo_epi32(pixels, _mm256_set1_epi32(st.fixedStep[i])); }
  __m256i LaneDepths(int odd) const {
    return _mm256_setr_epi64x(Geo::kOffset[odd] * dz, Geo::kOffset[2 + odd] * dz, Geo::kOffset[4 + odd] * dz,
                              Geo::kOffset[6 + odd] * dz);
  }

  // Lane values of the run's first group: attribute i's 16.16 start of each
  // lane's row (rowA, rowB) plus the lane's steps.
  __m256i Ramp(int32_t rowA, int32_t rowB, __m256i lanes) const {
    const __m256i first = Geo::kRows == 1 ? _mm256_set1_epi32(rowA)
                                          : _mm256_blend_epi32(_mm256_set1_epi32(rowA), _mm256_set1_epi32(rowB), 0xCC);
    return _mm256_add_epi32(first, lanes);
  }

  uint32_t Depth(int64_t z) const {
    const int64_t zi = z >> 16;
    const uint32_t v = zi <= 0 ? 0u : zi >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(zi);
    return std::min(v, zMax);
  }
  // The run's depth lanes from its rows' starts, 64-bit where no row's
  // depths need clamping over the run's groups: depth is linear and every
  // row steps the same, so the rows' first and last depths tell. Within
  // FixedDepth's and FixedDepthStep's bounds a run of up to 4096 pixels
  // cannot step past the int64 range (rows are at most 2048).
  void StartDepth(LaneRun& run) const {
    run.zA = run.zB = _mm256_setzero_si256();
    if constexpr (kZ == 0) return;
    const int pixels = (run.x1 - run.x0 + kWidth - 1) & -kWidth;  // whole groups from x0
    if (pixels > 4096) return;
    const int64_t reach = static_cast<int64_t>(pixels - 1) * dz;
    int64_t lo = run.zBase[0], hi = lo;
    if constexpr (Geo::kRows == 2) lo = std::min(lo, run.zBase[1]), hi = std::max(hi, run.zBase[1]);
    lo += std::min<int64_t>(reach, 0), hi += std::max<int64_t>(reach, 0);
    run.zLanes = lo >= 0 && (hi >> 16) <= static_cast<int64_t>(zMax);
    if (!run.zLanes) return;
    // Lane k: its row's start plus kOffset[k] * dz, built in registers (a
    // vector loaded from just-stored scalars would wait on the stores).
    auto rowOf = [&](int k) { return run.zBase[Geo::kRowB[k]]; };
    run.zA = _mm256_add_epi64(_mm256_setr_epi64x(rowOf(0), rowOf(2), rowOf(4), rowOf(6)), dzLanesA);
    run.zB = _mm256_add_epi64(_mm256_setr_epi64x(rowOf(1), rowOf(3), rowOf(5), rowOf(7)), dzLanesB);
  }
  __attribute__((always_inline)) static __m256i DepthOfLanes(__m256i zA, __m256i zB) {
    return _mm256_blend_epi32(_mm256_srli_epi64(zA, 16), _mm256_slli_epi64(zB, 16), 0xAA);
  }

  // Fragment colours clamped to 0..255, 16-bit lanes r g b a: p0 holds lanes
  // 0 1 | 4 5, p1 lanes 2 3 | 6 7. Each lane's integer parts (the upper
  // halves of its 16.16 values) side by side, r g and b a, then interleaved.
  __attribute__((always_inline)) static void Colours(const LaneRun& run, __m256i& p0, __m256i& p1) {
    const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
    __m256i rg = _mm256_blend_epi16(_mm256_srli_epi32(run.r, 16), run.g, 0xAA);
    __m256i ba = _mm256_blend_epi16(_mm256_srli_epi32(run.b, 16), run.a, 0xAA);
    rg = _mm256_min_epi16(_mm256_max_epi16(rg, zero), k255);
    ba = _mm256_min_epi16(_mm256_max_epi16(ba, zero), k255);
    p0 = _mm256_unpacklo_epi32(rg, ba), p1 = _mm256_unpackhi_epi32(rg, ba);
  }

  // 32 and 24-bit texels of wrapped coordinates (0..1023) by gathers.
  __attribute__((always_inline)) __m256i Gather(__m256i iu, __m256i iv, __m256i fixedRow) const {
    const __m256i col = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texCol), iu, 4);
    const __m256i row = rowFixed ? fixedRow : _mm256_i32gather_epi32(reinterpret_cast<const int*>(texRow), iv, 4);
    const __m256i e = _mm256_and_si256(_mm256_add_epi32(row, col), _mm256_set1_epi32(static_cast<int32_t>(texMask)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), e, 4);
  }
  __attribute__((always_inline)) __m256i Texels(__m256i iu, __m256i iv, __m256i fixedRow) const {
    if (repeat) return Gather(_mm256_and_si256(iu, vumask), _mm256_and_si256(iv, vvmask), fixedRow);
    alignas(32) int32_t wu[8], wv[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(wu), iu);
    _mm256_store_si256(reinterpret_cast<__m256i*>(wv), iv);
    for (int k = 0; k < 8; ++k) wu[k] = tex.WrapU(0, wu[k]), wv[k] = tex.WrapV(0, wv[k]);
    return Gather(_mm256_load_si256(reinterpret_cast<const __m256i*>(wu)),
                  _mm256_load_si256(reinterpret_cast<const __m256i*>(wv)), fixedRow);
  }
  // Texels copied one to a pixel, lane 0's U at `u` (texels wrap as the
  // gathers wrap them; gathered where a load would pass the end of memory).
  // A row's group: two of the texture's groups of 8, shuffled into place. A
  // tile (U a multiple of 4, its rows' texel rows paired as the frame's):
  // one load.
  __attribute__((always_inline)) __m256i UnitTexels(uint32_t u, const LaneRun& run) const {
    const uint32_t um = static_cast<uint32_t>(umask);
    if constexpr (kWidth == 8) {
      const uint32_t group = u & ~7u, shift = u & 7;
      const uint32_t eA = (run.rowE + texCol[group & um]) & texMask, eB = (run.rowE + texCol[(group + 8) & um]) & texMask;
      if (eA <= texMask - 13 && eB <= texMask - 13) {
        const __m256i ga = Load8(mem + 4 * eA);
        if (shift == 0) return ga;
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(kUnitShuffle.index[shift]));
        const __m256i fromB = _mm256_load_si256(reinterpret_cast<const __m256i*>(kUnitShuffle.fromB[shift]));
        return Select8(fromB, _mm256_permutevar8x32_epi32(Load8(mem + 4 * eB), index),
                       _mm256_permutevar8x32_epi32(ga, index));
      }
    } else {
      const uint32_t e = (run.rowE + texCol[u & um]) & texMask;
      if (e <= texMask - 7) return PairTiles::Load(mem + 4 * e);
    }
    const __m256i iu = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(u)), pixels);
    return Gather(_mm256_and_si256(iu, vumask), _mm256_setzero_si256(), run.fixedRow);
  }
  // The step of S, T and Q past pixel kP of an end group: the step where
  // the pixel's lane (of lanes03 | lanes47) is inside the span, else +0.
  template <int kP>
  __attribute__((always_inline)) __m128 StepPast(__m128 lanes03, __m128 lanes47) const {
    constexpr int k = kLanePixel[kP];
    const __m128 half = k < 4 ? lanes03 : lanes47;
    return _mm_and_ps(stqStep, _mm_shuffle_ps(half, half, (k & 3) * 0x55));
  }
  // A group of a perspective row (`inner`: no pixel before the span's
  // start, else `inside` its lanes inside): S, T and Q step pixel by pixel over
  // the span's pixels, as FastSpan4 steps them; with `read`, the group's
  // texels, read one by one: three gathers a group (two address tables and
  // the texels) measured slower than the 4-pixel loop, scalar reads faster.
  __attribute__((always_inline)) __m256i StqTexels(LaneRun& run, bool inner, __m256i inside, bool read) const {
    __m128 px[8];
    if (inner) {
      px[0] = run.stq;
      for (int p = 1; p < 8; ++p) px[p] = _mm_add_ps(px[p - 1], stqStep);
      run.stq = _mm_add_ps(px[7], stqStep);
    } else {
      // A group over the span's start steps over its pixels inside it only,
      // with no branch a pixel: a step of +0 past a pixel outside, which
      // leaves a value as it is but for the sign of a zero (no texel read
      // depends on it: 1 / Q is 0 for either zero Q, and S and T of either
      // sign floor to the same texel).
      // `inside`: the group's lanes inside the span (lane k pixel kLanePixel[k]).
      const __m128 lanes03 = _mm_castsi128_ps(_mm256_castsi256_si128(inside));
      const __m128 lanes47 = _mm_castsi128_ps(_mm256_extracti128_si256(inside, 1));
      px[0] = run.stq;
      px[1] = _mm_add_ps(px[0], StepPast<0>(lanes03, lanes47));
      px[2] = _mm_add_ps(px[1], StepPast<1>(lanes03, lanes47));
      px[3] = _mm_add_ps(px[2], StepPast<2>(lanes03, lanes47));
      px[4] = _mm_add_ps(px[3], StepPast<3>(lanes03, lanes47));
      px[5] = _mm_add_ps(px[4], StepPast<4>(lanes03, lanes47));
      px[6] = _mm_add_ps(px[5], StepPast<5>(lanes03, lanes47));
      px[7] = _mm_add_ps(px[6], StepPast<6>(lanes03, lanes47));
      run.stq = _mm_add_ps(px[7], StepPast<7>(lanes03, lanes47));
    }
    if (!read) return _mm256_setzero_si256();
    // Each half of a vector transposed as a 4 x 4 block: the low halves take
    // pixels 0 1 4 5, the high ones 2 3 6 7 (Load8's lane order).
    const __m256 y0 = _mm256_set_m128(px[2], px[0]), y1 = _mm256_set_m128(px[3], px[1]);
    const __m256 y2 = _mm256_set_m128(px[6], px[4]), y3 = _mm256_set_m128(px[7], px[5]);
    const __m256d st01 = _mm256_castps_pd(_mm256_unpacklo_ps(y0, y1)), st45 = _mm256_castps_pd(_mm256_unpacklo_ps(y2, y3));
    const __m256d q01 = _mm256_castps_pd(_mm256_unpackhi_ps(y0, y1)), q45 = _mm256_castps_pd(_mm256_unpackhi_ps(y2, y3));
    const __m256 s = _mm256_castpd_ps(_mm256_unpacklo_pd(st01, st45)), t = _mm256_castpd_ps(_mm256_unpackhi_pd(st01, st45));
    const __m256 q = _mm256_castpd_ps(_mm256_unpacklo_pd(q01, q45));
    const __m256 iq = ReciprocalQ8(q);
    const __m256i iu = Floor8(_mm256_mul_ps(_mm256_mul_ps(s, iq), tw));
    const __m256i iv = Floor8(_mm256_mul_ps(_mm256_mul_ps(t, iq), th));
    auto fetch = [&](uint32_t u, uint32_t v) {
      uint32_t tx;
      std::memcpy(&tx, mem + 4 * ((texRow[v] + texCol[u]) & texMask), 4);
      return tx;
    };
    const __m256i wu = repeat ? _mm256_and_si256(iu, vumask) : wrapU(iu);
    const __m256i wv = repeat ? _mm256_and_si256(iv, vvmask) : wrapV(iv);
    __m256i window;
    if (d.texEights && WindowTexels(run, wu, wv, window)) return window;
    // Wrapped into 0..1023: U and V of lanes 0..3, then of 4..7, 16 bits each.
    const __m256i c = _mm256_packs_epi32(wu, wv);
    const __m128i lo = _mm256_castsi256_si128(c), hi = _mm256_extracti128_si256(c, 1);
    const uint64_t u03 = static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), v03 = static_cast<uint64_t>(_mm_extract_epi64(lo, 1));
    const uint64_t u47 = static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), v47 = static_cast<uint64_t>(_mm_extract_epi64(hi, 1));
    auto at = [](uint64_t w, int k) { return static_cast<uint32_t>(static_cast<uint16_t>(w >> (16 * k))); };
    // Through registers: a vector load of eight scalar stores would stall.
    auto lane = [&](int k) __attribute__((always_inline)) {
      return static_cast<int32_t>(k < 4 ? fetch(at(u03, k), at(v03, k)) : fetch(at(u47, k - 4), at(v47, k - 4)));
    };
    return _mm256_setr_epi32(lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7));
  }
  // The texels of wrapped U and V lanes that all lie in one row of the
  // texture, within the 16 texels from the lower of the first and last
  // pixels' U rounded down to a group of 8 (a magnified texture: nearly every
  // group of the sample's perspective rows): two loads of the texture's
  // groups, as the frame's groups load (the layout of d.texEights), and a
  // shuffle. False for any other group, and where a load would pass the end
  // of memory.
  __attribute__((always_inline)) bool WindowTexels(LaneRun& run, __m256i wu, __m256i wv, __m256i& tv) const {
    __m256i rel;
    // A group in the row's last window takes its texels from there (the
    // texture lies apart from what the row writes); else its own window is
    // read.
    if (!InWindow(wu, wv, run.window, rel)) {
      const __m256i v0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(wv));
      const __m256i base = WindowStart(wu);
      if (!InWindow(wu, wv, base, v0, rel)) return false;
      const uint32_t u = static_cast<uint32_t>(_mm256_cvtsi256_si32(base));
      const uint32_t rowE = texRow[static_cast<uint32_t>(_mm256_cvtsi256_si32(wv))];
      const uint32_t eA = (rowE + texCol[u]) & texMask, eB = (rowE + texCol[(u + 8) & 1023]) & texMask;
      if (eA > texMask - 13 || eB > texMask - 13) return false;
      // Texel j of a group loads into lane kLanePixel[j]: kept with texel j
      // in lane j (the order is its own inverse).
      run.window = {_mm256_permutevar8x32_epi32(Load8(mem + 4 * eA), LanePixels()),
                    _mm256_permutevar8x32_epi32(Load8(mem + 4 * eB), LanePixels()), base, v0};
    }
    tv = FromWindow(run.window, rel);
    return true;
  }
  // A 24-bit texture's alpha from TEXA.
  __attribute__((always_inline)) __m256i TexelAlpha(__m256i tv) const {
    if constexpr (kTexBits != 24) return tv;
    return Texa24x8(tv, ta0, aem);
  }

  // The texture function and the frame for the group at x (`bits` of its
  // lanes live), fragments p0 and p1.
  // A compile-time 0 for kModulate, so that the other functions drop out.
  int Tfx() const { return kModulate ? 0 : tfxState; }

  __attribute__((always_inline)) void Shade(const LaneRun& run, int bits, __m256i live, __m256i p0, __m256i p1,
                                            __m256i tv, int x) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    p0 = TextureFunction4(Tfx(), p0, _mm256_unpacklo_epi8(tv, zero), alphaLanes, tcc);
    p1 = TextureFunction4(Tfx(), p1, _mm256_unpackhi_epi8(tv, zero), alphaLanes, tcc);
    uint8_t* fp = mem + 4 * ((run.fbRow + fbCol[x]) & fbMask);
    if (plainStore && bits == 0xFF) {
      Geo::Store(fp, _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit));
      return;
    }
    const __m256i old = Geo::Load(fp);
    if constexpr (kBlend) blend(old, p0, p1);
    __m256i out = _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit);
    out = _mm256_or_si256(_mm256_and_si256(old, vkeep), _mm256_andnot_si256(vkeep, out));
    Geo::Store(fp, Select8(live, out, old));
  }

  // The run's groups, in chunks of up to kChunk groups in two passes as in
  // FastSpan4: depth and texel reads first, so that the gathers of a chunk's
  // groups are under way together, then fragments and the frame. Texels
  // that are loaded, not gathered (kUnit), or read one by one (kStq), need
  // no other reads under way: each group is finished in one pass (for kStq
  // 3 % faster a frame than in two), for kUnit in a loop of its own.
  // Inlined into each loop, the run a local of the loop's own that the
  // stores into memory cannot alias: its values stay in registers. kFlat:
  // colours do not step along the rows (`flat`).
  template <bool kFlat, bool kUnit>
  __attribute__((always_inline)) void Walk(LaneRun& run) const {
    const __m256i zero = _mm256_setzero_si256();
    __m256i flat0 = zero, flat1 = zero;
    if constexpr (kFlat) Colours(run, flat0, flat1);
    // The fragments of a group with live lanes, the colours stepped on past it.
    auto emit = [&](int bits, __m256i live, __m256i tv, int x) {
      __m256i p0 = flat0, p1 = flat1;
      if constexpr (!kFlat) {
        if (bits != 0) Colours(run, p0, p1);
        run.r = _mm256_add_epi32(run.r, sr), run.g = _mm256_add_epi32(run.g, sg);
        run.b = _mm256_add_epi32(run.b, sb), run.a = _mm256_add_epi32(run.a, sa);
      }
      if (bits != 0) Shade(run, bits, live, p0, p1, tv, x);
    };
    // Depth that does not step (sprites, level surfaces) is the same vector
    // for every group.
    const bool zFixed = kZ != 0 && run.zLanes && dz == 0;
    const __m256i zFixedLanes = zFixed ? DepthOfLanes(run.zA, run.zB) : zero;
    // Lane 0's texel U, for copied texels: it steps exactly the group's width.
    uint32_t u = kUnit ? static_cast<uint32_t>(_mm256_cvtsi256_si32(run.u) >> 16) : 0;
    constexpr int kChunk = 8;
    alignas(32) __m256i texelsOf[kChunk], liveOf[kChunk];
    int bitsOf[kChunk];
    int pendingX = -1, pendingBits = 0;  // a perspective row's group read but not yet shaded
    __m256i pendingLive = zero, pendingTexels = zero;
    __m256i laneX = _mm256_add_epi32(_mm256_set1_epi32(run.x0), pixels);  // each lane's x in the group
    const __m256i groupWidth = _mm256_set1_epi32(kWidth);
    // A group's lanes inside the run (`inside`, by two compares of the
    // stepped lane x, where a branch on inner groups took two more
    // registers) and passing the depth test (`bits` of them), whose depth it
    // writes.
    auto front = [&](int x, __m256i& inside, int& bits) __attribute__((always_inline)) {
      __m256i live = _mm256_and_si256(_mm256_cmpgt_epi32(laneX, run.lo), _mm256_cmpgt_epi32(run.hi, laneX));
      laneX = _mm256_add_epi32(laneX, groupWidth);
      inside = live;
      if constexpr (kZ != 0) {
        __m256i zv;
        if (zFixed) {
          zv = zFixedLanes;
        } else if (run.zLanes) {
          zv = DepthOfLanes(run.zA, run.zB);
          run.zA = _mm256_add_epi64(run.zA, dzGroup), run.zB = _mm256_add_epi64(run.zB, dzGroup);
        } else {
          alignas(32) uint32_t lanes[8];
          for (int k = 0; k < 8; ++k) lanes[k] = Depth(run.zBase[Geo::kRowB[k]] + Geo::kOffset[k] * dz);
          zv = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
          run.zBase[0] += kWidth * dz, run.zBase[1] += kWidth * dz;
        }
        uint8_t* const zp = mem + 4 * ((run.zRow + zCol[x]) & zMask);
        const __m256i zOld = Geo::Load(zp);
        if constexpr (kZ >= 2) {
          const __m256i old = _mm256_and_si256(zOld, zCmpMask);
          const __m256i geq = _mm256_cmpeq_epi32(_mm256_max_epu32(zv, old), zv);  // zv >= old
          const __m256i pass = kZ == 2 ? geq : _mm256_andnot_si256(_mm256_cmpeq_epi32(zv, old), geq);
          live = _mm256_and_si256(live, pass);
        }
        bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        if (zwrite && bits != 0) Geo::Store(zp, Select8(live, _mm256_or_si256(zv, _mm256_and_si256(zOld, zKeepBits)), zOld));
        return live;
      }
      bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
      return live;
    };
    if constexpr (kUnit) {  // one pass, no chunks: the texels are loaded
      for (int x = run.x0; x < run.x1; x += kWidth, u += kWidth) {
        __m256i inside;
        int bits;
        const __m256i live = front(x, inside, bits);
        emit(bits, live, bits != 0 ? TexelAlpha(UnitTexels(u, run)) : zero, x);
      }
      return;
    }
    for (int xc = run.x0; xc < run.x1; xc += kWidth * kChunk) {
      const int xe = std::min(run.x1, xc + kWidth * kChunk);
      int n = 0;
      for (int x = xc; x < xe; x += kWidth, ++n) {
        __m256i inside;
        int bits;
        const __m256i live = front(x, inside, bits);
        __m256i iu = zero, iv = zero;
        if constexpr (!kStq) {
          iu = _mm256_srai_epi32(run.u, 16), iv = _mm256_srai_epi32(run.v, 16);
          run.u = _mm256_add_epi32(run.u, su), run.v = _mm256_add_epi32(run.v, sv);
        }
        bitsOf[n] = bits;
        if constexpr (kStq) {
          // The group's texels are read before the group before it is
          // shaded: each group's chain from S, T and Q to its texels is long,
          // and so it runs beside the last group's shading and stores.
          // A group with no pixel before the span's start steps as an
          // inner one: its pixels past the end take values no lane uses
          // (the row's last group; the window they may miss is only a
          // cheaper way to the same texels).
          const __m256i tv = StqTexels(run, x >= run.innerFrom, inside, bits != 0);
          if (pendingX >= 0) emit(pendingBits, pendingLive, pendingTexels, pendingX);
          pendingX = x, pendingBits = bits, pendingLive = live, pendingTexels = bits != 0 ? TexelAlpha(tv) : zero;
          continue;
        }
        if (bits == 0) continue;
        liveOf[n] = live;
        texelsOf[n] = TexelAlpha(Texels(iu, iv, run.fixedRow));
      }
      if constexpr (!kStq)
        for (int g = 0; g < n; ++g) emit(bitsOf[g], liveOf[g], texelsOf[g], xc + kWidth * g);
    }
    if (pendingX >= 0) emit(pendingBits, pendingLive, pendingTexels, pendingX);
  }
};

// FastSpan4's loop on groups of 8 pixels aligned in the row, over a
// primitive's rows.
template <int kTexBits, bool kStq, int kZ, bool kBlend, bool kModulate>
void FastRows8(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  const EightLanes<RowGroups, kTexBits, kZ, kBlend, kModulate, kStq> L(d, dx);
  // A perspective row's window of texels, handed on to the next row (the
  // texture lies apart from what the rows write).
  TexelWindow window = NoWindow();
  auto span = [&](const SpanRow& row, auto flatTag) {
    const int x0 = row.x0, x1 = row.x1, xg0 = x0 & ~7;
    LaneRun run;
    run.fbRow = d.FbRow(row.y), run.zRow = d.ZRow(row.y);
    // The span's lines, asked for at once; not for perspective rows, which
    // measured faster without (their groups' long chains leave the lines
    // time to arrive).
    if constexpr (!kStq) for (int x = xg0; x < x1; x += 8) {
      if constexpr (kZ != 0) _mm_prefetch(reinterpret_cast<const char*>(L.mem + 4 * ((run.zRow + L.zCol[x]) & L.zMask)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(L.mem + 4 * ((run.fbRow + L.fbCol[x]) & L.fbMask)), _MM_HINT_T0);
    }
    run.x0 = xg0, run.x1 = x1, run.innerFrom = x0;
    run.lo = _mm256_set1_epi32(x0 - 1), run.hi = _mm256_set1_epi32(x1);
    const uint32_t i0 = static_cast<uint32_t>(xg0 - x0);
    // 16.16 values of lane k: start + (i0 + kOffset[k]) * step, wrapping as
    // the scalar steps do; the row's starts converted in one vector.
    const __m256i first = _mm256_add_epi32(Fixed16x8(row.a), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(i0)), L.attrSteps));
    auto ramp = [&](int at, __m256i lanes) {
      return _mm256_add_epi32(_mm256_permutevar8x32_epi32(first, _mm256_set1_epi32(at)), lanes);
    };
    // The colours' starts broadcast from the low half, in-lane.
    const __m256i low = _mm256_permute2x128_si256(first, first, 0x00);
    run.r = _mm256_add_epi32(_mm256_shuffle_epi32(low, 0x00), L.lr), run.g = _mm256_add_epi32(_mm256_shuffle_epi32(low, 0x55), L.lg);
    run.b = _mm256_add_epi32(_mm256_shuffle_epi32(low, 0xAA), L.lb), run.a = _mm256_add_epi32(_mm256_shuffle_epi32(low, 0xFF), L.la);
    if constexpr (kStq) {  // S, T and Q step in float: no UV lanes, no fixed texel row
      run.stq = _mm_setr_ps(row.a.s, row.a.t, row.a.q, 0.0f);
      run.window = window;
    } else {
      run.u = ramp(5, L.lu), run.v = ramp(6, L.lv);
      if (L.rowFixed) run.rowE = L.texRow[static_cast<uint32_t>(Fixed16(row.a.t) >> 16) & L.vmask];
      run.fixedRow = _mm256_set1_epi32(static_cast<int32_t>(run.rowE));
    }
    run.zBase[0] = run.zBase[1] = FixedDepth(row.a.z) + static_cast<int64_t>(static_cast<int32_t>(i0)) * L.dz;
    L.StartDepth(run);
    if (!kStq && L.unitU) L.template Walk<decltype(flatTag)::value, !kStq>(run);
    else L.template Walk<decltype(flatTag)::value, false>(run);
    if constexpr (kStq) window = run.window;
  };
  if (L.flat) {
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

#include "console/gs/internal/WideEnd.h"
