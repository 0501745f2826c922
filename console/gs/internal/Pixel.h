// The general pixel pipeline, shared by the one-pixel span of Draw.cpp and
// the span loops that follow it exactly (SpanFull*.cpp): attributes stepped
// in float and double, fragments made from them, every stage of the pipeline.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <xmmintrin.h>

#include "console/gs/internal/Span.h"
#include "console/gs/internal/State.h"

namespace console::gs::raster {

// Whether the alpha test can fail a pixel (ALWAYS, or the test off, cannot).
inline bool AlphaTested(const DrawState& d) { return d.ate && d.atst != 1; }

inline bool AlphaPass(const DrawState& d, int a) {
  switch (d.atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < d.aref;
    case 3: return a <= d.aref;
    case 4: return a == d.aref;
    case 5: return a >= d.aref;
    case 6: return a > d.aref;
    default: return a != d.aref;
  }
}

// Reads a frame pixel as RGBA8 and its raw value.
inline uint32_t ReadFrame(const DrawState& d, uint8_t* mem, uint32_t e) {
  if (d.fbBits == 16) {
    uint16_t v;
    std::memcpy(&v, mem + 2 * e, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, mem + 4 * e, 4);
  return v;
}

inline uint32_t FrameToRgba(const DrawState& d, uint32_t raw) {
  if (d.fbBits == 16) {
    return ((raw & 31) << 3) | (((raw >> 5) & 31) << 11) | (((raw >> 10) & 31) << 19) | ((raw & 0x8000) ? 0x80000000u : 0);
  }
  if (d.fbBits == 24) return (raw & 0xFFFFFF) | 0x80000000u;  // no stored alpha: blending sees 1.0
  return raw;
}

inline uint32_t ReadZ(const DrawState& d, uint8_t* mem, uint32_t e) {
  if (d.zBits == 16) {
    uint16_t v;
    std::memcpy(&v, mem + 2 * e, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, mem + 4 * e, 4);
  return d.zBits == 24 ? (v & 0xFFFFFF) : v;
}

inline void WriteZ(const DrawState& d, uint8_t* mem, uint32_t e, uint32_t z) {
  if (d.zBits == 16) {
    uint16_t v = static_cast<uint16_t>(z);
    std::memcpy(mem + 2 * e, &v, 2);
  } else if (d.zBits == 24) {
    uint32_t old;
    std::memcpy(&old, mem + 4 * e, 4);
    old = (old & 0xFF000000u) | (z & 0xFFFFFF);
    std::memcpy(mem + 4 * e, &old, 4);
  } else {
    std::memcpy(mem + 4 * e, &z, 4);
  }
}

// One pixel through the pipeline after its texture function: fog, the
// tests, blending, dithering and the masked writes. fbE/zE: element
// addresses of the pixel.
inline void ShadeFrag(const DrawState& d, uint8_t* mem, int x, int y, uint32_t fbE, uint32_t zE, Frag f) {
  if (d.fge) {
    f.r = (f.fog * f.r + (255 - f.fog) * d.fogR) >> 8;
    f.g = (f.fog * f.g + (255 - f.fog) * d.fogG) >> 8;
    f.b = (f.fog * f.b + (255 - f.fog) * d.fogB) >> 8;
  }
  bool writeFb = true, writeZ = d.zte && !d.zmsk, writeAlpha = true;
  if (d.ate && !AlphaPass(d, f.a)) {
    switch (d.afail) {
      case 0: return;                                            // KEEP
      case 1: writeZ = false; break;                             // FB_ONLY
      case 2: writeFb = false; break;                            // ZB_ONLY
      default: writeZ = false; writeAlpha = d.fbBits != 32; break;  // RGB_ONLY
    }
    if (d.afail == 3 && d.fbBits == 16) writeAlpha = true;  // only 32-bit frames keep their alpha apart
  }
  uint32_t raw = 0;
  bool haveRaw = false;
  if (d.date && d.fbBits != 24) {
    raw = ReadFrame(d, mem, fbE);
    haveRaw = true;
    bool bit = d.fbBits == 16 ? (raw & 0x8000) : (raw & 0x80000000u);
    if (bit != d.datm) return;
  }
  if (d.zte) {
    uint32_t z = std::min(f.z, d.zMax);
    if (d.ztst != 1) {
      if (d.ztst == 0) return;
      uint32_t old = ReadZ(d, mem, zE);
      if (d.ztst == 2 ? z < old : z <= old) return;
    }
    if (writeZ) WriteZ(d, mem, zE, z);
  }
  if (!writeFb) return;
  bool blend = d.abe && (!d.pabe || (f.a & 0x80));
  if (blend || d.fbmsk || d.fbBits == 24 || !writeAlpha || d.fbBits == 16) {
    if (!haveRaw) raw = ReadFrame(d, mem, fbE);
  }
  if (blend) {
    uint32_t dst = FrameToRgba(d, raw);
    int ad = static_cast<int>(dst >> 24);
    f.r = BlendChannel(d, f.r, static_cast<int>(dst & 255), f.a, ad);
    f.g = BlendChannel(d, f.g, static_cast<int>((dst >> 8) & 255), f.a, ad);
    f.b = BlendChannel(d, f.b, static_cast<int>((dst >> 16) & 255), f.a, ad);
  }
  if (d.dthe) {
    int dm = d.dimx[y & 3][x & 3];
    f.r += dm, f.g += dm, f.b += dm;
  }
  if (d.colclamp) {
    f.r = Clamp255(f.r), f.g = Clamp255(f.g), f.b = Clamp255(f.b);
  } else {
    f.r &= 255, f.g &= 255, f.b &= 255;
  }
  int a = f.a | (d.fba ? 0x80 : 0);
  if (d.fbBits == 16) {
    uint32_t v = static_cast<uint32_t>((f.r >> 3) | ((f.g >> 3) << 5) | ((f.b >> 3) << 10) | ((a & 0x80) << 8));
    uint32_t m = d.fbmsk;
    uint32_t mask16 = ((m >> 3) & 31) | (((m >> 11) & 31) << 5) | (((m >> 19) & 31) << 10) | (((m >> 31) & 1) << 15);
    if (!writeAlpha) mask16 |= 0x8000;
    uint16_t out = static_cast<uint16_t>((raw & mask16) | (v & ~mask16));
    std::memcpy(mem + 2 * fbE, &out, 2);
    return;
  }
  uint32_t v = static_cast<uint32_t>(f.r | (f.g << 8) | (f.b << 16) | (a << 24));
  uint32_t mask = d.fbmsk;
  if (d.fbBits == 24 || !writeAlpha) mask |= 0xFF000000u;
  v = (raw & mask) | (v & ~mask);
  std::memcpy(mem + 4 * fbE, &v, 4);
}

// ---------------------------------------------------------------------------
// Interpolation.

inline Attrs Add(const Attrs& x, const Attrs& y, float k) {
  return {x.r + y.r * k, x.g + y.g * k, x.b + y.b * k, x.a + y.a * k, x.f + y.f * k,
          x.s + y.s * k, x.t + y.t * k, x.q + y.q * k, x.z + y.z * static_cast<double>(k)};
}
inline int ToColor(float c) { return !(c > 0.0f) ? 0 : c >= 255.0f ? 255 : static_cast<int>(c); }  // NaN: 0

// The level of detail of the last Q a span met: a sprite's Q, and often a
// span's, does not change from pixel to pixel, and its logarithm is dear.
struct LodCache {
  uint32_t qBits = 0;
  float lod = 0;
  bool valid = false;
  float Of(const TextureState& ts, float aq) {
    uint32_t bits;
    std::memcpy(&bits, &aq, 4);
    if (valid && bits == qBits) return lod;
    float q = std::fabs(aq);
    float lg = q > 0.0f ? -std::log2(q) : 16.0f;
    qBits = bits, valid = true;
    lod = lg * static_cast<float>(1 << ts.l) + ts.k;
    return lod;
  }
};

// Interpolated depth as the 32-bit depth value: NaN and negatives give 0.
// Without a branch: the max takes its second operand (0) where z is NaN or
// a zero, and the bounded value truncates as the 32-bit value does.
inline uint32_t ToDepth(double z) {
  const __m128d bounded = _mm_min_sd(_mm_max_sd(_mm_set_sd(z), _mm_setzero_pd()), _mm_set_sd(4294967295.0));
  return static_cast<uint32_t>(_mm_cvttsd_si64(bounded));
}

// The 4-pixel loops' depth test (kZ 2 GEQUAL, 3 GREATER) and write of one
// pixel at depth element zE; false when the pixel fails the test.
template <int kZ>
inline bool DepthTestAndWrite(uint8_t* mem, uint32_t zE, uint32_t zv, bool zwrite, bool z24) {
  uint32_t old = 0;
  if (kZ >= 2 || (zwrite && z24)) std::memcpy(&old, mem + 4 * zE, 4);
  if constexpr (kZ >= 2) {
    const uint32_t cmp = z24 ? old & 0xFFFFFF : old;
    if (kZ == 2 ? zv < cmp : zv <= cmp) return false;
  }
  if (zwrite) {
    if (z24) zv = (old & 0xFF000000u) | (zv & 0xFFFFFF);
    std::memcpy(mem + 4 * zE, &zv, 4);
  }
  return true;
}

// Turns interpolated attributes into a fragment.
inline Frag MakeFrag(const DrawState& d, const Attrs& a, LodCache& lods) {
  Frag f;
  f.r = ToColor(a.r), f.g = ToColor(a.g), f.b = ToColor(a.b), f.a = ToColor(a.a);
  f.fog = ToColor(a.f);
  f.z = ToDepth(a.z);
  f.u = f.v = 0;
  f.lod = 0;
  if (d.tme) {
    if (d.fst) {
      f.u = a.s, f.v = a.t;
    } else {
      float iq = a.q != 0.0f ? 1.0f / a.q : 0.0f;
      f.u = a.s * iq * static_cast<float>(d.tex.level[0].w);
      f.v = a.t * iq * static_cast<float>(d.tex.level[0].h);
    }
    if (d.tex.mxl > 0 || d.tex.mmag != d.tex.mmin) {
      f.lod = d.tex.lcm ? d.tex.k : lods.Of(d.tex, a.q);
    }
  }
  return f;
}

// ---------------------------------------------------------------------------
// Spans through the whole pipeline with the texel reads specialised on the
// texture's format: the same pixels as the one-pixel span, texel for texel.

// The format families of the texel readers (0: any format, through Fetch).
inline int FullFormat(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMZ32: return 32;
    case PSMCT24: case PSMZ24: return 24;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return 16;
    case PSMT8: return 8;
    case PSMT4: return 4;
    default: return 0;
  }
}

// TextureState::Fetch for a format family, inline.
template <int kFmt>
struct TexelReader {
  const TextureState& ts;
  const uint8_t* mem;
  uint32_t operator()(int lv, int x, int y) const {
    if constexpr (kFmt == 0) {
      return ts.Fetch(lv, x, y);
    } else {
      const Surface& s = ts.level[lv].surf;
      const Layout& l = *s.l;
      const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
      const uint32_t page = (uy >> l.shiftH) * s.pagesPerRow + (ux >> l.shiftW);
      const uint32_t inPage = l.table[((uy & (l.pageH - 1)) << l.shiftW) | (ux & (l.pageW - 1))];
      const uint32_t e = (s.bp * s.perBlock + page * s.perPage + inPage) & s.mask;
      if constexpr (kFmt == 32 || kFmt == 24) {
        uint32_t v;
        std::memcpy(&v, mem + 4 * e, 4);
        if constexpr (kFmt == 24) {
          v &= 0xFFFFFF;
          v |= static_cast<uint32_t>((ts.aem && v == 0) ? 0 : ts.ta0) << 24;
        }
        return v;
      } else if constexpr (kFmt == 16) {
        uint16_t v;
        std::memcpy(&v, mem + 2 * e, 2);
        return Expand16(v, ts.ta0, ts.ta1, ts.aem);
      } else if constexpr (kFmt == 8) {
        return ts.palette[mem[e]];
      } else {
        return ts.palette[(mem[e >> 1] >> ((e & 1) * 4)) & 15];
      }
    }
  }
};

// Pixels x0..x1-1 of row y (inside the scissor), attributes `a` at x0
// stepping by `dx`, as the one-pixel span draws them.
template <int kFmt>
void FullSpan(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const Surface& fb = d.fb;
  const Surface& zb = d.zb;
  const uint32_t fbRow = fb.RowBase(static_cast<uint32_t>(y)), zRow = zb.RowBase(static_cast<uint32_t>(y));
  const TexelReader<kFmt> fetch{d.tex, mem};
  LodCache lods;
  Attrs a = start;
  for (int x = x0; x < x1; ++x) {
    uint32_t fbE = (fbRow + fb.ColOffset(static_cast<uint32_t>(x))) & fb.mask;
    uint32_t zE = (zRow + zb.ColOffset(static_cast<uint32_t>(x))) & zb.mask;
    Frag f = MakeFrag(d, a, lods);
    if (d.tme) TextureFunction(d, f, SampleWith(d.tex, f.u, f.v, f.lod, fetch));
    ShadeFrag(d, mem, x, y, fbE, zE, f);
    a = Add(a, dx, 1.0f);
  }
}

// ---------------------------------------------------------------------------
// Bilinear spans: textures filtered at level 0 whatever the level of detail
// (or, kAnyFilter, sampled as SampleWith does with any filter and mip levels),
// through the stages the fast path covers and, one pixel at a time, fog and
// the alpha test (no destination alpha test, dithering or 16-bit buffers),
// with the one-pixel span's float and double attribute steps. Specialised on the texture format, the depth
// test (0: off, 1: always, 2: GEQUAL, 3: GREATER) and blending.

// Whether every sample of the draw's texture is the bilinear one of level 0.
inline bool BilinearAtLevel0(const TextureState& ts) {
  return ts.mxl == 0 && ts.mmag == 1 && (ts.mmin == 1 || ts.mmin == 4 || ts.mmin == 5);
}

// Lerp4 of (a, b) by wab, then of (c, d) by wab, then of the two by wcd, as
// (x * (256 - w) + y * w) >> 8 per channel: the same as Lerp4's
// x + (((y - x) * w) >> 8), since x * 256 leaves the shift's floor alone.
inline uint32_t Bilerp(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int wab, int wcd) {
  const __m128i zero = _mm_setzero_si128();
  __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b))), zero);
  __m128i cd = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_cvtsi32_si128(static_cast<int>(d))), zero);
  const __m128i w1 = _mm_set1_epi32((wab << 16) | (256 - wab));
  __m128i top = _mm_srli_epi32(_mm_madd_epi16(ab, w1), 8), bottom = _mm_srli_epi32(_mm_madd_epi16(cd, w1), 8);
  __m128i tb = _mm_or_si128(top, _mm_slli_epi32(bottom, 16));
  __m128i out = _mm_srli_epi32(_mm_madd_epi16(tb, _mm_set1_epi32((wcd << 16) | (256 - wcd))), 8);
  out = _mm_packs_epi32(out, out);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
}

