// The rasteriser: points, lines, triangles and sprites turned into spans of
// pixels, and the pixel pipeline (texture, fog, alpha test, destination alpha
// test, depth test, blending, dithering, masks) run over each span.
#include "console/gs/Draw.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "console/gs/State.h"

namespace console::gs {
namespace {

DrawState& D() {
  static DrawState* d = NewHostObject<DrawState>();
  return *d;
}

struct Attrs;
using SpanFn = void (*)(const DrawState&, int, int, int, const Attrs&, const Attrs&);
SpanFn PickFastSpan(const DrawState& d);
std::atomic<bool> g_vectorSpans{true};

// Whether pixels 4n..4n+3 of a row lie at elements e, e+1, e+4, e+5 (the
// 32-bit column layout) for every n.
bool Groups4(const uint32_t* col) {
  for (uint32_t x = 0; x < 2048; x += 4)
    if (col[x + 1] != col[x] + 1 || col[x + 2] != col[x] + 4 || col[x + 3] != col[x] + 5) return false;
  return true;
}

// The blocks [*first, *end) that a buffer's columns 0..cols-1 of rows
// 0..rows-1 can touch; false when they run past the end of local memory.
bool BlockRange(const Surface& s, int cols, int rows, uint32_t* first, uint32_t* end) {
  uint64_t pageRows = (static_cast<uint32_t>(rows - 1) >> s.l->shiftH) + 1;
  uint64_t pageCols = (static_cast<uint32_t>(cols - 1) >> s.l->shiftW) + 1;
  uint64_t last = s.bp + ((pageRows - 1) * s.pagesPerRow + pageCols) * 32;
  *first = s.bp;
  *end = static_cast<uint32_t>(std::min<uint64_t>(last, UINT32_MAX));
  return last <= kLocalBytes / 256;
}

// Whether the frame, the depth buffer (when tested) and the texture (when
// used) surely lie apart, so 4-pixel groups may read and write them in any order.
bool BuffersApart(const DrawState& d) {
  uint32_t r[3][2];
  int n = 0;
  if (!BlockRange(d.fb, d.scx1 + 1, d.scy1 + 1, &r[n][0], &r[n][1])) return false;
  ++n;
  if (d.zte) {
    if (!BlockRange(d.zb, d.scx1 + 1, d.scy1 + 1, &r[n][0], &r[n][1])) return false;
    ++n;
  }
  if (d.tme) {
    const TexLevel& t = d.tex.level[0];
    int cols = d.tex.wms >= 2 ? 1024 : t.w, rows = d.tex.wmt >= 2 ? 1024 : t.h;
    if (!BlockRange(t.surf, cols, rows, &r[n][0], &r[n][1])) return false;
    ++n;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (r[i][0] < r[j][1] && r[j][0] < r[i][1]) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Draw state from the registers.

void BuildDrawState(GsState& g, DrawState& d) {
  uint64_t attr = g.prmodecont ? g.prim : g.prmode;
  d.iip = Bits(attr, 3, 1);
  d.tme = Bits(attr, 4, 1);
  d.fge = Bits(attr, 5, 1);
  d.abe = Bits(attr, 6, 1);
  d.fst = Bits(attr, 8, 1);
  d.ctxt = static_cast<int>(Bits(attr, 9, 1));
  const Context& c = g.ctx[d.ctxt];

  uint32_t fpsm = static_cast<uint32_t>(Bits(c.frame, 24, 6));
  if (!LayoutOf(fpsm).colPart) fpsm = PSMCT32;  // indexed formats cannot be drawn into; draw as 32-bit
  d.fb.Set(fpsm, static_cast<uint32_t>(Bits(c.frame, 0, 9)) * 32, static_cast<uint32_t>(Bits(c.frame, 16, 6)));
  d.fbmsk = static_cast<uint32_t>(c.frame >> 32);
  d.fbBits = (fpsm == PSMCT24 || fpsm == PSMZ24) ? 24 : PsmBits(fpsm) == 16 ? 16 : 32;
  uint32_t zpsm = static_cast<uint32_t>(Bits(c.zbuf, 24, 4)) | 0x30;
  d.zb.Set(zpsm, static_cast<uint32_t>(Bits(c.zbuf, 0, 9)) * 32, d.fb.bw);
  d.zmsk = Bits(c.zbuf, 32, 1);
  d.zBits = zpsm == PSMZ24 ? 24 : PsmBits(zpsm) == 16 ? 16 : 32;
  d.zMax = d.zBits == 32 ? 0xFFFFFFFFu : d.zBits == 24 ? 0xFFFFFFu : 0xFFFFu;

  d.scx0 = static_cast<int>(Bits(c.scissor, 0, 11));
  d.scx1 = static_cast<int>(Bits(c.scissor, 16, 11));
  d.scy0 = static_cast<int>(Bits(c.scissor, 32, 11));
  d.scy1 = static_cast<int>(Bits(c.scissor, 48, 11));
  d.scanmsk = static_cast<int>(g.regs[SCANMSK] & 3);

  d.ate = Bits(c.test, 0, 1);
  d.atst = static_cast<int>(Bits(c.test, 1, 3));
  d.aref = static_cast<int>(Bits(c.test, 4, 8));
  d.afail = static_cast<int>(Bits(c.test, 12, 2));
  d.date = Bits(c.test, 14, 1);
  d.datm = Bits(c.test, 15, 1);
  d.zte = Bits(c.test, 16, 1);
  d.ztst = static_cast<int>(Bits(c.test, 17, 2));

  d.ba = static_cast<int>(Bits(c.alpha, 0, 2));
  d.bb = static_cast<int>(Bits(c.alpha, 2, 2));
  d.bc = static_cast<int>(Bits(c.alpha, 4, 2));
  d.bd = static_cast<int>(Bits(c.alpha, 6, 2));
  d.fix = static_cast<int>(Bits(c.alpha, 32, 8));
  d.pabe = g.regs[PABE] & 1;
  d.fba = c.fba & 1;
  d.colclamp = g.regs[COLCLAMP] & 1;
  d.dthe = (g.regs[DTHE] & 1) && d.fbBits == 16;  // dithering only shows in 16-bit frames
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int v = static_cast<int>(Bits(g.regs[DIMX], 16 * y + 4 * x, 3));
      d.dimx[y][x] = v >= 4 ? v - 8 : v;
    }
  d.fogR = static_cast<int>(Bits(g.regs[FOGCOL], 0, 8));
  d.fogG = static_cast<int>(Bits(g.regs[FOGCOL], 8, 8));
  d.fogB = static_cast<int>(Bits(g.regs[FOGCOL], 16, 8));
  if (d.tme) BuildTextureState(d.tex, c.tex0, c.tex1, c.clamp, c.miptbp1, c.miptbp2, g.regs[TEXA], g.clut);

  bool texLayoutFast = d.tme && (d.tex.psm == PSMT8 || d.tex.psm == PSMT4 ||
                                 (d.tex.level[0].surf.l->colPart && !d.tex.indexed));
  bool texFast = !d.tme || (texLayoutFast && d.tex.mmag == 0 && d.tex.mmin == 0);
  d.fast = d.fbBits != 16 && !(d.zte && d.zBits == 16) && !d.date && !(d.ate && d.atst != 1) && !d.fge && texFast && !d.dthe;
  if (!d.fast) return;
  // The offset tables depend only on the buffers' formats and widths (and
  // the texture's base): rebuild them when those change.
  uint64_t fbKey = (uint64_t(d.fb.psm) << 8) | d.fb.bw, zKey = (uint64_t(d.zb.psm) << 8) | d.zb.bw;
  if (fbKey != d.fbKey) {
    for (uint32_t x = 0; x < 2048; ++x) d.fbCol[x] = d.fb.ColOffset(x);
    d.fbGroup4 = Groups4(d.fbCol);
    d.fbKey = fbKey;
  }
  if (zKey != d.zKey) {
    for (uint32_t x = 0; x < 2048; ++x) d.zCol[x] = d.zb.ColOffset(x);
    d.zGroup4 = Groups4(d.zCol);
    d.zKey = zKey;
  }
  d.vector = g_vectorSpans.load(std::memory_order_relaxed) && d.fbGroup4 && (!d.zte || d.zGroup4) && BuffersApart(d);
  d.fastSpan = reinterpret_cast<void (*)()>(PickFastSpan(d));
  if (d.tme) {
    const Surface& ts = d.tex.level[0].surf;
    uint64_t texKey = (uint64_t(ts.psm) << 40) | (uint64_t(ts.bw) << 32) | ts.bp;
    if (texKey != d.texKey) {
      if (ts.l->colPart) {
        for (int u = 0; u < 1024; ++u) d.texCol[u] = ts.ColOffset(static_cast<uint32_t>(u));
        for (int v = 0; v < 1024; ++v) d.texRow[v] = ts.RowBase(static_cast<uint32_t>(v));
      } else {  // 8 and 4-bit: page bases here, the place inside the page from the layout's table
        for (int u = 0; u < 1024; ++u) d.texCol[u] = (static_cast<uint32_t>(u) >> ts.l->shiftW) * ts.perPage;
        for (int v = 0; v < 1024; ++v)
          d.texRow[v] = ts.bp * ts.perBlock + (static_cast<uint32_t>(v) >> ts.l->shiftH) * ts.pagesPerRow * ts.perPage;
      }
      d.texKey = texKey;
    }
  }
}

// ---------------------------------------------------------------------------
// The pixel pipeline.

struct Frag {
  int r, g, b, a;
  uint32_t z;
  int fog;
  float u, v;  // texel coordinates at level 0
  float lod;
};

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

inline int BlendChannel(const DrawState& d, int cs, int cd, int as, int ad) {
  int a = d.ba == 0 ? cs : d.ba == 1 ? cd : 0;
  int b = d.bb == 0 ? cs : d.bb == 1 ? cd : 0;
  int c = d.bc == 0 ? as : d.bc == 1 ? ad : d.fix;
  int dd = d.bd == 0 ? cs : d.bd == 1 ? cd : 0;
  return (((a - b) * c) >> 7) + dd;
}

// One pixel through the pipeline. fbE/zE: element addresses of the pixel.
inline void ShadePixel(const DrawState& d, uint8_t* mem, int x, int y, uint32_t fbE, uint32_t zE, Frag f) {
  if (d.tme) TextureFunction(d, f, d.tex.Sample(f.u, f.v, f.lod));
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

// Attribute set the rasteriser interpolates.
struct Attrs {
  float r, g, b, a, f, s, t, q;
  double z;
};

Attrs AttrsOf(const Vertex& v, bool fst) {
  Attrs a;
  a.r = v.r, a.g = v.g, a.b = v.b, a.a = v.a, a.f = v.f;
  if (fst) {
    a.s = static_cast<float>(v.u) / 16.0f;
    a.t = static_cast<float>(v.v) / 16.0f;
    a.q = v.q;
  } else {
    a.s = v.s, a.t = v.t, a.q = v.q;
  }
  a.z = static_cast<double>(v.z);
  return a;
}

inline Attrs Add(const Attrs& x, const Attrs& y, float k) {
  return {x.r + y.r * k, x.g + y.g * k, x.b + y.b * k, x.a + y.a * k, x.f + y.f * k,
          x.s + y.s * k, x.t + y.t * k, x.q + y.q * k, x.z + y.z * static_cast<double>(k)};
}
inline Attrs Sub(const Attrs& x, const Attrs& y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a, x.f - y.f, x.s - y.s, x.t - y.t, x.q - y.q, x.z - y.z};
}

inline int ToColor(float c) { return c <= 0.0f ? 0 : c >= 255.0f ? 255 : static_cast<int>(c); }

// Turns interpolated attributes into a fragment.
inline Frag MakeFrag(const DrawState& d, const Attrs& a) {
  Frag f;
  f.r = ToColor(a.r), f.g = ToColor(a.g), f.b = ToColor(a.b), f.a = ToColor(a.a);
  f.fog = ToColor(a.f);
  f.z = a.z <= 0.0 ? 0u : a.z >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(a.z);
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
      if (d.tex.lcm) {
        f.lod = d.tex.k;
      } else {
        float q = std::fabs(a.q);
        float lg = q > 0.0f ? -std::log2(q) : 16.0f;
        f.lod = lg * static_cast<float>(1 << d.tex.l) + d.tex.k;
      }
    }
  }
  return f;
}

bool RowVisible(const DrawState& d, int y) {
  if (d.scanmsk == 2) return (y & 1) != 0;  // even rows masked
  if (d.scanmsk == 3) return (y & 1) == 0;
  return true;
}

// Conversions of interpolated attributes to integers. Data can make an
// attribute NaN, infinite or far out of range (a huge texture coordinate, a
// step across a sliver of a triangle): the conversions saturate, NaN giving
// 0, where a plain cast would be undefined.
inline int32_t SatInt32(float v) {
  if (v >= 2147483520.0f) return INT32_MAX;  // the largest float below 2^31
  if (v >= -2147483648.0f) return static_cast<int32_t>(v);
  return v < 0.0f ? INT32_MIN : 0;
}
// Depths in 48.16 fixed point are bounded by 2^50 (real depths and steps
// stay below 2^48), so that a span's stepping cannot overflow.
inline int64_t FixedDepth(double z) {
  constexpr double kBound = 1125899906842624.0;  // 2^50
  const double f = z * 65536.0;
  if (f >= kBound) return static_cast<int64_t>(kBound);
  if (f >= -kBound) return static_cast<int64_t>(f);
  return f < 0.0 ? -static_cast<int64_t>(kBound) : 0;
}

// A fixed-point step that wraps as the vector spans' lanes do: steps from
// extreme attributes must not overflow.
template <class T>
inline T WrapAdd(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}

inline int FloorToInt(float v) {
  if (!(v > -2147483520.0f && v < 2147483520.0f)) return SatInt32(v);
  int i = static_cast<int>(v);
  return i - (static_cast<float>(i) > v);
}

// Pixels of the fast path: the pipeline without fog, alpha tests or
// dithering, into a 24/32-bit frame. Specialised on the texture format
// (0: none), perspective (S/T/Q) texturing, the depth test (0: off,
// 1: always, 2: GEQUAL, 3: GREATER) and blending; colours, UV and depth step
// in fixed point. One pixel at a time: it serves the states the 4-pixel loops
// below cannot (buffers that overlap, layouts without 4-pixel groups).
template <int kTexBits, bool kStq, int kZ, bool kBlend>
void FastSpan(const DrawState& d, int y, int x0, int x1, const Attrs& a, const Attrs& dx) {
  uint8_t* mem = LocalMemory();
  const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y)), zRow = d.zb.RowBase(static_cast<uint32_t>(y));
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool zwrite = !d.zmsk;
  const uint32_t fbaBit = d.fba ? 0x80000000u : 0;
  auto fixed = [](float v) { return SatInt32(v * 65536.0f); };
  int32_t r = fixed(a.r), g = fixed(a.g), b = fixed(a.b), al = fixed(a.a);
  const int32_t dr = fixed(dx.r), dg = fixed(dx.g), db = fixed(dx.b), da = fixed(dx.a);
  int32_t u = fixed(a.s), v = fixed(a.t);
  const int32_t du = fixed(dx.s), dv = fixed(dx.t);
  float s = a.s, t = a.t, q = a.q;
  int64_t z = FixedDepth(a.z);
  const int64_t dz = FixedDepth(dx.z);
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
  const bool tcc = tex.tcc, aem = tex.aem, pabe = d.pabe, colclamp = d.colclamp;
  const bool alphaOver = d.ba == 0 && d.bb == 1 && d.bc == 0 && d.bd == 1;
  const bool fb24 = d.fbBits == 24;
  const uint8_t ta0 = tex.ta0, ta1 = tex.ta1;
  const uint32_t* const palette = tex.palette;
  // An untextured span has no texture layout.
  const Layout* const tl = tex.level[0].surf.l;
  const uint32_t* const pageTable = tl ? tl->table : nullptr;
  const int pageW = tl ? tl->pageW : 1, pageH = tl ? tl->pageH : 1, pageShift = tl ? tl->shiftW : 0;
  for (int x = x0; x < x1;
       ++x, r = WrapAdd(r, dr), g = WrapAdd(g, dg), b = WrapAdd(b, db), al = WrapAdd(al, da), u = WrapAdd(u, du),
       v = WrapAdd(v, dv), z = WrapAdd(z, dz), s += dx.s, t += dx.t, q += dx.q) {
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
    int fr = std::clamp(r >> 16, 0, 255), fg = std::clamp(g >> 16, 0, 255), fb = std::clamp(b >> 16, 0, 255);
    int fa = std::clamp(al >> 16, 0, 255);
    if constexpr (kTexBits != 0) {
      int iu, iv;
      if constexpr (kStq) {
        float iq = q != 0.0f ? 1.0f / q : 0.0f;
        iu = FloorToInt(s * iq * tw);
        iv = FloorToInt(t * iq * th);
      } else {
        iu = u >> 16;
        iv = v >> 16;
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
    if constexpr (kBlend) {
      if (!pabe || (fa & 0x80)) {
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
    }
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

// The step vectors of a primitive's spans: its rows share `dx`, so they are
// made once for all of them.
struct SpanSteps {
  Attrs dx{};
  bool valid = false;
  int32_t fixedStep[6] = {};  // r g b a u v in 16.16
  __m128i lanes[6], step4[6];   // k * step in lane k, and 4 * step
};

SpanSteps& StepsCache() {
  static SpanSteps c;  // drawing runs under the GS lock
  return c;
}
__attribute__((noinline)) const SpanSteps& MakeSteps(const Attrs& dx);
// The rows of a primitive repeat the same `dx`: the check is inlined, the
// vectors are built out of line when it changes.
inline const SpanSteps& StepsFor(const Attrs& dx) {
  SpanSteps& c = StepsCache();
  if (c.valid && std::memcmp(&c.dx, &dx, sizeof dx) == 0) return c;
  return MakeSteps(dx);
}
const SpanSteps& MakeSteps(const Attrs& dx) {
  SpanSteps& c = StepsCache();
  c.dx = dx;
  c.valid = true;
  const float f[6] = {dx.r, dx.g, dx.b, dx.a, dx.s, dx.t};
  for (int i = 0; i < 6; ++i) {
    uint32_t step = static_cast<uint32_t>(SatInt32(f[i] * 65536.0f));
    c.fixedStep[i] = static_cast<int32_t>(step);
    c.lanes[i] = _mm_set_epi32(static_cast<int32_t>(3 * step), static_cast<int32_t>(2 * step), static_cast<int32_t>(step), 0);
    c.step4[i] = _mm_set1_epi32(static_cast<int32_t>(4 * step));
  }
  return c;
}

template <int kTexBits, bool kStq, int kZ, bool kBlend, int kTfx>
void FastSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& a, const Attrs& dx) {
  uint8_t* mem = LocalMemory();
  const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y)), zRow = d.zb.RowBase(static_cast<uint32_t>(y));
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool zwrite = !d.zmsk;
  auto fixed = [](float v) { return SatInt32(v * 65536.0f); };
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

  // Lane k of the first group is pixel xg + k, step i0 + k from x0.
  const int xg0 = x0 & ~3;
  const uint32_t i0 = static_cast<uint32_t>(xg0 - x0);
  const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
  const SpanSteps& st = StepsFor(dx);
  auto ramp = [&](float start, int i) {  // start + (i0 + k) * step, wrapping as the scalar steps do
    uint32_t first = static_cast<uint32_t>(fixed(start)) + i0 * static_cast<uint32_t>(st.fixedStep[i]);
    return _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(first)), st.lanes[i]);
  };
  __m128i vr = ramp(a.r, 0), vg = ramp(a.g, 1), vb = ramp(a.b, 2), va = ramp(a.a, 3);
  __m128i vu = kTexBits != 0 && !kStq ? ramp(a.s, 4) : _mm_setzero_si128();
  __m128i vv = kTexBits != 0 && !kStq ? ramp(a.t, 5) : _mm_setzero_si128();
  const __m128i sr = st.step4[0], sg = st.step4[1], sb = st.step4[2], sa = st.step4[3], su = st.step4[4], sv = st.step4[5];
  const int64_t z0 = FixedDepth(a.z);
  const int64_t dz = FixedDepth(dx.z);
  float s = a.s, t = a.t, q = a.q;

  const __m128i zero = _mm_setzero_si128();
  const __m128i allLanes = _mm_set1_epi32(-1);
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i zKeepBits = _mm_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0);
  const __m128i zCmpMask = _mm_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1);
  const __m128i vkeep = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i fbaBit = _mm_set1_epi32(d.fba ? INT32_MIN : 0);
  const __m128i vx0 = _mm_set1_epi32(x0 - 1), vx1 = _mm_set1_epi32(x1);
  const bool fb24 = d.fbBits == 24, pabe = d.pabe, colclamp = d.colclamp;
  const int ba = d.ba, bb = d.bb, bc = d.bc, bd = d.bd;
  const __m128i vfix = _mm_set1_epi16(static_cast<int16_t>(d.fix << 2));
  const bool plainStore = !kBlend && keep == 0;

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
  // With no colour steps (flat shading, or equal vertex colours) every
  // group has the same fragment colours: they are made once for the span.
  const bool flat = (st.fixedStep[0] | st.fixedStep[1] | st.fixedStep[2] | st.fixedStep[3]) == 0;
  auto run = [&](auto flatTag) {
    constexpr bool kFlat = decltype(flatTag)::value;
    __m128i flat01 = zero, flat23 = zero;
    if constexpr (kFlat) colours(flat01, flat23);
    auto advance = [&] {
      if constexpr (!kFlat) {
        vr = _mm_add_epi32(vr, sr), vg = _mm_add_epi32(vg, sg);
        vb = _mm_add_epi32(vb, sb), va = _mm_add_epi32(va, sa);
      }
      vu = _mm_add_epi32(vu, su), vv = _mm_add_epi32(vv, sv);
    };
    for (int xg = xg0; xg < x1; xg += 4, advance()) {
      // Groups wholly inside the span skip the lane tests.
      __m128i live = allLanes;
      if (xg < x0 || xg + 4 > x1) {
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
      int liveBits = _mm_movemask_ps(_mm_castsi128_ps(live));
      if (liveBits == 0) {
        if constexpr (kStq) {  // the perspective attributes step pixel by pixel, as the scalar loop does
          for (int k = 0; k < 4; ++k)
            if (xg + k >= x0 && xg + k < x1) s += dx.s, t += dx.t, q += dx.q;
        }
        continue;
      }
      __m128i p01 = flat01, p23 = flat23;
      if constexpr (!kFlat) colours(p01, p23);
      if constexpr (kTexBits != 0) {
        alignas(16) int32_t lu[4], lv[4];
        if constexpr (kStq) {
          for (int k = 0; k < 4; ++k) {
            if (xg + k >= x0 && xg + k < x1) {
              float iq = q != 0.0f ? 1.0f / q : 0.0f;
              lu[k] = FloorToInt(s * iq * tw);
              lv[k] = FloorToInt(t * iq * th);
              s += dx.s, t += dx.t, q += dx.q;
            } else {
              lu[k] = lv[k] = 0;
            }
          }
        } else {
          __m128i iu = _mm_srai_epi32(vu, 16), iv = _mm_srai_epi32(vv, 16);
          // Repeat wrapping for all four lanes at once.
          if (repeat) iu = _mm_and_si128(iu, vumask), iv = _mm_and_si128(iv, vvmask);
          _mm_store_si128(reinterpret_cast<__m128i*>(lu), iu);
          _mm_store_si128(reinterpret_cast<__m128i*>(lv), iv);
        }
        auto fetch = [&](int iu, int iv) -> uint32_t {
          if (repeat) {
            if constexpr (kStq) iu &= umask, iv &= vmask;
          } else {
            iu = tex.WrapU(0, iu), iv = tex.WrapV(0, iv);
          }
          uint32_t tx;
          if constexpr (kTexBits == 8 || kTexBits == 4) {
            uint32_t inPage = pageTable[((iv & (pageH - 1)) << pageShift) | (iu & (pageW - 1))];
            uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023] + inPage) & texMask;
            uint32_t index = kTexBits == 8 ? mem[e] : (mem[e >> 1] >> ((e & 1) * 4)) & 15;
            tx = palette[index];
          } else if constexpr (kTexBits == 16) {
            uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023]) & texMask;
            uint16_t raw;
            std::memcpy(&raw, mem + 2 * e, 2);
            tx = Expand16(raw, ta0, ta1, aem);
          } else {
            uint32_t e = (texRow[iv & 1023] + texCol[iu & 1023]) & texMask;
            std::memcpy(&tx, mem + 4 * e, 4);
            if constexpr (kTexBits == 24)
              tx = (tx & 0xFFFFFF) | (static_cast<uint32_t>((aem && (tx & 0xFFFFFF) == 0) ? 0 : ta0) << 24);
          }
          return tx;
        };
        __m128i tv = Make4(fetch(lu[0], lv[0]), fetch(lu[1], lv[1]), fetch(lu[2], lv[2]), fetch(lu[3], lv[3]));
        p01 = TextureFunction2<kTfx>(p01, _mm_unpacklo_epi8(tv, zero), alphaLanes, tcc);
        p23 = TextureFunction2<kTfx>(p23, _mm_unpackhi_epi8(tv, zero), alphaLanes, tcc);
      } else if constexpr (kStq) {
        for (int k = 0; k < 4; ++k)
          if (xg + k >= x0 && xg + k < x1) s += dx.s, t += dx.t, q += dx.q;
      }
      if constexpr (kZ != 0) {
        if (zwrite) Store4(zp, Select(live, _mm_or_si128(zv, _mm_and_si128(zOld, zKeepBits)), zOld));
      }
      uint8_t* fp = mem + 4 * ((fbRow + fbCol[xg]) & fbMask);
      if (plainStore && liveBits == 15) {
        Store4(fp, _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit));
        continue;
      }
      __m128i old = Load4(fp);
      if constexpr (kBlend) {
        __m128i dst = fb24 ? _mm_or_si128(_mm_and_si128(old, _mm_set1_epi32(0xFFFFFF)), sign) : old;
        __m128i* halves[2] = {&p01, &p23};
        __m128i cds[2] = {_mm_unpacklo_epi8(dst, zero), _mm_unpackhi_epi8(dst, zero)};
        for (int h = 0; h < 2; ++h) {
          __m128i cs = *halves[h], cd = cds[h];
          __m128i as = BroadcastAlpha(cs);
          __m128i c = bc == 0 ? _mm_slli_epi16(as, 2) : bc == 1 ? _mm_slli_epi16(BroadcastAlpha(cd), 2) : vfix;
          // ((A - B) * C) >> 7 as the high half of ((A - B) << 7) * (C << 2).
          __m128i diff = _mm_slli_epi16(_mm_sub_epi16(Operand(ba, cs, cd), Operand(bb, cs, cd)), 7);
          __m128i out = _mm_add_epi16(_mm_mulhi_epi16(diff, c), Operand(bd, cs, cd));
          out = colclamp ? _mm_min_epi16(_mm_max_epi16(out, zero), _mm_set1_epi16(255))
                         : _mm_and_si128(out, _mm_set1_epi16(255));
          out = Select(alphaLanes, cs, out);  // alpha is not blended
          if (pabe) out = Select(_mm_cmpgt_epi16(as, _mm_set1_epi16(127)), out, cs);  // only where the MSB of alpha is set
          *halves[h] = out;
        }
      }
      __m128i out = _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit);
      out = _mm_or_si128(_mm_and_si128(old, vkeep), _mm_andnot_si128(vkeep, out));
      Store4(fp, Select(live, out, old));
    }
  };
  if (flat) run(std::true_type{});
  else run(std::false_type{});
}

