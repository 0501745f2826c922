// The rasteriser's span loops, shared by the files of this folder: the
// fragment and attribute types, the arithmetic of the pixel pipeline the fast
// path shares with the general one, and the fast span loops specialised on
// texture format, perspective, depth test, blending and texture function.
// The loops are instantiated by family in the Span*.cpp files (one texture
// format and coordinate kind each), so that they compile side by side.
#pragma once
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "console/gs/Texture.h"
#include "console/gs/internal/Bands.h"
#include "console/gs/internal/State.h"

namespace console::gs::raster {

// Conversions of attributes that may be NaN, infinite or huge: S, T and Q
// come from packets as they are, and a triangle of nearly no area has huge
// gradients. Each conversion first holds its value inside the target's range
// (NaN goes to the upper bound), which leaves every value already inside
// unchanged: ordinary input gives the same bits as a plain conversion.
template <typename T>
inline T Bound(T v, T lo, T hi) {
  v = v < hi ? v : hi;
  return v > lo ? v : lo;
}
// The same by the host's min and max, which return their second operand
// when either is NaN, as the comparisons above do: no branches (GCC made two
// a conversion).
template <>
inline double Bound(double v, double lo, double hi) {
  return _mm_cvtsd_f64(_mm_max_sd(_mm_min_sd(_mm_set_sd(v), _mm_set_sd(hi)), _mm_set_sd(lo)));
}
template <>
inline float Bound(float v, float lo, float hi) {
  return _mm_cvtss_f32(_mm_max_ss(_mm_min_ss(_mm_set_ss(v), _mm_set_ss(hi)), _mm_set_ss(lo)));
}
// A plane's value or gradient as the float the spans step with.
inline float Narrow(double v) { return static_cast<float>(Bound<double>(v, -FLT_MAX, FLT_MAX)); }
// Colours and UV in 16.16 fixed point.
inline int32_t Fixed16(float v) { return static_cast<int32_t>(Bound(v * 65536.0f, -2147483648.0f, 2147483520.0f)); }
// Depth in 48.16 fixed point: starts within +-2^36 and steps within +-2^34
// per pixel (a full-range depth change per pixel is 2^32), so that a span of
// up to 2048 pixels cannot step past the int64 range.
inline int64_t FixedDepth(double z) { return static_cast<int64_t>(Bound(z * 65536.0, -0x1p52, 0x1p52)); }
inline int64_t FixedDepthStep(double dz) { return static_cast<int64_t>(Bound(dz * 65536.0, -0x1p50, 0x1p50)); }

// ---------------------------------------------------------------------------
// The pixel pipeline.

struct Frag {
  int r, g, b, a;
  uint32_t z;
  int fog;
  float u, v;  // texel coordinates at level 0
  float lod;
};

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Applies the texture function to the fragment colour.
inline void TextureFunction(const DrawState& d, Frag& f, uint32_t t) {
  int tr = t & 255, tg = (t >> 8) & 255, tb = (t >> 16) & 255, ta = t >> 24;
  switch (d.tex.tfx) {
    case 0:  // MODULATE
      f.r = std::min((f.r * tr) >> 7, 255);
      f.g = std::min((f.g * tg) >> 7, 255);
      f.b = std::min((f.b * tb) >> 7, 255);
      if (d.tex.tcc) f.a = std::min((f.a * ta) >> 7, 255);
      break;
    case 1:  // DECAL
      f.r = tr, f.g = tg, f.b = tb;
      if (d.tex.tcc) f.a = ta;
      break;
    case 2:  // HIGHLIGHT
      f.r = std::min(((f.r * tr) >> 7) + f.a, 255);
      f.g = std::min(((f.g * tg) >> 7) + f.a, 255);
      f.b = std::min(((f.b * tb) >> 7) + f.a, 255);
      if (d.tex.tcc) f.a = std::min(ta + f.a, 255);
      break;
    default:  // HIGHLIGHT2
      f.r = std::min(((f.r * tr) >> 7) + f.a, 255);
      f.g = std::min(((f.g * tg) >> 7) + f.a, 255);
      f.b = std::min(((f.b * tb) >> 7) + f.a, 255);
      if (d.tex.tcc) f.a = ta;
      break;
  }
}

inline int BlendChannel(const DrawState& d, int cs, int cd, int as, int ad) {
  int a = d.ba == 0 ? cs : d.ba == 1 ? cd : 0;
  int b = d.bb == 0 ? cs : d.bb == 1 ? cd : 0;
  int c = d.bc == 0 ? as : d.bc == 1 ? ad : d.fix;
  int dd = d.bd == 0 ? cs : d.bd == 1 ? cd : 0;
  return (((a - b) * c) >> 7) + dd;
}

// ---------------------------------------------------------------------------
// Interpolation.

// Attribute set the rasteriser interpolates.
struct Attrs {
  float r, g, b, a, f, s, t, q;
  double z;
};

// Whether no colour channel steps along a span (sprites, flat shading), so
// its colour can be made once.
inline bool ColoursFlat(const Attrs& dx) { return dx.r == 0.0f && dx.g == 0.0f && dx.b == 0.0f && dx.a == 0.0f; }

// 1 / Q on four lanes, 0 where Q is 0 (as the one-pixel loop takes it).
inline __m128 ReciprocalQ4(__m128 q) {
  return _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), q), _mm_cmpneq_ps(q, _mm_setzero_ps()));
}

// Whether blending can change a fragment: (A - B) * C + D with A = B and
// D = Cs gives Cs back (colours are 0..255 there, so the clamp or wrap leaves
// them alone, and alpha is not blended), so such draws take the loops that
// do not blend, nor read the frame for it.
inline bool BlendChanges(const DrawState& d) { return d.abe && !(d.ba == d.bb && d.bd == 0); }

