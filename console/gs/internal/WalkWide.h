// The walk of the 4-pixel loops that step as the one-pixel loop does
// (WalkGroups4, WalkSRamp) on groups of 8 pixels on AVX2, lanes in Load8's
// order: the same adds pixel by pixel, so the same floats and depths; the
// depth test, colours, texel coordinates, fog, blending and the frame on 8
// lanes. For the mipmapped and nearest 8-pixel loops (MipWide.h,
// NearestWide.h).
#pragma once
#include "console/gs/internal/Pixel.h"
#include "console/gs/internal/SpanWide.h"

#include "console/gs/internal/WideBegin.h"

namespace console::gs::raster {

// Bit k of a group's pixels in lane order (lane k holds pixel kLanePixel[k]).
inline __m256i LaneMask8(int pixelBits) {
  const __m256i bits = _mm256_setr_epi32(1, 2, 16, 32, 4, 8, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(pixelBits), bits), bits);
}

// ToColor on eight lanes: NaN and negatives 0, 255 and above 255.
inline __m256i ToColor8(__m256 c) {
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// Eight 32-bit lanes (lane order) as 16-bit lanes, each in the four lanes of
// its pixel: w0 pixels 0 1 | 2 3, w1 pixels 4 5 | 6 7 (the fragments' layout).
inline void Spread8(__m256i w, __m256i& w0, __m256i& w1) {
  __m256i p = _mm256_packs_epi32(w, w);
  p = _mm256_unpacklo_epi16(p, p);
  w0 = _mm256_unpacklo_epi32(p, p), w1 = _mm256_unpackhi_epi32(p, p);
}

// GroupSteps4 on groups of 8 pixels: the same adds pixel by pixel, the same
// depths, and the depth test and write on the 8 lanes. Next gives the live
// lanes as bits in lane order, the pixels' r g b a in pairs two apart (cp:
// pixels 0 | 2, 1 | 3, 4 | 6, 5 | 7 in a vector's halves) and the group's f,
// s, t, q (lane order) in ph.
//
// Whole groups step in lanes, each lane a pixel's own chain of the same adds
// (a lane holding pixel k holds pixel k + 1 after one add): r g b a and
// f s t q as pairs two apart, which are also the halves the transposes
// take, and depth at pixels 0 1 4 5 of the group. A group with pixels
// before the span's start steps pixel by pixel (StepPixels), from and into
// the scalar values; past the span's end nothing is read.
template <int kZ>
struct GroupSteps8 : Steps4Base {
  const __m256i zKeep, zCmp;
  const __m256 hiLanes[4];
  const __m256 dxLo2, dxHi2;
  const __m256d dz4;
  bool inLanes = false;
  __m256 loPairs = _mm256_setzero_ps(), hiPairs = loPairs;  // pixels k | k + 2, k the next group's first
  __m256d zLanes = _mm256_setzero_pd();                     // depth of pixels k, k + 1, k + 4, k + 5
  GroupSteps8(const DrawState& d, int y, uint8_t* m, const Attrs& start, const Attrs& dx)
      : Steps4Base(d, y, m, start, dx),
        zKeep(_mm256_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0)),
        zCmp(_mm256_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1)),
        hiLanes{_mm256_set1_ps(start.f), _mm256_set1_ps(start.s), _mm256_set1_ps(start.t), _mm256_set1_ps(start.q)},
        dxLo2(_mm256_set_m128(dxLo, dxLo)),
        dxHi2(_mm256_set_m128(dxHi, dxHi)),
        dz4(_mm256_set1_pd(dx.z)) {}

  // ToDepth and zMax on the interpolated depths of lanes 0..3 (a) and 4..7
  // (b): bounded, with NaN to 0 (the max takes its second operand), then
  // moved down by 2^31 to convert as a signed integer, exactly.
  __attribute__((always_inline)) __m256i Depths8(__m256d a, __m256d b) const {
    auto convert = [](__m256d z) __attribute__((always_inline)) {
      const __m256d bounded = _mm256_min_pd(_mm256_max_pd(z, _mm256_setzero_pd()), _mm256_set1_pd(4294967295.0));
      const __m256d whole = _mm256_round_pd(bounded, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
      return _mm256_cvttpd_epi32(_mm256_sub_pd(whole, _mm256_set1_pd(2147483648.0)));
    };
    const __m256i depth = _mm256_xor_si256(_mm256_set_m128i(convert(b), convert(a)), _mm256_set1_epi32(INT32_MIN));
    return _mm256_min_epu32(depth, _mm256_set1_epi32(static_cast<int32_t>(zMax)));
  }

  // From the scalar values into lanes: pixels k + 1 .. k + 5 stepped in turn.
  __attribute__((always_inline)) void EnterLanes() {
    loPairs = _mm256_set_m128(_mm_add_ps(_mm_add_ps(lo, dxLo), dxLo), lo);
    hiPairs = _mm256_set_m128(_mm_add_ps(_mm_add_ps(hi, dxHi), dxHi), hi);
    if constexpr (kZ != 0) {
      const double z1 = z + dz, z2 = z1 + dz, z3 = z2 + dz, z4 = z3 + dz, z5 = z4 + dz;
      zLanes = _mm256_setr_pd(z, z1, z4, z5);
    }
    inLanes = true;
  }
  __attribute__((always_inline)) void LeaveLanes() {
    lo = _mm256_castps256_ps128(loPairs), hi = _mm256_castps256_ps128(hiPairs);
    if constexpr (kZ != 0) z = _mm256_cvtsd_f64(zLanes);
    inLanes = false;
  }
  // A whole group's 8 steps in lanes; the pairs of pixels 0, 1, 4 and 5 and
  // the depths of pixels 0 1 4 5 (za) and 2 3 6 7 (zb).
  __attribute__((always_inline)) void StepLanes(__m256 cp[4], __m256 hp[4], __m256d& za, __m256d& zb) {
    __m256 l = loPairs, h = hiPairs;
    __m256d zl = zLanes;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      if (k == 0 || k == 1 || k == 4 || k == 5) cp[k / 4 * 2 + k % 2] = l, hp[k / 4 * 2 + k % 2] = h;
      if (k == 0) za = zl;
      if (k == 2) zb = zl;
      l = _mm256_add_ps(l, dxLo2), h = _mm256_add_ps(h, dxHi2);
      if constexpr (kZ != 0) zl = _mm256_add_pd(zl, dz4);
    }
    loPairs = l, hiPairs = h, zLanes = zl;
  }

  __attribute__((always_inline)) int Next(int xg, int x0, int x1, __m256 cp[4], __m256 ph[4]) {
    __m256 hp[4];
    __m256d za = _mm256_setzero_pd(), zb = za;
    int in = 0xFF;
    if (xg >= x0) {  // no pixel before the span: lanes (those past its end step too, unread)
      if (!inLanes) EnterLanes();
      StepLanes(cp, hp, za, zb);
      if (xg + 8 > x1) in = (1 << (x1 - xg)) - 1;
    } else {
      if (inLanes) LeaveLanes();
      double zd[8];
      __m128 px[8], hx[8];
      in = StepPixels<8, kZ != 0>(xg, x0, x1, px, hx, zd);
      for (int j = 0; j < 2; ++j) {
        cp[2 * j] = _mm256_set_m128(px[4 * j + 2], px[4 * j]), cp[2 * j + 1] = _mm256_set_m128(px[4 * j + 3], px[4 * j + 1]);
        hp[2 * j] = _mm256_set_m128(hx[4 * j + 2], hx[4 * j]), hp[2 * j + 1] = _mm256_set_m128(hx[4 * j + 3], hx[4 * j + 1]);
      }
      if constexpr (kZ != 0) za = _mm256_setr_pd(zd[0], zd[1], zd[4], zd[5]), zb = _mm256_setr_pd(zd[2], zd[3], zd[6], zd[7]);
    }
    __m256i liveLanes = LaneMask8(in);
    if (kZ >= 2 || (kZ == 1 && zwrite)) {  // ALWAYS without writes leaves depth alone
      uint8_t* const zp = mem + 4 * ((zRow + zCol[xg & 2047]) & zMask);
      const __m256i zv = flatDepth ? _mm256_set1_epi32(static_cast<int32_t>(z0)) : Depths8(za, zb);
      const __m256i zOld = Load8(zp);
      if constexpr (kZ >= 2) {  // GEQUAL fails below the old depth, GREATER at or below
        const __m256i old = _mm256_and_si256(zOld, zCmp);
        const __m256i geq = _mm256_cmpeq_epi32(_mm256_max_epu32(zv, old), zv);
        const __m256i pass = kZ == 2 ? geq : _mm256_andnot_si256(_mm256_cmpeq_epi32(zv, old), geq);
        liveLanes = _mm256_and_si256(liveLanes, pass);
      }
      if (zwrite && !_mm256_testz_si256(liveLanes, liveLanes))
        Store8(zp, Select8(liveLanes, _mm256_or_si256(_mm256_and_si256(zv, zCmp), _mm256_and_si256(zOld, zKeep)), zOld));
    }
    const int live = _mm256_movemask_ps(_mm256_castsi256_ps(liveLanes));
    if (live == 0) return 0;
    if (flatHi) {
      ph[0] = hiLanes[0], ph[1] = hiLanes[1], ph[2] = hiLanes[2], ph[3] = hiLanes[3];
      return live;
    }
    // Each half transposed as a 4 x 4 block: the low halves take pixels
    // 0 1 4 5, the high ones 2 3 6 7.
    const __m256d fs01 = _mm256_castps_pd(_mm256_unpacklo_ps(hp[0], hp[1])), fs45 = _mm256_castps_pd(_mm256_unpacklo_ps(hp[2], hp[3]));
    const __m256d tq01 = _mm256_castps_pd(_mm256_unpackhi_ps(hp[0], hp[1])), tq45 = _mm256_castps_pd(_mm256_unpackhi_ps(hp[2], hp[3]));
    ph[0] = _mm256_castpd_ps(_mm256_unpacklo_pd(fs01, fs45)), ph[1] = _mm256_castpd_ps(_mm256_unpackhi_pd(fs01, fs45));
    ph[2] = _mm256_castpd_ps(_mm256_unpacklo_pd(tq01, tq45)), ph[3] = _mm256_castpd_ps(_mm256_unpackhi_pd(tq01, tq45));
    return live;
  }
};