// Texels of level 0 through the draw's offset tables, by format family;
// coordinates already wrapped.
template <int kFmt>
struct LevelZeroTexels {
  const uint8_t* mem;
  const uint32_t* texRow;
  const uint32_t* texCol;
  const uint32_t* pageTable;
  const uint32_t* palette;
  uint32_t texMask;
  int pageW, pageH, pageShift;
  bool aem;
  uint8_t ta0, ta1;
  LevelZeroTexels(const DrawState& d, const uint8_t* m)
      : mem(m), texRow(d.texRow), texCol(d.texCol), pageTable(d.tex.level[0].surf.l->table), palette(d.tex.palette),
        texMask(d.tex.level[0].surf.mask), pageW(d.tex.level[0].surf.l->pageW), pageH(d.tex.level[0].surf.l->pageH),
        pageShift(d.tex.level[0].surf.l->shiftW), aem(d.tex.aem), ta0(d.tex.ta0), ta1(d.tex.ta1) {}
  uint32_t operator()(int iu, int iv) const {
    if constexpr (kFmt == 8 || kFmt == 4) {
      uint32_t inPage = pageTable[((iv & (pageH - 1)) << pageShift) | (iu & (pageW - 1))];
      uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023] + inPage) & texMask;
      return palette[kFmt == 8 ? mem[e] : (mem[e >> 1] >> ((e & 1) * 4)) & 15];
    } else if constexpr (kFmt == 16) {
      uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023]) & texMask;
      uint16_t raw;
      std::memcpy(&raw, mem + 2 * e, 2);
      return Expand16(raw, ta0, ta1, aem);
    } else {
      uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023]) & texMask;
      uint32_t v;
      std::memcpy(&v, mem + 4 * e, 4);
      if constexpr (kFmt == 24) {
        v &= 0xFFFFFF;
        v |= static_cast<uint32_t>((aem && v == 0) ? 0 : ta0) << 24;
      }
      return v;
    }
  }
};