// A span drawer: pixels x0..x1-1 of row y, attributes `a` at x0 stepping by `dx`.
using SpanFn = void (*)(const DrawState&, int, int, int, const Attrs&, const Attrs&);
// One span of a primitive's rows: pixels x0..x1-1 of row y (inside the
// scissor), attributes `a` at x0.
struct SpanRow {
  int y, x0, x1;
  Attrs a;
};
// A rows drawer: a primitive's spans, all stepping by `dx`, drawn as the
// span drawer of the same state would draw them one by one.
using SpanRowsFn = void (*)(const DrawState&, const SpanRow*, int, const Attrs&);

// A texel coordinate's floor (bounded first).
inline int FloorToInt(float v) {
  v = BoundTexel(v);
  int i = static_cast<int>(v);
  return i - (static_cast<float>(i) > v);
}

// TextureState::WrapU/WrapV as the lanes' wraps take them: REPEAT and
// REGION_REPEAT as ((x & a) | b) & 1023, CLAMP and REGION_CLAMP as
// max(a, min(x, b)) (MINU above MAXU: MINU wins).
struct WrapTerms {
  int a, b;
  bool clamp;
};
inline WrapTerms WrapTermsOf(int mode, int size, int lo, int hi) {
  return {mode == 0 ? size - 1 : mode == 1 ? 0 : lo, mode == 0 ? 0 : mode == 1 ? size - 1 : hi, mode == 1 || mode == 2};
}

// The blending of the fast path's stages on one fragment and the frame's
// pixel `old`: nothing where PABE leaves the fragment alone.
struct BlendOne {
  const DrawState& d;
  bool pabe, colclamp, fb24, alphaOver;
  explicit BlendOne(const DrawState& ds)
      : d(ds), pabe(ds.pabe), colclamp(ds.colclamp), fb24(ds.fbBits == 24),
        alphaOver(ds.ba == 0 && ds.bb == 1 && ds.bc == 0 && ds.bd == 1) {}
  __attribute__((always_inline)) void operator()(uint32_t old, int& fr, int& fg, int& fb, int fa) const {
    if (pabe && !(fa & 0x80)) return;
    uint32_t dst = fb24 ? ((old & 0xFFFFFF) | 0x80000000u) : old;
    int cdr = static_cast<int>(dst & 255), cdg = static_cast<int>((dst >> 8) & 255), cdb = static_cast<int>((dst >> 16) & 255);
    if (alphaOver) {  // (Cs - Cd) * As + Cd, the usual transparency
      fr = (((fr - cdr) * fa) >> 7) + cdr;
      fg = (((fg - cdg) * fa) >> 7) + cdg;
      fb = (((fb - cdb) * fa) >> 7) + cdb;
    } else {
      int ad = static_cast<int>(dst >> 24);
      fr = BlendChannel(d, fr, cdr, fa, ad);
      fg = BlendChannel(d, fg, cdg, fa, ad);
      fb = BlendChannel(d, fb, cdb, fa, ad);
    }
    if (colclamp) {
      fr = Clamp255(fr), fg = Clamp255(fg), fb = Clamp255(fb);
    } else {
      fr &= 255, fg &= 255, fb &= 255;
    }
  }
};