// The fragments' colours of a group (GroupColours on 8 pixels): 16-bit
// lanes r g b a, p0 pixels 0 1 | 2 3, p1 pixels 4 5 | 6 7.
struct GroupColours8 {
  const bool flat;
  const __m256i flat2;
  GroupColours8(const Attrs& start, const Attrs& dx)
      : flat(ColoursFlat(dx)), flat2(flat ? _mm256_broadcastsi128_si256(FlatColour2(start)) : _mm256_setzero_si256()) {}
  // cp: the pixels' r g b a in pairs two apart (GroupSteps8::Next).
  __attribute__((always_inline)) void Get(const __m256 cp[4], __m256i& p0, __m256i& p1) const {
    if (flat) {
      p0 = p1 = flat2;
      return;
    }
    p0 = _mm256_packs_epi32(ToColor8(cp[0]), ToColor8(cp[1])), p1 = _mm256_packs_epi32(ToColor8(cp[2]), ToColor8(cp[3]));
  }
};

// The texel coordinates of the lanes from their S, T and Q (TexelUv4).
struct TexelUv8 {
  const bool fst;
  const __m256 tw, th;
  explicit TexelUv8(const DrawState& d)
      : fst(d.fst),
        tw(_mm256_set1_ps(static_cast<float>(d.tex.level[0].w))),
        th(_mm256_set1_ps(static_cast<float>(d.tex.level[0].h))) {}
  __attribute__((always_inline)) void operator()(const __m256 ph[4], __m256& u, __m256& v) const {
    u = ph[1], v = ph[2];
    if (!fst) {
      const __m256 iq = ReciprocalQ8(ph[3]);
      u = _mm256_mul_ps(_mm256_mul_ps(u, iq), tw);
      v = _mm256_mul_ps(_mm256_mul_ps(v, iq), th);
    }
    const __m256 hi = _mm256_set1_ps(1073741824.0f), lo = _mm256_set1_ps(-1073741824.0f);
    u = _mm256_max_ps(_mm256_min_ps(u, hi), lo);
    v = _mm256_max_ps(_mm256_min_ps(v, hi), lo);
  }
};