// SampleWith's choice of levels for one level of detail: the level (and the
// next, with its weight in 256ths, when between two) and the filter.
struct MipChoice {
  int lv = 0, next = 0, w = 0;
  bool linear = false, two = false;
};
inline MipChoice ChooseLevels(const TextureState& ts, float lod) {
  MipChoice c;
  if (lod < 0.0f || ts.mxl == 0) {
    c.linear = lod < 0.0f ? ts.mmag == 1 : (ts.mmin == 1 || ts.mmin == 4 || ts.mmin == 5);
    return c;
  }
  switch (ts.mmin) {
    case 0: return c;
    case 1: c.linear = true; return c;
    case 2:
    case 4:
      c.lv = c.next = std::min(static_cast<int>(lod + 0.5f), ts.mxl);
      c.linear = ts.mmin == 4;
      return c;
    default:
      c.lv = std::min(static_cast<int>(lod), ts.mxl);
      c.next = std::min(c.lv + 1, ts.mxl);
      c.w = c.lv == c.next ? 0 : static_cast<int>((lod - static_cast<float>(static_cast<int>(lod))) * 256.0f);
      c.linear = ts.mmin == 5;
      c.two = c.w != 0;  // a zero weight leaves the first level's colour as it is
      return c;
  }
}

// SampleWith for indexed 8-bit textures with mip levels: each level's
// address terms and swizzle table read once per span, the palette already
// RGBA8, and the three bilinear blends in one go (Bilerp gives Lerp4's bits).
struct MipTexels8 {
  struct Level {
    uint32_t base = 0, rowStride = 0, perPage = 0, mask = 0, shiftW = 0, shiftH = 0, pageWm = 0, pageHm = 0;
    const uint32_t* table = nullptr;
    int umask = 0, vmask = 0;
    float scale = 1.0f;
  };
  const TextureState& ts;
  const uint8_t* mem;
  bool repeat;
  Level lvl[7];
  MipTexels8(const TextureState& t, const uint8_t* m) : ts(t), mem(m), repeat(t.wms == 0 && t.wmt == 0) {
    for (int i = 0; i <= std::min(t.mxl, 6); ++i) {
      const Surface& s = t.level[i].surf;
      Level& L = lvl[i];
      L.base = s.bp * s.perBlock, L.rowStride = s.pagesPerRow * s.perPage, L.perPage = s.perPage, L.mask = s.mask;
      L.shiftW = s.l->shiftW, L.shiftH = s.l->shiftH, L.pageWm = s.l->pageW - 1, L.pageHm = s.l->pageH - 1;
      L.table = s.l->table;
      L.umask = t.level[i].w - 1, L.vmask = t.level[i].h - 1;
      L.scale = 1.0f / static_cast<float>(1 << i);
    }
  }
  uint32_t Texel(const Level& L, int x, int y) const {
    const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    const uint32_t e = (L.base + (uy >> L.shiftH) * L.rowStride + (ux >> L.shiftW) * L.perPage +
                        L.table[((uy & L.pageHm) << L.shiftW) | (ux & L.pageWm)]) &
                       L.mask;
    return ts.palette[mem[e]];
  }
  // floor of a bounded coordinate without a library call (those past 2^24
  // are whole already).
  static int Floor(float f) {
    int i = static_cast<int>(f);
    return i - (static_cast<float>(i) > f);
  }
  uint32_t One(int lv, bool linear, float u, float v) const {
    const Level& L = lvl[lv];
    float lu = u * L.scale, lvv = v * L.scale;
    if (!linear) {
      const int iu = Floor(lu), iv = Floor(lvv);
      if (repeat) return Texel(L, iu & L.umask, iv & L.vmask);
      return Texel(L, ts.WrapU(lv, iu), ts.WrapV(lv, iv));
    }
    lu -= 0.5f;
    lvv -= 0.5f;
    const int iu = Floor(lu), iv = Floor(lvv);
    const int wu = static_cast<int>((lu - static_cast<float>(iu)) * 256.0f);
    const int wv = static_cast<int>((lvv - static_cast<float>(iv)) * 256.0f);
    int xa, xb, ya, yb;
    if (repeat) {
      xa = iu & L.umask, xb = (iu + 1) & L.umask, ya = iv & L.vmask, yb = (iv + 1) & L.vmask;
    } else {
      xa = ts.WrapU(lv, iu), xb = ts.WrapU(lv, iu + 1), ya = ts.WrapV(lv, iv), yb = ts.WrapV(lv, iv + 1);
    }
    return Bilerp(Texel(L, xa, ya), Texel(L, xb, ya), Texel(L, xa, yb), Texel(L, xb, yb), wu, wv);
  }
  uint32_t Sample(const MipChoice& c, float u, float v) const {
    u = BoundTexel(u);
    v = BoundTexel(v);
    const uint32_t first = One(c.lv, c.linear, u, v);
    if (!c.two) return first;
    return Lerp4(first, One(c.next, c.linear, u, v), c.w);
  }
};