// Pixels of the fast path: the pipeline without fog, alpha tests or
// dithering, into a 24/32-bit frame. Specialised on the texture format
// (0: none), perspective (S/T/Q) texturing, the depth test (0: off,
// 1: always, 2: GEQUAL, 3: GREATER) and blending; colours, UV and depth step
// in fixed point. One pixel at a time: it serves the states the 4-pixel loops
// below cannot (buffers that overlap, layouts without 4-pixel groups).
template <int kTexBits, bool kStq, int kZ, bool kBlend>
void FastSpan(const DrawState& d, int y, int x0, int x1, const Attrs& a, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y)), zRow = d.zb.RowBase(static_cast<uint32_t>(y));
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool zwrite = !d.zmsk;
  const uint32_t fbaBit = d.fba ? 0x80000000u : 0;
  // The 16.16 values step modulo 2^32, as the 4-pixel loops' lanes do.
  auto fixed = [](float v) { return static_cast<uint32_t>(Fixed16(v)); };
  auto whole = [](uint32_t v) { return static_cast<int32_t>(v) >> 16; };
  uint32_t r = fixed(a.r), g = fixed(a.g), b = fixed(a.b), al = fixed(a.a);
  const uint32_t dr = fixed(dx.r), dg = fixed(dx.g), db = fixed(dx.b), da = fixed(dx.a);
  uint32_t u = fixed(a.s), v = fixed(a.t);
  const uint32_t du = fixed(dx.s), dv = fixed(dx.t);
  float s = a.s, t = a.t, q = a.q;
  int64_t z = FixedDepth(a.z);
  const int64_t dz = FixedDepthStep(dx.z);
  const TextureState& tex = d.tex;
  const bool repeat = tex.wms == 0 && tex.wmt == 0;
  const int umask = tex.level[0].w - 1, vmask = tex.level[0].h - 1;
  const float tw = static_cast<float>(tex.level[0].w), th = static_cast<float>(tex.level[0].h);
  const uint32_t texMask = tex.level[0].surf.mask;
  // Everything the loop reads from the state, in locals: the stores into
  // local memory could alias the state as far as the compiler knows.
  const uint32_t* const zCol = d.zCol;
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t* const texRow = d.texRow;
  const uint32_t* const texCol = d.texCol;
  const uint32_t zMax = d.zMax;
  const uint32_t zBitsMask = d.zBits == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;  // 16-bit depth takes the general path
  const int tfx = tex.tfx;
  const bool tcc = tex.tcc, aem = tex.aem;
  const BlendOne blend(d);
  const uint8_t ta0 = tex.ta0, ta1 = tex.ta1;
  const uint32_t* const palette = tex.palette;
  // An untextured span has no texture layout.
  const Layout* const tl = tex.level[0].surf.l;
  const uint32_t* const pageTable = tl ? tl->table : nullptr;
  const int pageW = tl ? tl->pageW : 1, pageH = tl ? tl->pageH : 1, pageShift = tl ? tl->shiftW : 0;
  for (int x = x0; x < x1;
       ++x, r += dr, g += dg, b += db, al += da, u += du, v += dv, z += dz, s += dx.s, t += dx.t, q += dx.q) {
    uint32_t zE = 0, zv = 0;
    if constexpr (kZ != 0) {
      zE = (zRow + zCol[x & 2047]) & zMask;
      int64_t zi = z >> 16;
      zv = zi <= 0 ? 0u : zi >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(zi);
      zv = std::min(zv, zMax);
      if constexpr (kZ >= 2) {
        uint32_t old;
        std::memcpy(&old, mem + 4 * zE, 4);
        if (kZ == 2 ? zv < (old & zBitsMask) : zv <= (old & zBitsMask)) continue;
      }
    }
    int fr = std::clamp(whole(r), 0, 255), fg = std::clamp(whole(g), 0, 255), fb = std::clamp(whole(b), 0, 255);
    int fa = std::clamp(whole(al), 0, 255);
    if constexpr (kTexBits != 0) {
      int iu, iv;
      if constexpr (kStq) {
        float iq = q != 0.0f ? 1.0f / q : 0.0f;
        iu = FloorToInt(s * iq * tw);
        iv = FloorToInt(t * iq * th);
      } else {
        iu = whole(u);
        iv = whole(v);
      }
      if (repeat) {
        iu &= umask, iv &= vmask;
      } else {
        iu = tex.WrapU(0, iu), iv = tex.WrapV(0, iv);
      }
      uint32_t texel;
      if constexpr (kTexBits == 8 || kTexBits == 4) {
        uint32_t inPage = pageTable[((iv & (pageH - 1)) << pageShift) | (iu & (pageW - 1))];
        uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023] + inPage) & texMask;
        uint32_t index = kTexBits == 8 ? mem[e] : (mem[e >> 1] >> ((e & 1) * 4)) & 15;
        texel = palette[index];
      } else if constexpr (kTexBits == 16) {
        uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023]) & texMask;
        uint16_t raw;
        std::memcpy(&raw, mem + 2 * e, 2);
        texel = Expand16(raw, ta0, ta1, aem);
      } else {
        uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023]) & texMask;
        std::memcpy(&texel, mem + 4 * e, 4);
        if constexpr (kTexBits == 24)
          texel = (texel & 0xFFFFFF) | (static_cast<uint32_t>((aem && (texel & 0xFFFFFF) == 0) ? 0 : ta0) << 24);
      }
      if (tfx == 0) {  // MODULATE, the common case, inline
        fr = std::min((fr * static_cast<int>(texel & 255)) >> 7, 255);
        fg = std::min((fg * static_cast<int>((texel >> 8) & 255)) >> 7, 255);
        fb = std::min((fb * static_cast<int>((texel >> 16) & 255)) >> 7, 255);
        if (tcc) fa = std::min((fa * static_cast<int>(texel >> 24)) >> 7, 255);
      } else {
        Frag f{fr, fg, fb, fa, 0, 0, 0, 0, 0};
        TextureFunction(d, f, texel);
        fr = f.r, fg = f.g, fb = f.b, fa = f.a;
      }
    }
    if constexpr (kZ != 0) {
      if (zwrite) {
        if (zBitsMask != 0xFFFFFFFFu) {  // 24-bit depth keeps the word's top byte
          uint32_t old;
          std::memcpy(&old, mem + 4 * zE, 4);
          zv |= old & ~zBitsMask;
        }
        std::memcpy(mem + 4 * zE, &zv, 4);
      }
    }
    uint32_t fbE = (fbRow + fbCol[x & 2047]) & fbMask;
    uint32_t old = 0;
    if (kBlend || keep != 0) std::memcpy(&old, mem + 4 * fbE, 4);
    if constexpr (kBlend) blend(old, fr, fg, fb, fa);
    uint32_t out = static_cast<uint32_t>(fr | (fg << 8) | (fb << 16) | (fa << 24)) | fbaBit;
    out = (old & keep) | (out & ~keep);
    std::memcpy(mem + 4 * fbE, &out, 4);
  }
}

// The fast path 4 pixels at a time: the same arithmetic as FastSpan, lane by
// lane, on groups of 4 pixels aligned in the row (pixels 4n..4n+3 lie at
// elements e, e+1, e+4, e+5 of the frame and depth buffers). Lanes outside
// the span or failing the depth test write back what they read.
inline __m128i Load4(const uint8_t* p) {  // elements e, e+1, e+4, e+5 at p = element e
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)));
}
inline void Store4(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi64(v, v));
}
// Four scalars into a vector through registers (a store of four and a load
// of one vector would stall on store forwarding).
inline __m128i Make4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
  __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_cvtsi32_si128(static_cast<int>(d)));
  return _mm_unpacklo_epi64(ab, cd);
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// Each pixel's alpha (16-bit lanes 3 and 7) in all four of its lanes.
inline __m128i BroadcastAlpha(__m128i p) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF); }
// Multiplies two vectors of 0..255 values as (a * b) >> 7.
inline __m128i MulShift7(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 7); }