// GroupOut4 on 8 lanes: fog, blending, the frame's masks and the store of
// the live lanes over the frame's group of 8 in row y.
template <bool kBlend>
struct GroupOut8 {
  uint8_t* const mem;
  const uint32_t fbRow, fbMask;
  const uint32_t* const fbCol;
  const bool fog;
  const __m256i fogColour;  // 16-bit lanes r g b 0
  const BlendEight blend;
  const __m256i vkeep, fbaBit;
  GroupOut8(const DrawState& d, int y, uint8_t* m)
      : mem(m),
        fbRow(d.fb.RowBase(static_cast<uint32_t>(y))),
        fbMask(d.fb.mask),
        fbCol(d.fbCol),
        fog(d.fge),
        fogColour(_mm256_setr_epi16(static_cast<int16_t>(d.fogR), static_cast<int16_t>(d.fogG), static_cast<int16_t>(d.fogB), 0,
                                    static_cast<int16_t>(d.fogR), static_cast<int16_t>(d.fogG), static_cast<int16_t>(d.fogB), 0,
                                    static_cast<int16_t>(d.fogR), static_cast<int16_t>(d.fogG), static_cast<int16_t>(d.fogB), 0,
                                    static_cast<int16_t>(d.fogR), static_cast<int16_t>(d.fogG), static_cast<int16_t>(d.fogB), 0)),
        blend(d),
        vkeep(_mm256_set1_epi32(static_cast<int32_t>(d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0)))),
        fbaBit(_mm256_set1_epi32(d.fba ? INT32_MIN : 0)) {}
  // Fog4: each pixel's colour towards the fog colour by ToColor of its F.
  __attribute__((always_inline)) void Fog(__m256 f, __m256i& p0, __m256i& p1) const {
    __m256i k0, k1;
    Spread8(ToColor8(f), k0, k1);
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i k255 = _mm256_set1_epi16(255);
    auto mix = [&](__m256i p, __m256i k) __attribute__((always_inline)) {
      const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(k, p), _mm256_mullo_epi16(_mm256_sub_epi16(k255, k), fogColour));
      return Select8(alphaLanes, p, _mm256_srli_epi16(sum, 8));
    };
    p0 = mix(p0, k0), p1 = mix(p1, k1);
  }
  __attribute__((always_inline)) void operator()(int xg, int live, __m256 f, __m256i p0, __m256i p1) const {
    if (fog) Fog(f, p0, p1);
    uint8_t* const fp = mem + 4 * ((fbRow + fbCol[xg & 2047]) & fbMask);
    const __m256i old = Load8(fp);
    if constexpr (kBlend) blend(old, p0, p1);
    __m256i out = _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit);
    out = _mm256_or_si256(_mm256_and_si256(old, vkeep), _mm256_andnot_si256(vkeep, out));
    if (live != 0xFF) {
      const __m256i lanes = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
      out = Select8(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(live), lanes), lanes), out, old);
    }
    Store8(fp, out);
  }
};