template <int kTexBits, bool kStq, int kZ, bool kBlend>
SpanFn PickTfx(int tfx) {
  switch (tfx) {
    case 0: return &FastSpan4<kTexBits, kStq, kZ, kBlend, 0>;
    case 1: return &FastSpan4<kTexBits, kStq, kZ, kBlend, 1>;
    case 2: return &FastSpan4<kTexBits, kStq, kZ, kBlend, 2>;
    default: return &FastSpan4<kTexBits, kStq, kZ, kBlend, 3>;
  }
}

template <int kTexBits, bool kStq, int kZ, bool kBlend>
SpanFn PickVector(bool vector, int tfx) {
  if (!vector) return &FastSpan<kTexBits, kStq, kZ, kBlend>;
  if constexpr (kTexBits == 0) return &FastSpan4<0, kStq, kZ, kBlend, 0>;
  else return PickTfx<kTexBits, kStq, kZ, kBlend>(tfx);
}

template <int kTexBits, bool kStq, int kZ>
SpanFn PickBlend(bool blend, bool vector, int tfx) {
  return blend ? PickVector<kTexBits, kStq, kZ, true>(vector, tfx) : PickVector<kTexBits, kStq, kZ, false>(vector, tfx);
}
template <int kTexBits, bool kStq>
SpanFn PickZ(int z, bool blend, bool vector, int tfx) {
  switch (z) {
    case 0: return PickBlend<kTexBits, kStq, 0>(blend, vector, tfx);
    case 1: return PickBlend<kTexBits, kStq, 1>(blend, vector, tfx);
    case 2: return PickBlend<kTexBits, kStq, 2>(blend, vector, tfx);
    default: return PickBlend<kTexBits, kStq, 3>(blend, vector, tfx);
  }
}