// The texture function on two pixels (16-bit lanes r g b a r g b a).
template <int kTfx>
inline __m128i TextureFunction2(__m128i f, __m128i t, __m128i alphaLanes, bool tcc) {
  const __m128i k255 = _mm_set1_epi16(255);
  __m128i rgb, a;
  if constexpr (kTfx == 0) {  // MODULATE
    rgb = _mm_min_epi16(MulShift7(f, t), k255);
    a = tcc ? rgb : f;
  } else if constexpr (kTfx == 1) {  // DECAL
    rgb = t;
    a = tcc ? t : f;
  } else {  // HIGHLIGHT, HIGHLIGHT2
    __m128i fa = BroadcastAlpha(f);
    rgb = _mm_min_epi16(_mm_add_epi16(MulShift7(f, t), fa), k255);
    a = !tcc ? f : kTfx == 2 ? _mm_min_epi16(_mm_add_epi16(t, f), k255) : t;
  }
  return Select(alphaLanes, a, rgb);
}

// A blending operand: 0 Cs, 1 Cd, else 0.
inline __m128i Operand(int which, __m128i cs, __m128i cd) {
  return which == 0 ? cs : which == 1 ? cd : _mm_setzero_si128();
}

// The blending of the fast path's stages on four fragments (16-bit lanes
// r g b a of pixels 0, 1 and 2, 3) and the frame's pixels `old`.
struct BlendFour {
  int ba, bb, bc, bd;
  bool pabe, colclamp, fb24, over;
  __m128i vfix;
  explicit BlendFour(const DrawState& d)
      : ba(d.ba), bb(d.bb), bc(d.bc), bd(d.bd), pabe(d.pabe), colclamp(d.colclamp), fb24(d.fbBits == 24),
        over(d.ba == 0 && d.bb == 1 && d.bc == 0 && d.bd == 1),
        vfix(_mm_set1_epi16(static_cast<int16_t>(d.fix << 2))) {}
  __attribute__((always_inline)) void operator()(__m128i old, __m128i& p01, __m128i& p23) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    if (over) {  // (Cs - Cd) * As + Cd, the usual transparency, with the operands known (the
                 // frame's alpha, which a 24-bit frame sets, reaches only the alpha lanes, which keep Cs's)
      auto one = [&](__m128i cs, __m128i cd) __attribute__((always_inline)) {
        const __m128i as = BroadcastAlpha(cs);
        const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(cs, cd), 7);
        __m128i out = _mm_add_epi16(_mm_mulhi_epi16(diff, _mm_slli_epi16(as, 2)), cd);
        out = colclamp ? _mm_min_epi16(_mm_max_epi16(out, zero), _mm_set1_epi16(255)) : _mm_and_si128(out, _mm_set1_epi16(255));
        out = Select(alphaLanes, cs, out);
        if (pabe) out = Select(_mm_cmpgt_epi16(as, _mm_set1_epi16(127)), out, cs);
        return out;
      };
      p01 = one(p01, _mm_unpacklo_epi8(old, zero)), p23 = one(p23, _mm_unpackhi_epi8(old, zero));
      return;
    }
    __m128i dst = fb24 ? _mm_or_si128(_mm_and_si128(old, _mm_set1_epi32(0xFFFFFF)), _mm_set1_epi32(INT32_MIN)) : old;
    __m128i* halves[2] = {&p01, &p23};
    __m128i cds[2] = {_mm_unpacklo_epi8(dst, zero), _mm_unpackhi_epi8(dst, zero)};
    for (int h = 0; h < 2; ++h) {
      __m128i cs = *halves[h], cd = cds[h];
      __m128i as = BroadcastAlpha(cs);
      __m128i c = bc == 0 ? _mm_slli_epi16(as, 2) : bc == 1 ? _mm_slli_epi16(BroadcastAlpha(cd), 2) : vfix;
      // ((A - B) * C) >> 7 as the high half of ((A - B) << 7) * (C << 2).
      __m128i diff = _mm_slli_epi16(_mm_sub_epi16(Operand(ba, cs, cd), Operand(bb, cs, cd)), 7);
      __m128i out = _mm_add_epi16(_mm_mulhi_epi16(diff, c), Operand(bd, cs, cd));
      out = colclamp ? _mm_min_epi16(_mm_max_epi16(out, zero), _mm_set1_epi16(255)) : _mm_and_si128(out, _mm_set1_epi16(255));
      out = Select(alphaLanes, cs, out);  // alpha is not blended
      if (pabe) out = Select(_mm_cmpgt_epi16(as, _mm_set1_epi16(127)), out, cs);  // only where the MSB of alpha is set
      *halves[h] = out;
    }
  }
};

// The step vectors of a primitive's spans: its rows share `dx`, so they are
// made once for all of them.
struct SpanSteps {
  Attrs dx{};
  bool valid = false;
  uint64_t primitive = 0;       // the primitive whose rows last asked
  const Attrs* from = nullptr;  // and where its steps are: a primitive's steps do not change
  int32_t fixedStep[6] = {};  // r g b a u v in 16.16
  __m128i lanes[6], step4[6];   // k * step in lane k, and 4 * step
};

inline SpanSteps& StepsCache() {
  static thread_local SpanSteps c;  // one per drawing thread: the bands of a primitive are drawn at once
  return c;
}
__attribute__((noinline)) const SpanSteps& MakeSteps(const Attrs& dx);
// The rows of a primitive repeat the same `dx`, from the same place: the
// check is inlined, the vectors are built out of line when it changes.
inline const SpanSteps& StepsFor(const DrawState& d, const Attrs& dx) {
  SpanSteps& c = StepsCache();
  if (c.valid && c.primitive == CurrentPrimitive() && c.from == &dx) return c;
  c.primitive = CurrentPrimitive(), c.from = &dx;
  if (c.valid && std::memcmp(&c.dx, &dx, sizeof dx) == 0) return c;
  return MakeSteps(dx);
}