template <int kFmt, int kZ, bool kBlend, bool kAnyFilter = false>
void BilinearSpan(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y)), zRow = d.zb.RowBase(static_cast<uint32_t>(y));
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t* const zCol = d.zCol;
  const uint32_t* const fbCol = d.fbCol;
  const TextureState& tex = d.tex;
  const bool repeat = tex.wms == 0 && tex.wmt == 0;
  const int umask = tex.level[0].w - 1, vmask = tex.level[0].h - 1;
  const float tw = static_cast<float>(tex.level[0].w), th = static_cast<float>(tex.level[0].h);
  const bool fst = d.fst;
  const uint32_t zMax = d.zMax;
  const bool zwrite = !d.zmsk, z24 = d.zBits == 24;
  const bool fb24 = d.fbBits == 24;
  const uint32_t keep = d.fbmsk | (fb24 ? 0xFF000000u : 0);
  const bool readFb = kBlend || keep != 0;
  const BlendOne blend(d);
  const uint32_t fbaBit = d.fba ? 0x80u : 0u;
  const bool alphaTest = AlphaTested(d), fog = d.fge;
  const LevelZeroTexels<kFmt> texel(d, mem);
  const TexelReader<kFmt> anyLevel{d.tex, mem};
  LodCache lods;
  // 8-bit mipmapped textures: the levels' terms once per span, and the
  // choice of levels again only when the level of detail changes.
  struct Empty {
    Empty(const TextureState&, const uint8_t*) {}
  };
  const std::conditional_t<kAnyFilter && kFmt == 8, MipTexels8, Empty> mip8(tex, mem);
  MipChoice choice;
  uint32_t choiceLod = 0;
  bool choiceValid = false;
  const int tfx = tex.tfx;
  const bool tcc = tex.tcc;
  // Colours and depth that do not step (sprites, flat shading) are made once.
  const bool flatColour = ColoursFlat(dx);
  const bool flatDepth = dx.z == 0.0;
  auto depth = [zMax](double az) {
    return std::min(ToDepth(az), zMax);
  };
  const int r0 = ToColor(start.r), g0 = ToColor(start.g), b0 = ToColor(start.b), a0 = ToColor(start.a);
  const uint32_t z0 = depth(start.z);
  Attrs a = start;
  for (int x = x0; x < x1; ++x, a = Add(a, dx, 1.0f)) {
    Frag f;
    if (flatColour) {
      f.r = r0, f.g = g0, f.b = b0, f.a = a0;
    } else {
      f.r = ToColor(a.r), f.g = ToColor(a.g), f.b = ToColor(a.b), f.a = ToColor(a.a);
    }
    uint32_t zE = 0, z = 0;
    if constexpr (kZ != 0) {
      z = flatDepth ? z0 : depth(a.z);
      zE = (zRow + zCol[x & 2047]) & zMask;
      if constexpr (kZ >= 2) {
        uint32_t old;
        std::memcpy(&old, mem + 4 * zE, 4);
        if (z24) old &= 0xFFFFFF;
        if (kZ == 2 ? z < old : z <= old) continue;
      }
    }
    float u, v;
    if (fst) {
      u = a.s, v = a.t;
    } else {
      float iq = a.q != 0.0f ? 1.0f / a.q : 0.0f;
      u = a.s * iq * tw;
      v = a.t * iq * th;
    }
    // SampleWith's bilinear sample of level 0.
    auto bilinear0 = [&] {
      float lu = BoundTexel(u) - 0.5f, lv = BoundTexel(v) - 0.5f;
      // floor without a library call: the bounded values convert exactly, and
      // those past 2^24 are whole already.
      int iu = static_cast<int>(lu), iv = static_cast<int>(lv);
      iu -= static_cast<float>(iu) > lu, iv -= static_cast<float>(iv) > lv;
      int wu = static_cast<int>((lu - static_cast<float>(iu)) * 256.0f), wv = static_cast<int>((lv - static_cast<float>(iv)) * 256.0f);
      int xa, xb, ya, yb;
      if (repeat) {
        xa = iu & umask, xb = (iu + 1) & umask, ya = iv & vmask, yb = (iv + 1) & vmask;
      } else {
        xa = tex.WrapU(0, iu), xb = tex.WrapU(0, iu + 1), ya = tex.WrapV(0, iv), yb = tex.WrapV(0, iv + 1);
      }
      return Bilerp(texel(xa, ya), texel(xb, ya), texel(xa, yb), texel(xb, yb), wu, wv);
    };
    uint32_t t;
    if constexpr (kAnyFilter) {  // MakeFrag's level of detail, and the whole of SampleWith
      float lod = 0;
      if (tex.mxl > 0 || tex.mmag != tex.mmin) lod = tex.lcm ? tex.k : lods.Of(tex, a.q);
      if (tex.mxl == 0 && kFmt != 8) {  // level 0 alone: SampleWith's nearest or bilinear sample of it
        const bool linear = lod < 0.0f ? tex.mmag == 1 : (tex.mmin == 1 || tex.mmin == 4 || tex.mmin == 5);
        if (linear) {
          t = bilinear0();
        } else {
          const int iu = FloorToInt(u), iv = FloorToInt(v);
          t = repeat ? texel(iu & umask, iv & vmask) : texel(tex.WrapU(0, iu), tex.WrapV(0, iv));
        }
      } else if constexpr (kFmt == 8) {
        uint32_t lodBits;
        std::memcpy(&lodBits, &lod, 4);
        if (!choiceValid || lodBits != choiceLod) choice = ChooseLevels(tex, lod), choiceLod = lodBits, choiceValid = true;
        t = mip8.Sample(choice, u, v);
      } else {
        t = SampleWith(tex, u, v, lod, anyLevel);
      }
    } else {
      t = bilinear0();
    }
    if (tfx == 0) {  // MODULATE, the common case, inline
      f.r = std::min((f.r * static_cast<int>(t & 255)) >> 7, 255);
      f.g = std::min((f.g * static_cast<int>((t >> 8) & 255)) >> 7, 255);
      f.b = std::min((f.b * static_cast<int>((t >> 16) & 255)) >> 7, 255);
      if (tcc) f.a = std::min((f.a * static_cast<int>(t >> 24)) >> 7, 255);
    } else {
      TextureFunction(d, f, t);
    }
    if (fog) {  // towards the fog colour, as ShadeFrag mixes it
      const int k = ToColor(a.f);
      f.r = (k * f.r + (255 - k) * d.fogR) >> 8;
      f.g = (k * f.g + (255 - k) * d.fogG) >> 8;
      f.b = (k * f.b + (255 - k) * d.fogB) >> 8;
    }
    // The alpha test, as ShadeFrag takes it: a failing pixel keeps all, or
    // writes only the frame, only the depth, or only the frame's colours.
    bool writeZ = zwrite, writeFb = true;
    uint32_t keepHere = keep;
    if (alphaTest && !AlphaPass(d, f.a)) {
      if (d.afail == 0) continue;
      if (d.afail == 2) writeFb = false;
      else writeZ = false;
      if (d.afail == 3) keepHere |= 0xFF000000u;  // 24 and 32-bit frames keep their alpha
    }
    if constexpr (kZ != 0) {
      if (writeZ) {
        if (z24) {
          uint32_t old;
          std::memcpy(&old, mem + 4 * zE, 4);
          z = (old & 0xFF000000u) | (z & 0xFFFFFF);
        }
        std::memcpy(mem + 4 * zE, &z, 4);
      }
    }
    if (!writeFb) continue;
    const uint32_t fbE = (fbRow + fbCol[x & 2047]) & fbMask;
    uint32_t raw = 0;
    if (readFb || keepHere != 0) std::memcpy(&raw, mem + 4 * fbE, 4);
    if constexpr (kBlend) blend(raw, f.r, f.g, f.b, f.a);
    uint32_t out = static_cast<uint32_t>(f.r | (f.g << 8) | (f.b << 16)) | (static_cast<uint32_t>(f.a) | fbaBit) << 24;
    out = (raw & keepHere) | (out & ~keepHere);
    std::memcpy(mem + 4 * fbE, &out, 4);
  }
}