// The fast span function for a draw state.
SpanFn PickFastSpan(const DrawState& d) {
  int z = !d.zte ? 0 : d.ztst == 0 ? -1 : d.ztst == 1 ? 1 : d.ztst;
  if (z < 0) return nullptr;  // NEVER: nothing to draw
  bool stq = d.tme && !d.fst;
  bool v = d.vector;
  int tfx = d.tex.tfx;
  if (!d.tme) return PickZ<0, false>(z, d.abe, v, 0);
  int bits = d.tex.psm == PSMT8 ? 8 : d.tex.psm == PSMT4 ? 4 : d.tex.level[0].surf.l->bits == 16 ? 16
           : (d.tex.psm == PSMCT24 || d.tex.psm == PSMZ24) ? 24 : 32;
  switch (bits) {
    case 8: return stq ? PickZ<8, true>(z, d.abe, v, tfx) : PickZ<8, false>(z, d.abe, v, tfx);
    case 4: return stq ? PickZ<4, true>(z, d.abe, v, tfx) : PickZ<4, false>(z, d.abe, v, tfx);
    case 16: return stq ? PickZ<16, true>(z, d.abe, v, tfx) : PickZ<16, false>(z, d.abe, v, tfx);
    case 24: return stq ? PickZ<24, true>(z, d.abe, v, tfx) : PickZ<24, false>(z, d.abe, v, tfx);
    default: return stq ? PickZ<32, true>(z, d.abe, v, tfx) : PickZ<32, false>(z, d.abe, v, tfx);
  }
}