// A primitive's spans through the 4-pixel loop: what depends only on the
// state and the steps is made once for all its rows (most spans of small
// triangles are a few pixels long, where that set-up would be most of the
// cost), then each row is drawn as FastSpan4 draws it.
template <int kTexBits, bool kStq, int kZ, bool kBlend, int kTfx>
void FastRows4(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool zwrite = !d.zmsk;
  auto fixed = [](float v) { return Fixed16(v); };
  const TextureState& tex = d.tex;
  const uint32_t* const zCol = d.zCol;
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t* const texRow = d.texRow;
  const uint32_t* const texCol = d.texCol;
  const uint32_t zMax = d.zMax;
  const bool repeat = tex.wms == 0 && tex.wmt == 0;
  const int umask = tex.level[0].w - 1, vmask = tex.level[0].h - 1;
  const __m128i vumask = _mm_set1_epi32(umask), vvmask = _mm_set1_epi32(vmask);
  const float tw = static_cast<float>(tex.level[0].w), th = static_cast<float>(tex.level[0].h);
  const uint32_t texMask = tex.level[0].surf.mask;
  const bool aem = tex.aem, tcc = tex.tcc;
  const uint8_t ta0 = tex.ta0, ta1 = tex.ta1;
  const uint32_t* const palette = tex.palette;
  // An untextured span has no texture layout.
  const Layout* const tl = tex.level[0].surf.l;
  const uint32_t* const pageTable = tl ? tl->table : nullptr;
  const int pageW = tl ? tl->pageW : 1, pageH = tl ? tl->pageH : 1, pageShift = tl ? tl->shiftW : 0;

  const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
  const SpanSteps& st = StepsFor(d, dx);
  const __m128i sr = st.step4[0], sg = st.step4[1], sb = st.step4[2], sa = st.step4[3], su = st.step4[4], sv = st.step4[5];
  const int64_t dz = FixedDepthStep(dx.z);
  const __m128 stqStep = _mm_setr_ps(dx.s, dx.t, dx.q, 0.0f);
  const __m128i zero = _mm_setzero_si128();
  const __m128i allLanes = _mm_set1_epi32(-1);
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i zKeepBits = _mm_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0);
  const __m128i zCmpMask = _mm_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1);
  const __m128i vkeep = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i fbaBit = _mm_set1_epi32(d.fba ? INT32_MIN : 0);
  const BlendFour blend(d);
  const bool plainStore = !kBlend && keep == 0;
  // With no colour steps (flat shading, or equal vertex colours) every
  // group has the same fragment colours: they are made once for the span.
  const bool flat = (st.fixedStep[0] | st.fixedStep[1] | st.fixedStep[2] | st.fixedStep[3]) == 0;
  // The span goes in chunks of up to kChunk groups, each in two passes: the
  // first takes the depth tests and writes, steps S/T/Q (pixel by pixel, as
  // the scalar loop does) and reads the texels of the groups with a pixel
  // left; the second makes their fragments and writes the frame. The texel
  // reads of a chunk's groups are then under way together instead of one
  // group's at a time. The frame, depth and texture lie apart
  // (DrawState::vector), so the new order of their reads and writes cannot show.
  constexpr int kChunk = 16;
  alignas(16) uint32_t texels[4 * kChunk];
  __m128i liveLanes[kChunk];
  int liveBits[kChunk];
  // Texel (iu, iv), wrapped: every wrap mode gives 0..1023 (sizes are at
  // most 1024, the clamp and region bounds 10 bits), so the tables need no
  // further mask.
  auto fetch = [&](uint32_t iu, uint32_t iv) -> uint32_t {
    uint32_t tx;
    if constexpr (kTexBits == 8 || kTexBits == 4) {
      uint32_t inPage = pageTable[((iv & (pageH - 1)) << pageShift) | (iu & (pageW - 1))];
      uint32_t e = (texRow[iv] + texCol[iu] + inPage) & texMask;
      uint32_t index = kTexBits == 8 ? mem[e] : (mem[e >> 1] >> ((e & 1) * 4)) & 15;
      tx = palette[index];
    } else if constexpr (kTexBits == 16) {
      uint32_t e = (texRow[iv] + texCol[iu]) & texMask;
      uint16_t raw;
      std::memcpy(&raw, mem + 2 * e, 2);
      tx = Expand16(raw, ta0, ta1, aem);
    } else {
      uint32_t e = (texRow[iv] + texCol[iu]) & texMask;
      std::memcpy(&tx, mem + 4 * e, 4);
      if constexpr (kTexBits == 24)
        tx = (tx & 0xFFFFFF) | (static_cast<uint32_t>((aem && (tx & 0xFFFFFF) == 0) ? 0 : ta0) << 24);
    }
    return tx;
  };
  for (const SpanRow* row = rows; row != rows + count; ++row) {
    const int y = row->y, x0 = row->x0, x1 = row->x1;
    const Attrs& a = row->a;
    const uint32_t fbRow = d.FbRow(y), zRow = d.ZRow(y);
    // Lane k of the first group is pixel xg + k, step i0 + k from x0.
    const int xg0 = x0 & ~3;
    // The span's lines of the frame and depth buffers (8 pixels a line),
    // asked for at once, so that their misses overlap.
    for (int x = xg0 & ~7; x < x1; x += 8) {
      if constexpr (kZ != 0) _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((zRow + zCol[x]) & zMask)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((fbRow + fbCol[x]) & fbMask)), _MM_HINT_T0);
    }
    const uint32_t i0 = static_cast<uint32_t>(xg0 - x0);
    auto ramp = [&](float start, int i) {  // start + (i0 + k) * step, wrapping as the scalar steps do
      uint32_t first = static_cast<uint32_t>(fixed(start)) + i0 * static_cast<uint32_t>(st.fixedStep[i]);
      return _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(first)), st.lanes[i]);
    };
    __m128i vr = ramp(a.r, 0), vg = ramp(a.g, 1), vb = ramp(a.b, 2), va = ramp(a.a, 3);
    __m128i vu = kTexBits != 0 && !kStq ? ramp(a.s, 4) : _mm_setzero_si128();
    __m128i vv = kTexBits != 0 && !kStq ? ramp(a.t, 5) : _mm_setzero_si128();
    const int64_t z0 = FixedDepth(a.z);
    // S, T and Q of the next pixel in one vector (lanes s t q), stepped pixel
    // by pixel as the scalar loop's float adds do.
    __m128 stq = _mm_setr_ps(a.s, a.t, a.q, 0.0f);
    const __m128i vx0 = _mm_set1_epi32(x0 - 1), vx1 = _mm_set1_epi32(x1);
    int64_t zLane = z0 + static_cast<int64_t>(static_cast<int32_t>(i0)) * dz;
    // When no depth of the span's groups needs clamping (depth is linear, so
    // the first and last lanes tell), the 48.16 depths step as 64-bit lanes.
    int64_t zLast = 0, zSpan = 0;
    const int groups = (x1 - xg0 + 3) / 4;
    const bool zLanes = kZ != 0 && !__builtin_mul_overflow(static_cast<int64_t>(groups) * 4 - 1, dz, &zSpan) &&
                        !__builtin_add_overflow(zLane, zSpan, &zLast) && zLane >= 0 && zLast >= 0 &&
                        (zLane >> 16) <= static_cast<int64_t>(zMax) && (zLast >> 16) <= static_cast<int64_t>(zMax);
    __m128i z01 = _mm_set_epi64x(zLane + (zLanes ? dz : 0), zLane);
    __m128i z23 = zLanes ? _mm_set_epi64x(zLane + 3 * dz, zLane + 2 * dz) : z01;
    const __m128i dz4 = _mm_set1_epi64x(zLanes ? 4 * dz : 0);
    // Fragment colours, clamped to 0..255: 16-bit lanes r g b a of pixels 0, 1 and 2, 3.
    auto colours = [&](__m128i& p01, __m128i& p23) {
      __m128i rg = _mm_packs_epi32(_mm_srai_epi32(vr, 16), _mm_srai_epi32(vg, 16));
      __m128i bal = _mm_packs_epi32(_mm_srai_epi32(vb, 16), _mm_srai_epi32(va, 16));
      rg = _mm_min_epi16(_mm_max_epi16(rg, zero), _mm_set1_epi16(255));
      bal = _mm_min_epi16(_mm_max_epi16(bal, zero), _mm_set1_epi16(255));
      __m128i rb = _mm_unpacklo_epi16(rg, bal), ga = _mm_unpackhi_epi16(rg, bal);
      p01 = _mm_unpacklo_epi16(rb, ga), p23 = _mm_unpackhi_epi16(rb, ga);
    };
    // The lanes of group xg in the span step S/T/Q (those of a group whose
    // pixels all failed the depth test, whose texels are not read).
    auto stepStq = [&](int xg) {
      for (int k = 0; k < 4; ++k)
        if (xg + k >= x0 && xg + k < x1) stq = _mm_add_ps(stq, stqStep);
    };
    auto run = [&](auto flatTag) {
      constexpr bool kFlat = decltype(flatTag)::value;
      __m128i flat01 = zero, flat23 = zero;
      if constexpr (kFlat) colours(flat01, flat23);
      for (int xc = xg0; xc < x1; xc += 4 * kChunk) {
        const int xe = std::min(x1, xc + 4 * kChunk);
        int n = 0;
        // Pass 1: depth, S/T/Q or UV, texels.
        for (int xg = xc; xg < xe; xg += 4, ++n, vu = _mm_add_epi32(vu, su), vv = _mm_add_epi32(vv, sv)) {
          // Groups wholly inside the span skip the lane tests.
          __m128i live = allLanes;
          const bool inner = xg >= x0 && xg + 4 <= x1;
          if (!inner) {
            __m128i vx = _mm_add_epi32(_mm_set1_epi32(xg), lane);
            live = _mm_and_si128(_mm_cmpgt_epi32(vx, vx0), _mm_cmplt_epi32(vx, vx1));
          }
          __m128i zv = zero, zOld = zero;
          uint8_t* zp = nullptr;
          if constexpr (kZ != 0) {
            auto depth = [&](int64_t z) {
              int64_t zi = z >> 16;
              uint32_t v = zi <= 0 ? 0u : zi >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(zi);
              return std::min(v, zMax);
            };
            if (zLanes) {
              __m128i lo = _mm_srli_epi64(z01, 16), hi = _mm_srli_epi64(z23, 16);
              zv = _mm_unpacklo_epi64(_mm_shuffle_epi32(lo, 0x08), _mm_shuffle_epi32(hi, 0x08));
              z01 = _mm_add_epi64(z01, dz4), z23 = _mm_add_epi64(z23, dz4);
            } else {
              zv = Make4(depth(zLane), depth(zLane + dz), depth(zLane + 2 * dz), depth(zLane + 3 * dz));
              zLane += 4 * dz;
            }
            zp = mem + 4 * ((zRow + zCol[xg]) & zMask);
            zOld = Load4(zp);
            if constexpr (kZ >= 2) {
              __m128i zs = _mm_xor_si128(zv, sign), os = _mm_xor_si128(_mm_and_si128(zOld, zCmpMask), sign);
              __m128i pass = kZ == 2 ? _mm_andnot_si128(_mm_cmpgt_epi32(os, zs), _mm_set1_epi32(-1)) : _mm_cmpgt_epi32(zs, os);
              live = _mm_and_si128(live, pass);
            }
          }
          const int bits = _mm_movemask_ps(_mm_castsi128_ps(live));
          liveBits[n] = bits, liveLanes[n] = live;
          if (bits == 0) {
            if constexpr (kStq) stepStq(xg);  // the perspective attributes step pixel by pixel, as the scalar loop does
            continue;
          }
          if constexpr (kZ != 0) {
            if (zwrite) Store4(zp, Select(live, _mm_or_si128(zv, _mm_and_si128(zOld, zKeepBits)), zOld));
          }
          if constexpr (kTexBits != 0) {
            __m128i iu, iv;
            if constexpr (kStq) {
              // S, T and Q step lane by lane (four floats to a vector add rounds
              // as the scalar adds do); division and floors run on the four lanes.
              __m128 lane4[4];
              if (inner) {  // every lane in the span: four adds, no tests
                lane4[0] = stq, lane4[1] = _mm_add_ps(lane4[0], stqStep);
                lane4[2] = _mm_add_ps(lane4[1], stqStep), lane4[3] = _mm_add_ps(lane4[2], stqStep);
                stq = _mm_add_ps(lane4[3], stqStep);
              } else {
                for (int k = 0; k < 4; ++k) {
                  lane4[k] = stq;
                  if (xg + k >= x0 && xg + k < x1) stq = _mm_add_ps(stq, stqStep);
                }
              }
              _MM_TRANSPOSE4_PS(lane4[0], lane4[1], lane4[2], lane4[3]);  // s, t, q of the four lanes
              const __m128 iq = ReciprocalQ4(lane4[2]);
              auto floor4 = [](__m128 x) {  // FloorToInt on four lanes
                x = _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(1073741824.0f)), _mm_set1_ps(-1073741824.0f));
                __m128i i = _mm_cvttps_epi32(x);
                return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x)));
              };
              iu = floor4(_mm_mul_ps(_mm_mul_ps(lane4[0], iq), _mm_set1_ps(tw)));
              iv = floor4(_mm_mul_ps(_mm_mul_ps(lane4[1], iq), _mm_set1_ps(th)));
            } else {
              iu = _mm_srai_epi32(vu, 16), iv = _mm_srai_epi32(vv, 16);
            }
            // Lanes outside the span or failing the depth test read a texel
            // too (any coordinate reads inside the texture's memory); their
            // pixels are not written.
            uint32_t* const out = texels + 4 * n;
            if (repeat) {  // wrapped on the four lanes, into 0..1023: 16 bits each
              // The four U and the four V each in one 64-bit register: two
              // moves and shifts take them out more cheaply than a word
              // extract per coordinate.
              const __m128i c = _mm_packs_epi32(_mm_and_si128(iu, vumask), _mm_and_si128(iv, vvmask));
              const uint64_t us = static_cast<uint64_t>(_mm_cvtsi128_si64(c));
              const uint64_t vs = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c, c)));
              auto at = [](uint64_t w, int k) { return static_cast<uint32_t>(static_cast<uint16_t>(w >> (16 * k))); };
              out[0] = fetch(at(us, 0), at(vs, 0)), out[1] = fetch(at(us, 1), at(vs, 1));
              out[2] = fetch(at(us, 2), at(vs, 2)), out[3] = fetch(at(us, 3), at(vs, 3));
            } else {
              alignas(16) int32_t lu[4], lv[4];
              _mm_store_si128(reinterpret_cast<__m128i*>(lu), iu);
              _mm_store_si128(reinterpret_cast<__m128i*>(lv), iv);
              for (int k = 0; k < 4; ++k)
                out[k] = fetch(static_cast<uint32_t>(tex.WrapU(0, lu[k])), static_cast<uint32_t>(tex.WrapV(0, lv[k])));
            }
          } else if constexpr (kStq) {
            stepStq(xg);
          }
        }
        // Pass 2: fragments, the texture function, the frame.
        for (int g = 0; g < n; ++g) {
          const int bits = liveBits[g];
          if (bits == 0) {
            if constexpr (!kFlat) {
              vr = _mm_add_epi32(vr, sr), vg = _mm_add_epi32(vg, sg);
              vb = _mm_add_epi32(vb, sb), va = _mm_add_epi32(va, sa);
            }
            continue;
          }
          __m128i p01 = flat01, p23 = flat23;
          if constexpr (!kFlat) {
            colours(p01, p23);
            vr = _mm_add_epi32(vr, sr), vg = _mm_add_epi32(vg, sg);
            vb = _mm_add_epi32(vb, sb), va = _mm_add_epi32(va, sa);
          }
          if constexpr (kTexBits != 0) {
            const __m128i tv = _mm_load_si128(reinterpret_cast<const __m128i*>(texels + 4 * g));
            p01 = TextureFunction2<kTfx>(p01, _mm_unpacklo_epi8(tv, zero), alphaLanes, tcc);
            p23 = TextureFunction2<kTfx>(p23, _mm_unpackhi_epi8(tv, zero), alphaLanes, tcc);
          }
          uint8_t* fp = mem + 4 * ((fbRow + fbCol[xc + 4 * g]) & fbMask);
          if (plainStore && bits == 15) {
            Store4(fp, _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit));
            continue;
          }
          __m128i old = Load4(fp);
          if constexpr (kBlend) blend(old, p01, p23);
          __m128i out = _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit);
          out = _mm_or_si128(_mm_and_si128(old, vkeep), _mm_andnot_si128(vkeep, out));
          Store4(fp, Select(liveLanes[g], out, old));
        }
      }
    };
    if (flat) run(std::true_type{});
    else run(std::false_type{});
  }
}