// WalkGroups4 on aligned groups of 8 pixels: `texture` turns each group's
// colours (p0, p1) into the textured ones from the live lanes' bits, their
// S, T and Q (ph) and texel coordinates (zeros where kUv is false).
template <int kZ, bool kBlend, bool kUv = true, typename Texture>
__attribute__((always_inline)) inline void WalkGroups8(const DrawState& d, int y, uint8_t* mem, int x0, int x1,
                                                       const Attrs& start, const Attrs& dx, Texture&& texture) {
  const TexelUv8 uv(d);
  const GroupColours8 colours(start, dx);
  const GroupOut8<kBlend> out(d, y, mem);
  GroupSteps8<kZ> steps(d, y, mem, start, dx);
  // (The span's lines are not asked for ahead: that measured slower.) Each
  // group is written out after the next one's texels are read: the
  // chain from a group's steps to its texels is long, and so it runs beside
  // the last group's blending and stores.
  int pendingX = -1, pendingLive = 0;
  __m256 pendingF = _mm256_setzero_ps();
  __m256i pending0 = _mm256_setzero_si256(), pending1 = pending0;
  for (int xg = x0 & ~7; xg < x1; xg += 8) {
    __m256 cp[4], ph[4];
    const int live = steps.Next(xg, x0, x1, cp, ph);
    if (live == 0) continue;
    __m256i p0, p1;
    colours.Get(cp, p0, p1);
    __m256 u = _mm256_setzero_ps(), v = u;
    if constexpr (kUv) uv(ph, u, v);
    texture(live, ph, u, v, p0, p1);
    if (pendingX >= 0) out(pendingX, pendingLive, pendingF, pending0, pending1);
    pendingX = xg, pendingLive = live, pendingF = ph[0], pending0 = p0, pending1 = p1;
  }
  if (pendingX >= 0) out(pendingX, pendingLive, pendingF, pending0, pending1);
}