// TextureState::WrapU/WrapV on four lanes (WrapTerms).
struct Wrap4 {
  bool clamp;
  __m128i a, b;
  Wrap4(int mode, int size, int lo, int hi) {
    const WrapTerms w = WrapTermsOf(mode, size, lo, hi);
    clamp = w.clamp, a = _mm_set1_epi32(w.a), b = _mm_set1_epi32(w.b);
  }
  __m128i operator()(__m128i x) const { return Apply(clamp, x, a, b); }
  // The wrap with a and b given lane by lane (a mipmap's lanes each at their level).
  static __attribute__((always_inline)) __m128i Apply(bool clamp, __m128i x, __m128i a, __m128i b) {
    if (!clamp) return _mm_and_si128(_mm_or_si128(_mm_and_si128(x, a), b), _mm_set1_epi32(1023));
    const __m128i m = Select(_mm_cmpgt_epi32(x, b), b, x);  // min(x, hi)
    return Select(_mm_cmpgt_epi32(a, m), a, m);             // max(lo, that)
  }
};

// FloorToInt on four lanes of coordinates BoundTexel has bounded (those past
// 2^24 are whole already).
inline __m128i Floor4(__m128 x) {
  const __m128i i = _mm_cvttps_epi32(x);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x)));
}

// The texel coordinates of four pixels from their S, T and Q (ph[1..3]), as
// MakeFrag makes them, bounded by BoundTexel.
struct TexelUv4 {
  const bool fst;
  const __m128 tw, th;
  explicit TexelUv4(const DrawState& d)
      : fst(d.fst),
        tw(_mm_set1_ps(static_cast<float>(d.tex.level[0].w))),
        th(_mm_set1_ps(static_cast<float>(d.tex.level[0].h))) {}
  __attribute__((always_inline)) void operator()(const __m128 ph[4], __m128& u, __m128& v) const {
    u = ph[1], v = ph[2];
    if (!fst) {
      const __m128 iq = ReciprocalQ4(ph[3]);
      u = _mm_mul_ps(_mm_mul_ps(u, iq), tw);
      v = _mm_mul_ps(_mm_mul_ps(v, iq), th);
    }
    const __m128 hi = _mm_set1_ps(1073741824.0f), lo = _mm_set1_ps(-1073741824.0f);
    u = _mm_max_ps(_mm_min_ps(u, hi), lo);
    v = _mm_max_ps(_mm_min_ps(v, hi), lo);
  }
};

// The fragment colour of a span whose colours do not step, as 16-bit lanes
// r g b a of two pixels (ToColor on each channel).
inline __m128i FlatColour2(const Attrs& a) {
  __m128i c = _mm_cvttps_epi32(
      _mm_min_ps(_mm_max_ps(_mm_setr_ps(a.r, a.g, a.b, a.a), _mm_setzero_ps()), _mm_set1_ps(255.0f)));
  return _mm_packs_epi32(c, c);
}

// ToColor on four lanes: NaN and negatives 0, 255 and above 255.
inline __m128i ToColor4(__m128 c) {
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

// The colours of a span's groups of 4 as 16-bit lanes r g b a, two pixels a
// register: made once where no channel steps, else each pixel's r g b a
// converted and two pixels packed into a register (the lanes stay in the
// order the pixels stepped them, with no transposing).
struct GroupColours {
  const bool flat;
  const __m128i flat2;
  GroupColours(const Attrs& start, const Attrs& dx)
      : flat(ColoursFlat(dx)), flat2(flat ? FlatColour2(start) : _mm_setzero_si128()) {}
  __attribute__((always_inline)) void Get(const __m128 px[4], __m128i& p01, __m128i& p23) const {
    if (flat) {
      p01 = p23 = flat2;
      return;
    }
    p01 = _mm_packs_epi32(ToColor4(px[0]), ToColor4(px[1])), p23 = _mm_packs_epi32(ToColor4(px[2]), ToColor4(px[3]));
  }
};

// Four 32-bit lanes as 16-bit lanes, each in the four lanes of its pixel.
inline void Spread4(__m128i w, __m128i& w01, __m128i& w23) {
  __m128i p = _mm_packs_epi32(w, w);
  p = _mm_unpacklo_epi16(p, p);
  w01 = _mm_unpacklo_epi32(p, p), w23 = _mm_unpackhi_epi32(p, p);
}

// The fog stage of the 4-pixel loops, as ShadeFrag mixes it: each pixel's
// colour towards the fog colour by ToColor of its F (f: the four pixels'
// F), alpha left alone. The sums stay below 2^16: the colours are 0..255.
struct Fog4 {
  const bool on;
  const __m128i colour;  // 16-bit lanes r g b 0 of two pixels
  explicit Fog4(const DrawState& d)
      : on(d.fge),
        colour(_mm_setr_epi16(static_cast<int16_t>(d.fogR), static_cast<int16_t>(d.fogG), static_cast<int16_t>(d.fogB), 0,
                              static_cast<int16_t>(d.fogR), static_cast<int16_t>(d.fogG), static_cast<int16_t>(d.fogB), 0)) {}
  __attribute__((always_inline)) void operator()(__m128 f, __m128i& p01, __m128i& p23) const {
    if (!on) return;
    __m128i k01, k23;
    Spread4(ToColor4(f), k01, k23);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0), k255 = _mm_set1_epi16(255);
    auto mix = [&](__m128i p, __m128i k) __attribute__((always_inline)) {
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(k, p), _mm_mullo_epi16(_mm_sub_epi16(k255, k), colour));
      return Select(alphaLanes, p, _mm_srli_epi16(sum, 8));
    };
    p01 = mix(p01, k01), p23 = mix(p23, k23);
  }
};