template <int kTexBits, bool kStq, int kZ, bool kBlend, int kTfx>
void FastSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& a, const Attrs& dx) {
  const SpanRow row{y, x0, x1, a};
  FastRows4<kTexBits, kStq, kZ, kBlend, kTfx>(d, &row, 1, dx);
}

// A loop and its rows drawer (nullptr where it has none).
struct SpanLoops {
  SpanFn span;
  SpanRowsFn rows;
};

template <int kTexBits, bool kStq, int kZ, bool kBlend, int kTfx>
constexpr SpanLoops Four() {
  return {&FastSpan4<kTexBits, kStq, kZ, kBlend, kTfx>, &FastRows4<kTexBits, kStq, kZ, kBlend, kTfx>};
}

template <int kTexBits, bool kStq, int kZ, bool kBlend>
SpanLoops PickTfx(int tfx) {
  switch (tfx) {
    case 0: return Four<kTexBits, kStq, kZ, kBlend, 0>();
    case 1: return Four<kTexBits, kStq, kZ, kBlend, 1>();
    case 2: return Four<kTexBits, kStq, kZ, kBlend, 2>();
    default: return Four<kTexBits, kStq, kZ, kBlend, 3>();
  }
}

template <int kTexBits, bool kStq, int kZ, bool kBlend>
SpanLoops PickVector(bool vector, int tfx) {
  if (!vector) return {&FastSpan<kTexBits, kStq, kZ, kBlend>, nullptr};
  if constexpr (kTexBits == 0) return Four<0, kStq, kZ, kBlend, 0>();
  else return PickTfx<kTexBits, kStq, kZ, kBlend>(tfx);
}