// WalkSRamp on groups of 8: each lane's S straight from the ramp (exact in
// doubles, so in any order), F, T and Q as they stand, colours flat.
template <int kZ, bool kBlend, typename Texture>
__attribute__((always_inline)) inline void WalkSRamp8(const DrawState& d, int y, uint8_t* mem, int x0, int x1,
                                                      const Attrs& start, const Attrs& dx, Texture&& texture) {
  const TexelUv8 uv(d);
  const GroupColours8 colours(start, dx);
  const GroupOut8<kBlend> out(d, y, mem);
  for (int x = x0 & ~7; x < x1; x += 8)
    _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((out.fbRow + out.fbCol[x & 2047]) & out.fbMask)), _MM_HINT_T0);
  const int xg0 = x0 & ~7;
  // Lanes 0..3 hold pixels 0 1 4 5 of a group, lanes 4..7 pixels 2 3 6 7.
  const double s0 = start.s, ds = dx.s, i0 = xg0 - x0;
  __m256d sA = _mm256_add_pd(_mm256_set1_pd(s0), _mm256_mul_pd(_mm256_add_pd(_mm256_set1_pd(i0), _mm256_setr_pd(0, 1, 4, 5)), _mm256_set1_pd(ds)));
  __m256d sB = _mm256_add_pd(_mm256_set1_pd(s0), _mm256_mul_pd(_mm256_add_pd(_mm256_set1_pd(i0), _mm256_setr_pd(2, 3, 6, 7)), _mm256_set1_pd(ds)));
  const __m256d step8 = _mm256_set1_pd(8.0 * ds);
  const __m256 f = _mm256_set1_ps(start.f), t = _mm256_set1_ps(start.t), q = _mm256_set1_ps(start.q);
  __m256i p0, p1;
  colours.Get(nullptr, p0, p1);  // flat: no pixels read
  for (int xg = xg0; xg < x1; xg += 8) {
    int pixels = 0xFF;
    if (xg < x0) pixels &= 0xFF << (x0 - xg);
    if (xg + 8 > x1) pixels &= 0xFF >> (xg + 8 - x1);
    const __m256 ph[4] = {f, _mm256_set_m128(_mm256_cvtpd_ps(sB), _mm256_cvtpd_ps(sA)), t, q};
    sA = _mm256_add_pd(sA, step8), sB = _mm256_add_pd(sB, step8);
    const int live = _mm256_movemask_ps(_mm256_castsi256_ps(LaneMask8(pixels)));
    __m256 u, v;
    uv(ph, u, v);
    __m256i c0 = p0, c1 = p1;
    texture(live, ph, u, v, c0, c1);
    out(xg, live, f, c0, c1);
  }
}

}  // namespace console::gs::raster

#include "console/gs/internal/WideEnd.h"