// (x * (256 - w) + y * w) >> 8 on 16-bit lanes (Lerp4's bits): the sum
// stays below 2^16.
inline __m128i Lerp16(__m128i x, __m128i y, __m128i w) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(_mm_set1_epi16(256), w)), _mm_mullo_epi16(y, w)), 8);
}

// Bilerp of four pixels' texels a (u, v), b (u + 1, v), c (u, v + 1) and
// d (u + 1, v + 1) by the weights spread as Spread4 gives them: 16-bit
// lanes of pixels 0, 1 and 2, 3.
inline void Bilerp4(__m128i a4, __m128i b4, __m128i c4, __m128i d4, __m128i wu01, __m128i wu23, __m128i wv01,
                    __m128i wv23, __m128i& t01, __m128i& t23) {
  const __m128i zero = _mm_setzero_si128();
  t01 = Lerp16(Lerp16(_mm_unpacklo_epi8(a4, zero), _mm_unpacklo_epi8(b4, zero), wu01),
               Lerp16(_mm_unpacklo_epi8(c4, zero), _mm_unpacklo_epi8(d4, zero), wu01), wv01);
  t23 = Lerp16(Lerp16(_mm_unpackhi_epi8(a4, zero), _mm_unpackhi_epi8(b4, zero), wu23),
               Lerp16(_mm_unpackhi_epi8(c4, zero), _mm_unpackhi_epi8(d4, zero), wu23), wv23);
}

// The bilinear span of a screen copy (Copy.h): false, drawing nothing, for
// spans that are not one.
template <int kFmt, int kZ, bool kBlend, int kTfx>
bool UniformBilinearSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx);

// What the 4 and 8-pixel loops step along a span: r g b a and f s t q as
// two vectors, depth as a double, and where the depth buffer's row lies.
// Colours that do not step need no turning into lanes, and a depth that
// does not step is made once. F, S, T and Q that do not step go into lanes
// once (adding zero could only turn -0 into 0, which every later stage
// takes alike). What does not step is still stepped, by zero, and left
// unread: a test a pixel cost more than the adds.
struct Steps4Base {
  __m128 lo, hi;
  const __m128 dxLo, dxHi;
  double z;
  const double dz;
  uint8_t* const mem;
  const uint32_t* const zCol;
  const uint32_t zRow, zMask, zMax;
  const bool zwrite;
  const bool flatColour, flatDepth, flatHi;
  const uint32_t z0;  // the depth of every pixel where it does not step
  // Steps past a pixel outside the span ([0]: -0, which leaves every value
  // as it is) and inside it ([1]).
  const __m128 loStep[2], hiStep[2];
  const double zStep[2];
  Steps4Base(const DrawState& d, int y, uint8_t* m, const Attrs& start, const Attrs& dx)
      : lo(_mm_setr_ps(start.r, start.g, start.b, start.a)),
        hi(_mm_setr_ps(start.f, start.s, start.t, start.q)),
        dxLo(_mm_setr_ps(dx.r, dx.g, dx.b, dx.a)),
        dxHi(_mm_setr_ps(dx.f, dx.s, dx.t, dx.q)),
        z(start.z),
        dz(dx.z),
        mem(m),
        zCol(d.zCol),
        zRow(d.zb.RowBase(static_cast<uint32_t>(y))),
        zMask(d.zb.mask),
        zMax(d.zMax),
        zwrite(!d.zmsk),
        flatColour(ColoursFlat(dx)),
        flatDepth(dx.z == 0.0),
        flatHi(dx.f == 0.0f && dx.s == 0.0f && dx.t == 0.0f && dx.q == 0.0f),
        z0(std::min(ToDepth(start.z), zMax)),
        loStep{_mm_set1_ps(-0.0f), dxLo},
        hiStep{_mm_set1_ps(-0.0f), dxHi},
        zStep{-0.0, dx.z} {}
  // Steps pixels xg..xg+kN-1 as the one-pixel loop does: those outside the
  // span neither step nor draw (their px and hx are the values reached), the
  // others take r g b a into px, f s t q into hx and (kDepth) their
  // interpolated depth into zd (ToDepth and zMax turn it into the depth).
  // Returns the pixels inside the span as bits. px is left alone where the
  // colours are flat (the colour stages do not read it).
  template <int kN, bool kDepth>
  __attribute__((always_inline)) int StepPixels(int xg, int x0, int x1, __m128* px, __m128* hx, double* zd) {
    int in = 0;
    // The stepped values in locals for the group: the stores into local
    // memory could alias the members as far as the compiler knows, which
    // kept them in memory pixel by pixel. Unrolled, so that the depths stay
    // in registers for the 8-lane conversion.
    __m128 l = lo, h = hi;
    double zz = z;
    auto step = [&](int k) __attribute__((always_inline)) {
      px[k] = l, hx[k] = h;
      l = _mm_add_ps(l, dxLo), h = _mm_add_ps(h, dxHi);
      if constexpr (kDepth) zd[k] = zz, zz = zz + dz;
    };
    if (xg >= x0 && xg + kN <= x1) {  // every pixel in the span
#pragma GCC unroll 8
      for (int k = 0; k < kN; ++k) step(k);
      in = (1 << kN) - 1;
    } else {
      // No branch a pixel: a pixel outside steps by -0.
#pragma GCC unroll 8
      for (int k = 0; k < kN; ++k) {
        const int inside = xg + k >= x0 && xg + k < x1;
        px[k] = l, hx[k] = h;
        l = _mm_add_ps(l, loStep[inside]), h = _mm_add_ps(h, hiStep[inside]);
        if constexpr (kDepth) zd[k] = zz, zz = zz + zStep[inside];
        in |= inside << k;
      }
    }
    lo = l, hi = h, z = zz;
    return in;
  }
};