template <int kTexBits, bool kStq, int kZ>
SpanLoops PickBlend(bool blend, bool vector, int tfx) {
  return blend ? PickVector<kTexBits, kStq, kZ, true>(vector, tfx) : PickVector<kTexBits, kStq, kZ, false>(vector, tfx);
}
// A family's loops for the depth test, blending, 4-pixel groups and texture
// function of a draw.
template <int kTexBits, bool kStq>
SpanLoops PickZ(int z, bool blend, bool vector, int tfx) {
  switch (z) {
    case 0: return PickBlend<kTexBits, kStq, 0>(blend, vector, tfx);
    case 1: return PickBlend<kTexBits, kStq, 1>(blend, vector, tfx);
    case 2: return PickBlend<kTexBits, kStq, 2>(blend, vector, tfx);
    default: return PickBlend<kTexBits, kStq, 3>(blend, vector, tfx);
  }
}

// The fast span function for a draw state (nullptr when nothing is drawn):
// with `wide`, the 8-pixel loop where the family has one (DrawState::wide
// must be set); in `rows` (when given) the chosen loop's rows drawer, else
// nullptr.
SpanFn PickFastSpan(const DrawState& d, bool wide, SpanRowsFn* rows = nullptr);

// Whether a draw's flat primitives may be filled as rectangles: untextured,
// no blending that shows, depth tested ALWAYS or not at all, the 4-pixel
// loops' buffers in the 32-bit layout, every row drawn.
bool CanFill(const DrawState& d);
// Pixels x0..x1-1 of rows y0..y1-1 (inside the scissor) all with colour and
// depth `a` (`dx` steps neither), as the span loops draw them row by row.
void FillRect(const DrawState& d, int x0, int x1, int y0, int y1, const Attrs& a, const Attrs& dx);