// Draws pixels x0..x1-1 of row y, attributes `a` at x0 stepping by `dx`.
void Span(const DrawState& d, int y, int x0, int x1, Attrs a, const Attrs& dx) {
  if (x0 < d.scx0) {
    a = Add(a, dx, static_cast<float>(d.scx0 - x0));
    x0 = d.scx0;
  }
  x1 = std::min(x1, d.scx1 + 1);
  if (x0 >= x1 || !RowVisible(d, y)) return;
  G().stats.pixels += static_cast<uint64_t>(x1 - x0);
  if (d.fast) {
    if (d.fastSpan) reinterpret_cast<SpanFn>(d.fastSpan)(d, y, x0, x1, a, dx);
    return;
  }
  uint8_t* mem = LocalMemory();
  const Surface& fb = d.fb;
  const Surface& zb = d.zb;
  uint32_t fbRow = fb.RowBase(static_cast<uint32_t>(y)), zRow = zb.RowBase(static_cast<uint32_t>(y));
  for (int x = x0; x < x1; ++x) {
    uint32_t fbE = (fbRow + fb.ColOffset(static_cast<uint32_t>(x))) & fb.mask;
    uint32_t zE = (zRow + zb.ColOffset(static_cast<uint32_t>(x))) & zb.mask;
    ShadePixel(d, mem, x, y, fbE, zE, MakeFrag(d, a));
    a = Add(a, dx, 1.0f);
  }
}