// The attribute and depth stepping of the 4-pixel loops: lanes of group xg
// outside the span neither step nor draw, the others step as the one-pixel
// loop does (four floats to a vector add, which rounds as the scalar adds
// do; depth as a double, pixel by pixel), and the depth test and write run
// on the four lanes at once (the pixels of a group are four elements apart
// from each other). Next gives the lanes that passed, with r g b a and
// f s t q of the four pixels in px (one vector a pixel) and ph (one vector a
// channel).
template <int kZ>
struct GroupSteps4 : Steps4Base {
  const __m128i zKeep, zCmp;
  __m128 hiLanes[4];
  GroupSteps4(const DrawState& d, int y, uint8_t* m, const Attrs& start, const Attrs& dx)
      : Steps4Base(d, y, m, start, dx),
        zKeep(_mm_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0)),
        zCmp(_mm_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1)),
        hiLanes{_mm_set1_ps(start.f), _mm_set1_ps(start.s), _mm_set1_ps(start.t), _mm_set1_ps(start.q)} {}
  __attribute__((always_inline)) int Next(int xg, int x0, int x1, __m128 px[4], __m128 ph[4]) {
    double zd[4];
    const int in = StepPixels<4, kZ != 0>(xg, x0, x1, px, ph, zd);
    int live = in;
    if (kZ >= 2 || (kZ == 1 && zwrite)) {  // ALWAYS without writes leaves depth alone
      uint8_t* const zp = mem + 4 * ((zRow + zCol[xg & 2047]) & zMask);
      auto depth = [&](int k) { return std::min(ToDepth(zd[k]), zMax); };
      const __m128i zv = flatDepth ? _mm_set1_epi32(static_cast<int32_t>(z0)) : Make4(depth(0), depth(1), depth(2), depth(3));
      const __m128i zOld = Load4(zp);
      const __m128i laneBits = _mm_set_epi32(8, 4, 2, 1);
      __m128i liveLanes = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(in), laneBits), laneBits);
      if constexpr (kZ >= 2) {  // DepthTestAndWrite's test: GEQUAL fails below the old depth, GREATER at or below
        const __m128i sign = _mm_set1_epi32(INT32_MIN);
        const __m128i zs = _mm_xor_si128(zv, sign), os = _mm_xor_si128(_mm_and_si128(zOld, zCmp), sign);
        const __m128i pass = kZ == 2 ? _mm_andnot_si128(_mm_cmpgt_epi32(os, zs), _mm_set1_epi32(-1)) : _mm_cmpgt_epi32(zs, os);
        liveLanes = _mm_and_si128(liveLanes, pass);
        live = _mm_movemask_ps(_mm_castsi128_ps(liveLanes));
      }
      if (zwrite && live != 0)
        Store4(zp, Select(liveLanes, _mm_or_si128(_mm_and_si128(zv, zCmp), _mm_and_si128(zOld, zKeep)), zOld));
    }
    if (live != 0) {
      if (flatHi) {
        ph[0] = hiLanes[0], ph[1] = hiLanes[1], ph[2] = hiLanes[2], ph[3] = hiLanes[3];
      } else {
        _MM_TRANSPOSE4_PS(ph[0], ph[1], ph[2], ph[3]);
      }
    }
    return live;
  }
};

// The stages of the 4-pixel loops after the texture function: fog,
// blending, the frame's masks and the store of the lanes in `live` (bit k:
// pixel xg + k) over the frame's group of 4 in row y.
template <bool kBlend>
struct GroupOut4 {
  uint8_t* const mem;
  const uint32_t fbRow, fbMask;
  const uint32_t* const fbCol;
  const Fog4 fog;
  const BlendFour blend;
  const __m128i vkeep, fbaBit;
  GroupOut4(const DrawState& d, int y, uint8_t* m)
      : mem(m),
        fbRow(d.fb.RowBase(static_cast<uint32_t>(y))),
        fbMask(d.fb.mask),
        fbCol(d.fbCol),
        fog(d),
        blend(d),
        vkeep(_mm_set1_epi32(static_cast<int32_t>(d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0)))),
        fbaBit(_mm_set1_epi32(d.fba ? INT32_MIN : 0)) {}
  // The frame's (and with depth, the depth buffer's) lines of pixels x0..x1-1
  // (8 pixels a line), asked for at once, so that their misses overlap.
  template <int kZ>
  void Prefetch(const GroupSteps4<kZ>& steps, int x0, int x1) const {
    for (int x = x0 & ~7; x < x1; x += 8) {
      if constexpr (kZ != 0) _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((steps.zRow + steps.zCol[x & 2047]) & steps.zMask)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((fbRow + fbCol[x & 2047]) & fbMask)), _MM_HINT_T0);
    }
  }
  // f: the four pixels' F; p01, p23: their colours after the texture function.
  __attribute__((always_inline)) void operator()(int xg, int live, __m128 f, __m128i p01, __m128i p23) const {
    fog(f, p01, p23);
    uint8_t* const fp = mem + 4 * ((fbRow + fbCol[xg & 2047]) & fbMask);
    const __m128i oldv = Load4(fp);
    if constexpr (kBlend) blend(oldv, p01, p23);
    __m128i out = _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit);
    out = _mm_or_si128(_mm_and_si128(oldv, vkeep), _mm_andnot_si128(vkeep, out));
    if (live == 15) {  // a whole group
      Store4(fp, out);
      return;
    }
    const __m128i laneBits = _mm_set_epi32(8, 4, 2, 1);
    const __m128i liveLanes = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(live), laneBits), laneBits);
    Store4(fp, Select(liveLanes, out, oldv));
  }
};

// The group walk the 4-pixel texture loops share: for each aligned group of
// 4 pixels with live lanes, the fragments' colours and texture coordinates
// go to `texture`, which turns the colours (p01, p23) into the textured
// ones; the output stage (fog, blend, masks, store) does the rest. A
// texture that needs no coordinates (kUv false) is given zeros.
template <int kZ, bool kBlend, bool kUv = true, typename Texture>
__attribute__((always_inline)) inline void WalkGroups4(const DrawState& d, int y, uint8_t* mem, int x0, int x1,
                                                       const Attrs& start, const Attrs& dx, Texture&& texture) {
  const TexelUv4 uv(d);
  const GroupColours colours(start, dx);
  const GroupOut4<kBlend> out(d, y, mem);
  GroupSteps4<kZ> steps(d, y, mem, start, dx);
  out.Prefetch(steps, x0, x1);
  // Groups of 4 aligned in the row, as the frame's columns hold them.
  for (int xg = x0 & ~3; xg < x1; xg += 4) {
    __m128 px[4], ph[4];  // r g b a of each pixel; f, s, t, q of the four pixels
    const int live = steps.Next(xg, x0, x1, px, ph);
    if (live == 0) continue;
    __m128i p01, p23;
    colours.Get(px, p01, p23);
    __m128 u = _mm_setzero_ps(), v = u;
    if constexpr (kUv) uv(ph, u, v);
    texture(live, ph, u, v, p01, p23);
    out(xg, live, ph[0], p01, p23);
  }
}