// The families, each instantiated in a file of its own: the texture's bits
// (0: untextured) and whether it is sampled with S/T/Q.
extern template SpanLoops PickZ<0, false>(int, bool, bool, int);
extern template SpanLoops PickZ<4, false>(int, bool, bool, int);
extern template SpanLoops PickZ<4, true>(int, bool, bool, int);
extern template SpanLoops PickZ<8, false>(int, bool, bool, int);
extern template SpanLoops PickZ<8, true>(int, bool, bool, int);
extern template SpanLoops PickZ<16, false>(int, bool, bool, int);
extern template SpanLoops PickZ<16, true>(int, bool, bool, int);
extern template SpanLoops PickZ<24, false>(int, bool, bool, int);
extern template SpanLoops PickZ<24, true>(int, bool, bool, int);
extern template SpanLoops PickZ<32, false>(int, bool, bool, int);
extern template SpanLoops PickZ<32, true>(int, bool, bool, int);
// The perspective 32-bit loops under GEQUAL are built apart (SpanT32StqGeq.cpp).
extern template SpanLoops PickBlend<32, true, 2>(bool, bool, int);
// So are the perspective 4, 16 and 24-bit loops that compare depths
// (SpanT4StqZ.cpp, SpanT16StqZ.cpp, SpanT24StqZ.cpp).
extern template SpanLoops PickBlend<4, true, 2>(bool, bool, int);
extern template SpanLoops PickBlend<4, true, 3>(bool, bool, int);
extern template SpanLoops PickBlend<16, true, 2>(bool, bool, int);
extern template SpanLoops PickBlend<16, true, 3>(bool, bool, int);
extern template SpanLoops PickBlend<24, true, 2>(bool, bool, int);
extern template SpanLoops PickBlend<24, true, 3>(bool, bool, int);

// The 8-pixel loops on AVX2 (SpanWide.h) for a family, by depth test,
// blending and texture function; only for states with DrawState::wide set.
// Only 32 and 24-bit textures have them (by UV their texels are gathered,
// by S/T/Q read one by one), which measured faster than the 4-pixel loops;
// the other families measured no faster.
template <int kTexBits, bool kStq>
SpanLoops PickWideZ(int z, bool blend, int tfx);
extern template SpanLoops PickWideZ<24, false>(int, bool, int);
extern template SpanLoops PickWideZ<32, false>(int, bool, int);
extern template SpanLoops PickWideZ<24, true>(int, bool, int);
extern template SpanLoops PickWideZ<32, true>(int, bool, int);

}  // namespace console::gs::raster