// ---------------------------------------------------------------------------
// Primitives. Coordinates are 12.4 fixed point; a pixel's sample point is its
// integer position, and a pixel belongs to a primitive when its sample point
// lies inside, or on a top or left edge.

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// x of edge (xa,ya)-(xb,yb) at rows Y, Y+16, ... (12.4), as the first pixel at
// or right of it: ceil(num / den) with num = xa*dy + (Y-ya)*(xb-xa) and
// den = 16*dy, carried as x and the remainder e = x*den - num in [0, den).
struct EdgeStep {
  int64_t x = 0, e = 0, den = 1, whole = 0, part = 0;  // a row adds whole*den + part to num
  void Init(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t Y) {
    const int64_t dy = yb - ya;  // > 0
    den = dy * 16;
    const int64_t num = xa * dy + (Y - ya) * (xb - xa);
    x = CeilDiv(num, den);
    e = x * den - num;
    const int64_t rowStep = 16 * (xb - xa);
    whole = FloorDiv(rowStep, den);
    part = rowStep - whole * den;
  }
  void Step() {
    x += whole;
    if (part <= e) {
      e -= part;
    } else {
      ++x;
      e += den - part;
    }
  }
};

void DrawSprite(const DrawState& d, const Vertex& v0, const Vertex& v1) {
  const Vertex* a = &v0;
  const Vertex* b = &v1;
  Attrs aa = AttrsOf(*a, d.fst), ab = AttrsOf(*b, d.fst);
  // Colour, depth and fog come from the second vertex.
  aa.r = ab.r, aa.g = ab.g, aa.b = ab.b, aa.a = ab.a, aa.f = ab.f, aa.z = ab.z, aa.q = ab.q;
  int32_t xa = a->x, xb = b->x, ya = a->y, yb = b->y;
  float sa = aa.s, sb = ab.s, ta = aa.t, tb = ab.t;
  if (xa > xb) std::swap(xa, xb), std::swap(sa, sb);
  if (ya > yb) std::swap(ya, yb), std::swap(ta, tb);
  int px0 = static_cast<int>(CeilDiv(xa, 16)), px1 = static_cast<int>(CeilDiv(xb, 16));
  int py0 = static_cast<int>(CeilDiv(ya, 16)), py1 = static_cast<int>(CeilDiv(yb, 16));
  if (px0 >= px1 || py0 >= py1) return;
  float dsdx = (sb - sa) * 16.0f / static_cast<float>(xb - xa);
  float dtdy = (tb - ta) * 16.0f / static_cast<float>(yb - ya);
  Attrs dx{};
  dx.s = dsdx;
  int y0 = std::max(py0, d.scy0), y1 = std::min(py1, d.scy1 + 1);
  for (int y = y0; y < y1; ++y) {
    Attrs row = aa;
    row.s = sa + dsdx * (static_cast<float>(px0) - static_cast<float>(xa) / 16.0f);
    row.t = ta + dtdy * (static_cast<float>(y) - static_cast<float>(ya) / 16.0f);
    Span(d, y, px0, px1, row, dx);
  }
}