// The bilinear span 4 pixels at a time, for frame, depth and texture that
// lie apart, in layouts of 4-pixel groups (DrawState::vector): the attributes step pixel by pixel as above (four floats to a
// vector add, which rounds as the scalar adds do), the depth test runs pixel
// by pixel, and fragments, texel coordinates, filtering, the texture
// function and blending run on the four pixels at once.
template <int kFmt, int kZ, bool kBlend, int kTfx>
void BilinearSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  if (UniformBilinearSpan4<kFmt, kZ, kBlend, kTfx>(d, y, x0, x1, start, dx)) return;
  uint8_t* mem = DrawMemory();
  const TextureState& tex = d.tex;
  const bool tcc = tex.tcc;
  const TexLevel& tl0 = tex.level[0];
  const Wrap4 wrapU(tex.wms, tl0.w, tl0.minu, tl0.maxu), wrapV(tex.wmt, tl0.h, tl0.minv, tl0.maxv);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128 half = _mm_set1_ps(0.5f);
  const LevelZeroTexels<kFmt> texel(d, mem);
  WalkGroups4<kZ, kBlend>(d, y, mem, x0, x1, start, dx, [&](int live, const __m128* ph, __m128 u, __m128 v, __m128i& p01, __m128i& p23) __attribute__((always_inline)) {
    // The half-texel offset, floor and the weights.
    const __m128 lu = _mm_sub_ps(u, half), lv = _mm_sub_ps(v, half);
    const __m128i iu = Floor4(lu), iv = Floor4(lv);
    const __m128 k256Ps = _mm_set1_ps(256.0f);
    const __m128i wu = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lu, _mm_cvtepi32_ps(iu)), k256Ps));
    const __m128i wv = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lv, _mm_cvtepi32_ps(iv)), k256Ps));
    const __m128i one = _mm_set1_epi32(1);
    alignas(16) int32_t xa[4], xb[4], ya[4], yb[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xa), wrapU(iu));
    _mm_store_si128(reinterpret_cast<__m128i*>(xb), wrapU(_mm_add_epi32(iu, one)));
    _mm_store_si128(reinterpret_cast<__m128i*>(ya), wrapV(iv));
    _mm_store_si128(reinterpret_cast<__m128i*>(yb), wrapV(_mm_add_epi32(iv, one)));
    uint32_t ta[4], tb[4], tc[4], td[4];
    for (int k = 0; k < 4; ++k) {
      if (!(live >> k & 1)) {
        ta[k] = tb[k] = tc[k] = td[k] = 0;
        continue;
      }
      ta[k] = texel(xa[k], ya[k]), tb[k] = texel(xb[k], ya[k]), tc[k] = texel(xa[k], yb[k]), td[k] = texel(xb[k], yb[k]);
    }
    __m128i wu01, wu23, wv01, wv23;
    Spread4(wu, wu01, wu23);
    Spread4(wv, wv01, wv23);
    // Through registers: a vector load of four scalar stores would stall.
    auto load = [](const uint32_t* t) { return Make4(t[0], t[1], t[2], t[3]); };
    __m128i t01, t23;
    Bilerp4(load(ta), load(tb), load(tc), load(td), wu01, wu23, wv01, wv23, t01, t23);
    p01 = TextureFunction2<kTfx>(p01, t01, alphaLanes, tcc), p23 = TextureFunction2<kTfx>(p23, t23, alphaLanes, tcc);
  });
}

// The bilinear span for a draw state (nullptr when nothing is drawn).
SpanFn PickBilinearSpan(const DrawState& d);

}  // namespace console::gs::raster

#include "console/gs/internal/Copy.h"
#include "console/gs/internal/Mip.h"

namespace console::gs::raster {

template <int kFmt, int kZ, bool kBlend>
SpanFn PickBilinearTfx(bool vector, int tfx, bool anyFilter) {
  if constexpr (kFmt == 8) {
    if (anyFilter && vector) return PickMipSpan4<kZ, kBlend>(tfx);
  }
  if (anyFilter) return &BilinearSpan<kFmt, kZ, kBlend, true>;
  if (!vector) return &BilinearSpan<kFmt, kZ, kBlend>;
  switch (tfx) {
    case 0: return &BilinearSpan4<kFmt, kZ, kBlend, 0>;
    case 1: return &BilinearSpan4<kFmt, kZ, kBlend, 1>;
    case 2: return &BilinearSpan4<kFmt, kZ, kBlend, 2>;
    default: return &BilinearSpan4<kFmt, kZ, kBlend, 3>;
  }
}
template <int kFmt, int kZ>
SpanFn PickBilinearBlend(bool blend, bool vector, int tfx, bool anyFilter) {
  return blend ? PickBilinearTfx<kFmt, kZ, true>(vector, tfx, anyFilter)
               : PickBilinearTfx<kFmt, kZ, false>(vector, tfx, anyFilter);
}
// anyFilter: the loop for any filter and mip levels (8-bit textures in
// layouts of 4-pixel groups: 4 pixels at a time, the others one at a time).
template <int kFmt>
SpanFn PickBilinearZ(int z, bool blend, bool vector, int tfx, bool anyFilter) {
  switch (z) {
    case 0: return PickBilinearBlend<kFmt, 0>(blend, vector, tfx, anyFilter);
    case 1: return PickBilinearBlend<kFmt, 1>(blend, vector, tfx, anyFilter);
    case 2: return PickBilinearBlend<kFmt, 2>(blend, vector, tfx, anyFilter);
    default: return PickBilinearBlend<kFmt, 3>(blend, vector, tfx, anyFilter);
  }
}
// The 8- and 32-bit loops with depth off, ALWAYS, GEQUAL and GREATER, and
// the 4-, 16- and 24-bit ones with GEQUAL and GREATER, have files of their
// own, as have each format's full span loop and its choice of bilinear
// loops, so that the formats' many loops compile in parallel.
extern template SpanFn PickBilinearBlend<8, 0>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<8, 1>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<8, 2>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<8, 3>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<4, 2>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<4, 3>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<32, 0>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<32, 1>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<32, 3>(bool, bool, int, bool);
// The blending forms of the 8-bit loops are built apart again
// (SpanBilinear8Blend.cpp, SpanBilinear8AlwaysBlend.cpp, ...GeqBlend.cpp,
// ...GtBlend.cpp).
extern template SpanFn PickBilinearTfx<8, 0, true>(bool, int, bool);
extern template SpanFn PickBilinearTfx<8, 1, true>(bool, int, bool);
extern template SpanFn PickBilinearTfx<8, 2, true>(bool, int, bool);
extern template SpanFn PickBilinearTfx<8, 3, true>(bool, int, bool);
extern template SpanFn PickBilinearBlend<16, 2>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<16, 3>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<24, 2>(bool, bool, int, bool);
extern template SpanFn PickBilinearBlend<24, 3>(bool, bool, int, bool);
extern template SpanFn PickBilinearZ<4>(int, bool, bool, int, bool);
extern template SpanFn PickBilinearZ<8>(int, bool, bool, int, bool);
extern template SpanFn PickBilinearZ<16>(int, bool, bool, int, bool);
extern template SpanFn PickBilinearZ<24>(int, bool, bool, int, bool);
extern template SpanFn PickBilinearZ<32>(int, bool, bool, int, bool);

// The full span for a draw state's texture format.
SpanFn PickFullSpan(const DrawState& d);

extern template void FullSpan<0>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
extern template void FullSpan<4>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
extern template void FullSpan<8>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
extern template void FullSpan<16>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
extern template void FullSpan<24>(const DrawState&, int, int, int, const Attrs&, const Attrs&);
extern template void FullSpan<32>(const DrawState&, int, int, int, const Attrs&, const Attrs&);

}  // namespace console::gs::raster