void DrawTriangle(const DrawState& d, const Vertex& v0, const Vertex& v1, const Vertex& v2) {
  const Vertex* p[3] = {&v0, &v1, &v2};
  std::sort(p, p + 3, [](const Vertex* a, const Vertex* b) { return a->y < b->y; });
  int64_t x0 = p[0]->x, y0 = p[0]->y, x1 = p[1]->x, y1 = p[1]->y, x2 = p[2]->x, y2 = p[2]->y;
  int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (area == 0 || y2 == y0) return;

  // Attribute planes from the vertices in their original order; flat shading
  // takes the colour of the last vertex.
  Attrs a0 = AttrsOf(v0, d.fst), a1 = AttrsOf(v1, d.fst), a2 = AttrsOf(v2, d.fst);
  if (!d.iip) {
    a0.r = a1.r = a2.r;
    a0.g = a1.g = a2.g;
    a0.b = a1.b = a2.b;
    a0.a = a1.a = a2.a;
  }
  double fx0 = v0.x / 16.0, fy0 = v0.y / 16.0;
  double ex1 = v1.x / 16.0 - fx0, ey1 = v1.y / 16.0 - fy0, ex2 = v2.x / 16.0 - fx0, ey2 = v2.y / 16.0 - fy0;
  double det = ex1 * ey2 - ex2 * ey1;
  Attrs d1 = Sub(a1, a0), d2 = Sub(a2, a0);
  auto gx = [&](double c1, double c2) { return (c1 * ey2 - c2 * ey1) / det; };
  auto gy = [&](double c1, double c2) { return (c2 * ex1 - c1 * ex2) / det; };
  Attrs dx, dy;
#define VX_PLANE(m)                                          \
  dx.m = static_cast<decltype(dx.m)>(gx(d1.m, d2.m)); \
  dy.m = static_cast<decltype(dy.m)>(gy(d1.m, d2.m));
  VX_PLANE(r) VX_PLANE(g) VX_PLANE(b) VX_PLANE(a) VX_PLANE(f) VX_PLANE(s) VX_PLANE(t) VX_PLANE(q) VX_PLANE(z)
#undef VX_PLANE

  // The long edge p0-p2 is on the left when p1 lies to its right.
  bool longLeft = area > 0;
  int py0 = static_cast<int>(CeilDiv(y0, 16)), py2 = static_cast<int>(CeilDiv(y2, 16));
  int ys = std::max(py0, d.scy0), ye = std::min(py2, d.scy1 + 1);
  // The edges' x at each row, stepped exactly: the long edge from the first
  // row, the short ones from the first row each covers.
  const int64_t Ys = static_cast<int64_t>(ys) * 16;
  EdgeStep longEdge, upper, lower;
  if (ys < ye) longEdge.Init(x0, y0, x2, y2, Ys);
  if (Ys < y1) upper.Init(x0, y0, x1, y1, Ys);
  const int yLower = static_cast<int>(std::max<int64_t>(ys, CeilDiv(y1, 16)));
  if (yLower < ye) lower.Init(x1, y1, x2, y2, static_cast<int64_t>(yLower) * 16);
  const SpanFn fastSpan = d.fast ? reinterpret_cast<SpanFn>(d.fastSpan) : nullptr;
  uint64_t pixels = 0;
  for (int y = ys; y < ye; ++y, longEdge.Step()) {
    int64_t xl = longEdge.x, xr;
    if (y < yLower) {
      xr = upper.x;
      upper.Step();
    } else {
      xr = lower.x;
      lower.Step();
    }
    if (!longLeft) std::swap(xl, xr);
    if (xl >= xr) continue;
    int sx = static_cast<int>(std::max<int64_t>(xl, -4096)), ex = static_cast<int>(std::min<int64_t>(xr, 8192));
    // Rows and spans the scissor or scan mask leave empty cost no set-up.
    const int cx0 = std::max(sx, d.scx0), cx1 = std::min(ex, d.scx1 + 1);
    if (cx0 >= cx1 || !RowVisible(d, y)) continue;
    double ox = sx - fx0, oy = y - fy0;
    Attrs start;
    start.r = static_cast<float>(a0.r + dx.r * ox + dy.r * oy);
    start.g = static_cast<float>(a0.g + dx.g * ox + dy.g * oy);
    start.b = static_cast<float>(a0.b + dx.b * ox + dy.b * oy);
    start.a = static_cast<float>(a0.a + dx.a * ox + dy.a * oy);
    start.f = static_cast<float>(a0.f + dx.f * ox + dy.f * oy);
    start.s = static_cast<float>(a0.s + dx.s * ox + dy.s * oy);
    start.t = static_cast<float>(a0.t + dx.t * ox + dy.t * oy);
    start.q = static_cast<float>(a0.q + dx.q * ox + dy.q * oy);
    start.z = a0.z + dx.z * ox + dy.z * oy;
    if (!fastSpan) {
      Span(d, y, sx, ex, start, dx);
      continue;
    }
    // The fast path inline: Span's clipping, the pixel count kept for the end.
    if (sx < cx0) start = Add(start, dx, static_cast<float>(cx0 - sx));
    pixels += static_cast<uint64_t>(cx1 - cx0);
    fastSpan(d, y, cx0, cx1, start, dx);
  }
  G().stats.pixels += pixels;
}

void DrawLine(const DrawState& d, const Vertex& v0, const Vertex& v1) {
  Attrs a0 = AttrsOf(v0, d.fst), a1 = AttrsOf(v1, d.fst);
  if (!d.iip) {
    a0.r = a1.r, a0.g = a1.g, a0.b = a1.b, a0.a = a1.a;
  }
  int64_t dxf = v1.x - v0.x, dyf = v1.y - v0.y;
  bool xMajor = std::llabs(dxf) >= std::llabs(dyf);
  int64_t from = xMajor ? v0.x : v0.y, to = xMajor ? v1.x : v1.y;
  int dir = to >= from ? 1 : -1;
  int p0 = static_cast<int>(CeilDiv(std::min(from, to), 16)), p1 = static_cast<int>(CeilDiv(std::max(from, to), 16));
  if (p0 == p1) return;
  Attrs delta = Sub(a1, a0);
  Attrs none{};
  for (int p = p0; p < p1; ++p) {
    float t = static_cast<float>((p * 16 - from) * dir) / static_cast<float>(std::llabs(to - from));
    if (dir < 0) t = static_cast<float>(from - p * 16) / static_cast<float>(from - to);
    int64_t other = (xMajor ? v0.y : v0.x) + static_cast<int64_t>(std::lround(t * static_cast<float>(xMajor ? dyf : dxf)));
    int q = static_cast<int>(FloorDiv(other + 8, 16));
    int x = xMajor ? p : q, y = xMajor ? q : p;
    if (y < d.scy0 || y > d.scy1) continue;
    Span(d, y, x, x + 1, Add(a0, delta, t), none);
  }
}

void DrawPoint(const DrawState& d, const Vertex& v) {
  int x = static_cast<int>(CeilDiv(v.x, 16)), y = static_cast<int>(CeilDiv(v.y, 16));
  if (y < d.scy0 || y > d.scy1) return;
  Attrs none{};
  Span(d, y, x, x + 1, AttrsOf(v, d.fst), none);
}

}  // namespace

bool NeedsDestination(const DrawState& d) { return d.abe || d.fbmsk || d.date || d.fbBits != 32; }

void SetVectorSpans(bool on) {
  g_vectorSpans.store(on, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(G().mu);
  InvalidateDrawState();
}

void DrawPrimitiveLocked(int type, const Vertex* v) {
  GsState& g = G();
  DrawState& d = D();
  if (g.drawStateDirty) {
    BuildDrawState(g, d);
    g.drawStateDirty = false;
  }
  ++g.stats.prims;
  switch (type) {
    case 0: DrawPoint(d, v[0]); break;
    case 1:
    case 2: DrawLine(d, v[0], v[1]); break;
    case 3:
    case 4:
    case 5: DrawTriangle(d, v[0], v[1], v[2]); break;
    case 6: DrawSprite(d, v[0], v[1]); break;
    default: break;
  }
}

}  // namespace console::gs
