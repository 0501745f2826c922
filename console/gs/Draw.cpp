// The rasteriser: points, lines, triangles and sprites turned into spans of
// pixels, and the pixel pipeline (texture, fog, alpha test, destination alpha
// test, depth test, blending, dithering, masks) run over each span.
#include "console/gs/Draw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cfloat>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#include <x86intrin.h>

#include "console/core/Settings.h"
#include "console/gs/internal/Bands.h"
#include "console/gs/internal/Pixel.h"
#include "console/gs/internal/SpanChoice.h"
#include "console/gs/internal/Span.h"
#include "console/gs/internal/State.h"

namespace console::gs {
namespace {

using namespace raster;

// A ring of draw states: a new one is built in the next while primitives
// posted with the others may still be drawing, so that the drawing thread
// runs ahead of the helpers across changes of state. lastJob[i] is the last
// job posted with state i.
constexpr int kDrawStates = 8;
struct DrawStates {
  DrawState* state[kDrawStates];
  uint64_t lastJob[kDrawStates] = {};
  int cur = 0;
  uint64_t primitives = 0;  // numbers the primitives across all of them
  DrawStates() {
    for (DrawState*& d : state) d = NewHostObject<DrawState>();
  }
};

DrawStates& S() {
  static DrawStates* s = new (HostAlloc(sizeof(DrawStates), 64)) DrawStates;
  return *s;
}

DrawState& D() { return *S().state[S().cur]; }

std::atomic<bool> g_vectorSpans{true};
std::atomic<bool> g_wideSpans{true};
std::atomic<bool> g_fullSpans{true};
std::atomic<bool> g_rowBatches{true};
std::atomic<bool> g_spriteCopies{true};
std::atomic<bool> g_drawTiming{false};

// Whether pixels 4n..4n+3 of a row lie at elements e, e+1, e+4, e+5 (the
// 32-bit column layout) for every n.
bool Groups4(const uint32_t* col) {
  for (uint32_t x = 0; x < 2048; x += 4)
    if (col[x + 1] != col[x] + 1 || col[x + 2] != col[x] + 4 || col[x + 3] != col[x] + 5) return false;
  return true;
}

// Whether columns 8m..8m+7 lie at elements e + 0, 1, 4, 5, 8, 9, 12, 13 for
// every m, as an 8-pixel group of the frame reads them.
bool Eights(const uint32_t* col) {
  static constexpr uint32_t kRow[8] = {0, 1, 4, 5, 8, 9, 12, 13};
  for (uint32_t x = 0; x < 1024; x += 8)
    for (int i = 1; i < 8; ++i)
      if (col[x + i] != col[x] + kRow[i]) return false;
  return true;
}

// Whether pixels 8m..8m+7 of rows 2n and 2n + 1 lie at the 16 elements from
// a multiple of 16 (relative to the buffer's base): row 2n at 0, 1, 4, 5, 8,
// 9, 12, 13 and row 2n + 1 two further on.
bool Pairs8(const Surface& s, const uint32_t* col) {
  static constexpr uint32_t kRow[8] = {0, 1, 4, 5, 8, 9, 12, 13};
  for (uint32_t x = 0; x < 2048; x += 8) {
    if (col[x] % 16 != 0) return false;
    for (int i = 1; i < 8; ++i)
      if (col[x + i] != col[x] + kRow[i]) return false;
  }
  const Layout& l = *s.l;
  if (l.pageH % 2 != 0 || !l.rowPart || (s.pagesPerRow * s.perPage) % 16 != 0) return false;
  for (int y = 0; y < l.pageH; y += 2)
    if (l.rowPart[y] % 16 != 0 || l.rowPart[y + 1] != l.rowPart[y] + 2) return false;
  return true;
}

// Whether rows 2n and 2n + 1 of a texture's row table start at a multiple
// of 16 and two further on.
bool RowPairs(const uint32_t* row) {
  for (int v = 0; v < 1024; v += 2)
    if (row[v] % 16 != 0 || row[v + 1] != row[v] + 2) return false;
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

// The memory a draw state's primitives can touch, as block ranges: the
// frame, the depth buffer (when tested) and the texture's levels (when
// used). `rows` names the buffer for the frame and depth, which are drawn
// row by row; the levels are only read. False when a range runs past the end
// of local memory (it wraps: it may touch anything).
struct Area {
  uint32_t first = 0, end = 0;
  const Surface* rows = nullptr;
};

bool Areas(const DrawState& d, Area (&a)[2 + 7], int* count) {
  int n = 0;
  if (!BlockRange(d.fb, d.scx1 + 1, d.scy1 + 1, &a[n].first, &a[n].end)) return false;
  a[n++].rows = &d.fb;
  if (d.zte && (d.ztst >= 2 || (d.ztst == 1 && !d.zmsk))) {  // depth read or written
    if (!BlockRange(d.zb, d.scx1 + 1, d.scy1 + 1, &a[n].first, &a[n].end)) return false;
    a[n++].rows = &d.zb;
  }
  if (d.tme) {
    // The texels the wrap modes can reach: up to the largest wrapped coordinate.
    auto extent = [](int mode, int size, int lo, int hi) {
      return mode <= 1 ? size : mode == 2 ? std::max(lo, hi) + 1 : ((lo | hi) & 1023) + 1;
    };
    for (int lv = 0; lv <= std::min(d.tex.mxl, 6); ++lv) {
      const TexLevel& t = d.tex.level[lv];
      int cols = extent(d.tex.wms, t.w, t.minu, t.maxu), rows = extent(d.tex.wmt, t.h, t.minv, t.maxv);
      if (!BlockRange(t.surf, cols, rows, &a[n].first, &a[n].end)) return false;
      a[n++].rows = nullptr;
    }
  }
  *count = n;
  return true;
}

bool Overlap(const Area& x, const Area& y) { return x.first < y.end && y.first < x.end; }

// Whether the frame, the depth buffer and the texture's levels surely lie
// apart, so 4-pixel groups may read and write them in any order and bands
// of rows may be drawn at once.
bool BuffersApart(const DrawState& d) {
  Area a[2 + 7];
  int n = 0;
  if (!Areas(d, a, &n)) return false;
  for (int i = 0; i < n && a[i].rows; ++i)
    for (int j = i + 1; j < n; ++j)
      if (Overlap(a[i], a[j])) return false;
  return true;
}

// Whether primitives drawn with state `next` may be drawn while those of
// `prev` still are: part p of a primitive waits only for part p of the one
// before, so what one writes the other may touch only in the same rows of
// the same buffer; textures may be shared, being only read.
bool MayFollow(const DrawState& prev, const DrawState& next) {
  Area a[2 + 7], b[2 + 7];
  int na = 0, nb = 0;
  if (!Areas(prev, a, &na) || !Areas(next, b, &nb)) return false;
  auto same = [](const Surface* x, const Surface* y) { return x->bp == y->bp && x->bw == y->bw && x->psm == y->psm; };
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      if (!Overlap(a[i], b[j]) || (!a[i].rows && !b[j].rows)) continue;
      if (!a[i].rows || !b[j].rows || !same(a[i].rows, b[j].rows)) return false;
    }
  return true;
}

// Whether the scissor's columns fit in a buffer's width, so that rows never
// share memory.
bool RowsApart(const DrawState& d, const Surface& s) {
  return s.pagesPerRow > 0 && static_cast<uint64_t>(d.scx1) + 1 <= uint64_t(s.pagesPerRow) * s.l->pageW;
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

  const bool folded = g_fullSpans.load(std::memory_order_relaxed) && FoldNeverAlphaTest(d);
  bool texLayoutFast = d.tme && (d.tex.psm == PSMT8 || d.tex.psm == PSMT4 ||
                                 (d.tex.level[0].surf.l->colPart && !d.tex.indexed));
  bool texFast = !d.tme || (texLayoutFast && d.tex.mmag == 0 && d.tex.mmin == 0);
  // The stages the fast loops cover; the loops that step as the one-pixel
  // span does (bilinear, mipmaps) also take fog and the alpha test.
  bool pipeFast = d.fbBits != 16 && !(d.zte && d.zBits == 16) && !d.date && !d.dthe;
  d.fast = pipeFast && !d.fge && !AlphaTested(d) && texFast && !folded;
  // Bilinear and mipmapped textures on the fast path's stages, and textures
  // of any filter under fog or an alpha test, take loops of their own that step as
  // the one-pixel span does.
  const bool full = g_fullSpans.load(std::memory_order_relaxed);
  const bool bilinear = !d.fast && full && pipeFast && d.tme && texLayoutFast && FullFormat(d.tex.psm) != 0;
  d.fullSpan = d.fast || bilinear || !full ? nullptr : reinterpret_cast<void (*)()>(PickFullSpan(d));
  d.bands = false;
  d.fastRows = nullptr;
  if (!d.fast && !bilinear) return;
  d.fast = true;
  // The offset tables depend only on the buffers' formats and widths (and
  // the texture's base): rebuild them when those change.
  uint64_t fbKey = (uint64_t(d.fb.psm) << 8) | d.fb.bw, zKey = (uint64_t(d.zb.psm) << 8) | d.zb.bw;
  d.fbBase = d.fb.bp * d.fb.perBlock, d.zBase = d.zb.bp * d.zb.perBlock;
  if (fbKey != d.fbKey) {
    for (uint32_t x = 0; x < 2048; ++x) d.fbCol[x] = d.fb.ColOffset(x);
    for (uint32_t y = 0; y < 2048; ++y) d.fbRowPart[y] = d.fb.RowBase(y) - d.fbBase;
    d.fbGroup4 = Groups4(d.fbCol);
    d.fbPairs8 = d.fbGroup4 && Pairs8(d.fb, d.fbCol);
    d.fbKey = fbKey;
  }
  if (zKey != d.zKey) {
    for (uint32_t x = 0; x < 2048; ++x) d.zCol[x] = d.zb.ColOffset(x);
    for (uint32_t y = 0; y < 2048; ++y) d.zRowPart[y] = d.zb.RowBase(y) - d.zBase;
    d.zGroup4 = Groups4(d.zCol);
    d.zPairs8 = d.zGroup4 && Pairs8(d.zb, d.zCol);
    d.zKey = zKey;
  }
  const bool apart = BuffersApart(d);
  d.vector = g_vectorSpans.load(std::memory_order_relaxed) && d.fbGroup4 && (!d.zte || d.zGroup4) && apart;
  d.wide = d.vector && g_wideSpans.load(std::memory_order_relaxed) && HostHasWideSpans() && d.fbPairs8 &&
           (!d.zte || d.zPairs8);
  d.bands = apart && RowsApart(d, d.fb) && (!d.zte || RowsApart(d, d.zb));
  SpanRowsFn rowsFn = nullptr;
  const SpanFn span = bilinear ? PickMixedFilterSpan(d, PickBilinearSpan(d)) : PickFastSpan(d, d.wide, &rowsFn);
  if (bilinear) rowsFn = PickBilinearRows(d, span);
  d.fastSpan = reinterpret_cast<void (*)()>(span);
  d.fastRows = g_rowBatches.load(std::memory_order_relaxed) ? reinterpret_cast<void (*)()>(rowsFn) : nullptr;
  d.copySprites = d.fastRows && d.wide && rowsFn == &BilinearCopyRows && g_spriteCopies.load(std::memory_order_relaxed);
  d.narrowSpan = d.wide && !bilinear ? reinterpret_cast<void (*)()>(PickFastSpan(d, false)) : nullptr;
  if (d.tme) {
    const Surface& ts = d.tex.level[0].surf;
    uint64_t texKey = (uint64_t(ts.psm) << 40) | (uint64_t(ts.bw) << 32) | ts.bp;
    if (texKey != d.texKey && d.texKey != ~0ull && (texKey >> 32) == (d.texKey >> 32)) {
      // Another texture of the same format and width: its rows lie the
      // bases' difference on (every row base holds bp * perBlock), its
      // columns where they were.
      const uint32_t delta = (ts.bp - static_cast<uint32_t>(d.texKey)) * ts.perBlock;
      for (int v = 0; v < 1024; ++v) d.texRow[v] += delta;
      d.texRowPairs = RowPairs(d.texRow);
      d.texKey = texKey;
    } else if (texKey != d.texKey) {
      if (ts.l->colPart) {
        for (int u = 0; u < 1024; ++u) d.texCol[u] = ts.ColOffset(static_cast<uint32_t>(u));
        d.texEights = Eights(d.texCol);
        for (int v = 0; v < 1024; ++v) d.texRow[v] = ts.RowBase(static_cast<uint32_t>(v));
        d.texRowPairs = RowPairs(d.texRow);
      } else {  // 8 and 4-bit: page bases here, the place inside the page from the layout's table
        for (int u = 0; u < 1024; ++u) d.texCol[u] = (static_cast<uint32_t>(u) >> ts.l->shiftW) * ts.perPage;
        d.texEights = false;
        for (int v = 0; v < 1024; ++v)
          d.texRow[v] = ts.bp * ts.perBlock + (static_cast<uint32_t>(v) >> ts.l->shiftH) * ts.pagesPerRow * ts.perPage;
        d.texRowPairs = false;
      }
      d.texKey = texKey;
    }
  }
}

// ---------------------------------------------------------------------------
// Interpolation.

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

inline Attrs Sub(const Attrs& x, const Attrs& y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a, x.f - y.f, x.s - y.s, x.t - y.t, x.q - y.q, x.z - y.z};
}

bool RowVisible(const DrawState& d, int y) {
  if (d.scanmsk == 2) return (y & 1) != 0;  // even rows masked
  if (d.scanmsk == 3) return (y & 1) == 0;
  return true;
}

// Draws pixels x0..x1-1 of row y, attributes `start` at x0 stepping by
// `dx`; returns the number of pixels inside the scissor. The start goes on
// by reference: a copy of a row's attributes just written field by field
// would wait on the stores.
uint64_t SpanPixels(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  Attrs clipped;
  const Attrs* from = &start;
  if (x0 < d.scx0) {
    clipped = Add(start, dx, static_cast<float>(d.scx0 - x0));
    from = &clipped;
    x0 = d.scx0;
  }
  x1 = std::min(x1, d.scx1 + 1);
  if (x0 >= x1 || !RowVisible(d, y)) return 0;
  const auto n = static_cast<uint64_t>(x1 - x0);
  if (d.fast) {
    if (d.fastSpan) reinterpret_cast<SpanFn>(d.fastSpan)(d, y, x0, x1, *from, dx);
    return n;
  }
  if (d.fullSpan) {
    reinterpret_cast<SpanFn>(d.fullSpan)(d, y, x0, x1, *from, dx);
    return n;
  }
  Attrs a = *from;
  // The reference: one pixel at a time through the general pipeline.
  uint8_t* mem = DrawMemory();
  const Surface& fb = d.fb;
  const Surface& zb = d.zb;
  uint32_t fbRow = fb.RowBase(static_cast<uint32_t>(y)), zRow = zb.RowBase(static_cast<uint32_t>(y));
  LodCache lods;
  for (int x = x0; x < x1; ++x) {
    uint32_t fbE = (fbRow + fb.ColOffset(static_cast<uint32_t>(x))) & fb.mask;
    uint32_t zE = (zRow + zb.ColOffset(static_cast<uint32_t>(x))) & zb.mask;
    Frag f = MakeFrag(d, a, lods);
    if (d.tme) TextureFunction(d, f, d.tex.Sample(f.u, f.v, f.lod));
    ShadeFrag(d, mem, x, y, fbE, zE, f);
    a = Add(a, dx, 1.0f);
  }
  return n;
}

void Span(const DrawState& d, int y, int x0, int x1, const Attrs& a, const Attrs& dx) {
  G().stats.pixels += SpanPixels(d, y, x0, x1, a, dx);
}

// Narrow on two doubles at once: min and max keep Bound's order (NaN to the
// upper bound).
inline __m128 NarrowTwo(__m128d w) {
  return _mm_cvtpd_ps(_mm_max_pd(_mm_min_pd(w, _mm_set1_pd(FLT_MAX)), _mm_set1_pd(-FLT_MAX)));
}

// A triangle's attribute planes: each attribute at (ox, oy) from the first
// vertex is a0 + dx * ox + dy * oy in double, narrowed to float (depth stays
// double); two attributes to a vector, with the same operations in the same
// order, so the same bits as attribute by attribute.
struct Planes {
  __m128d base[5], stepX[5], stepY[5];  // r g, b a, f s, t q, z
  Planes(const Attrs& a0, const Attrs& dx, const Attrs& dy) {
    auto pairs = [](const Attrs& a, __m128d* out) {
      out[0] = _mm_setr_pd(a.r, a.g), out[1] = _mm_setr_pd(a.b, a.a), out[2] = _mm_setr_pd(a.f, a.s);
      out[3] = _mm_setr_pd(a.t, a.q), out[4] = _mm_set_sd(a.z);
    };
    pairs(a0, base), pairs(dx, stepX), pairs(dy, stepY);
  }
  // Writes the attributes at (ox, oy) into `a`: two stores of four floats
  // and the depth, in place (a row's slot of a batch).
  __attribute__((always_inline)) void At(double ox, double oy, Attrs& a) const {
    static_assert(offsetof(Attrs, g) == 4 && offsetof(Attrs, f) == 16 && offsetof(Attrs, q) == 28, "Attrs' floats lie in a row");
    const __m128d vx = _mm_set1_pd(ox), vy = _mm_set1_pd(oy);
    auto at = [&](int i) { return _mm_add_pd(_mm_add_pd(base[i], _mm_mul_pd(stepX[i], vx)), _mm_mul_pd(stepY[i], vy)); };
    auto narrow = [&](int i, int j) { return _mm_movelh_ps(NarrowTwo(at(i)), NarrowTwo(at(j))); };
    _mm_storeu_ps(&a.r, narrow(0, 1));
    _mm_storeu_ps(&a.f, narrow(2, 3));
    a.z = _mm_cvtsd_f64(at(4));
  }
  // At on AVX2, four attributes to an instruction: the same operations on
  // each, so the same bits.
  __attribute__((always_inline, target("avx2"))) void AtWide(double ox, double oy, Attrs& a) const {
    const double *const b = reinterpret_cast<const double*>(base), *const sx = reinterpret_cast<const double*>(stepX),
                        *const sy = reinterpret_cast<const double*>(stepY);
    const __m256d vx = _mm256_set1_pd(ox), vy = _mm256_set1_pd(oy);
    const __m256d hi = _mm256_set1_pd(FLT_MAX), lo = _mm256_set1_pd(-FLT_MAX);
    const __m256d rgba = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(b), _mm256_mul_pd(_mm256_loadu_pd(sx), vx)),
                                       _mm256_mul_pd(_mm256_loadu_pd(sy), vy));
    const __m256d fstq = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(b + 4), _mm256_mul_pd(_mm256_loadu_pd(sx + 4), vx)),
                                       _mm256_mul_pd(_mm256_loadu_pd(sy + 4), vy));
    _mm_storeu_ps(&a.r, _mm256_cvtpd_ps(_mm256_max_pd(_mm256_min_pd(rgba, hi), lo)));
    _mm_storeu_ps(&a.f, _mm256_cvtpd_ps(_mm256_max_pd(_mm256_min_pd(fstq, hi), lo)));
    const __m128d vx1 = _mm256_castpd256_pd128(vx), vy1 = _mm256_castpd256_pd128(vy);
    a.z = _mm_cvtsd_f64(_mm_add_pd(_mm_add_pd(base[4], _mm_mul_pd(stepX[4], vx1)), _mm_mul_pd(stepY[4], vy1)));
  }
};

// The starts of a batch's rows in `slots` (a bit a row), from the planes at
// each row's offsets.
void PlaneStarts(const Planes& planes, SpanRow* rows, const double (*offsets)[2], uint32_t slots) {
  for (; slots != 0; slots &= slots - 1) {
    const int i = __builtin_ctz(slots);
    planes.At(offsets[i][0], offsets[i][1], rows[i].a);
  }
}
__attribute__((target("avx2"))) void PlaneStartsWide(const Planes& planes, SpanRow* rows, const double (*offsets)[2],
                                                     uint32_t slots) {
  for (; slots != 0; slots &= slots - 1) {
    const int i = __builtin_ctz(slots);
    planes.AtWide(offsets[i][0], offsets[i][1], rows[i].a);
  }
}

// A primitive's spans gathered for its state's rows drawer (DrawState::
// fastRows), which takes them a batch at a time: its set-up is then paid
// once a batch instead of once a span.
class RowBatch {
 public:
  RowBatch(const DrawState& d, const Attrs& dx) : d_(d), dx_(dx), draw_(reinterpret_cast<SpanRowsFn>(d.fastRows)) {}
  // The slot of the next span, pixels x0..x1-1 of row y (inside the
  // scissor): its attributes at x0 go in the returned place.
  Attrs& Add(int y, int x0, int x1) {
    if (n_ == kRows) Flush();
    SpanRow& r = rows_[n_++];
    r.y = y, r.x0 = x0, r.x1 = x1;
    return r.a;
  }
  // A span whose attributes at x0 are the planes' at (ox, oy) from their
  // origin: worked out a batch at a time, on AVX2 where the host has it.
  void AddAt(int y, int x0, int x1, const Planes& planes, double ox, double oy) {
    Add(y, x0, x1);
    planes_ = &planes;
    offsets_[n_ - 1][0] = ox, offsets_[n_ - 1][1] = oy;
    slots_ |= 1u << (n_ - 1);
  }
  void Flush() {
    if (slots_ != 0) (wideStarts_ ? PlaneStartsWide : PlaneStarts)(*planes_, rows_, offsets_, slots_);
    slots_ = 0;
    if (n_ != 0) draw_(d_, rows_, n_, dx_);
    n_ = 0;
  }

 private:
  static constexpr int kRows = 32;
  static_assert(kRows <= 32, "a bit of slots_ a row");
  const DrawState& d_;
  const Attrs& dx_;
  SpanRowsFn draw_;
  const bool wideStarts_ = g_wideSpans.load(std::memory_order_relaxed) && HostHasWideSpans();
  int n_ = 0;
  uint32_t slots_ = 0;
  const Planes* planes_ = nullptr;
  SpanRow rows_[kRows];
  double offsets_[kRows][2];
};

// Draws rows(part, parts) for a primitive of about `pixels` pixels: posted
// in parts to the drawing threads when its state allows and it is large (or
// other jobs are in flight, which it then follows without a wait), else all
// rows here, once the jobs in flight are drawn. `rows` keeps no references
// to the caller's locals (a posted job outlives the call) and steps copies
// of what it captured, so that here it runs in place.
template <typename Rows>
void DrawRows(const DrawState& d, int64_t pixels, int y0, int y1, const Rows& rows) {
  if (d.bands && DrawParts() > 1 && (pixels >= kSplitPixels || JobsInFlight())) {
    S().lastJob[S().cur] = PostRows(rows, d.primitive, pixels, y0, y1);
    return;
  }
  FinishDrawingLocked();
  SetCurrentPrimitive(d.primitive);
  G().stats.pixels += rows(0, 1);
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
  // Without a branch: a sloped edge carries on alternate rows, which a
  // branch would mispredict.
  void Step() {
    const bool carry = part > e;
    x += whole + carry;
    e += (carry ? den : 0) - part;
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
  if (CanFill(d)) {  // untextured: every pixel takes the same colour and depth
    const int cx0 = std::max(px0, d.scx0), cx1 = std::min(px1, d.scx1 + 1);
    if (cx0 >= cx1 || y0 >= y1) return;
    // Bands start on even rows, so the fill's pairs of rows stay whole.
    const DrawState* ds = &d;
    auto fill = [ds, cx0, cx1, y0, y1, aa, dx](int part, int parts) {
      if (parts == 1) {
        FillRect(*ds, cx0, cx1, y0, y1, aa, dx);
      } else {
        for (int b = y0 / kRowBand; b * kRowBand < y1; ++b)
          if (b % parts == part) FillRect(*ds, cx0, cx1, std::max(y0, b * kRowBand), std::min(y1, (b + 1) * kRowBand), aa, dx);
      }
      return uint64_t{0};
    };
    const int64_t pixels = int64_t{cx1 - cx0} * (y1 - y0);
    G().stats.pixels += static_cast<uint64_t>(pixels);
    DrawRows(d, pixels, y0, y1, fill);
    return;
  }
  // S is the same on every row; T steps from the top edge.
  Attrs first = aa;
  first.s = sa + dsdx * (static_cast<float>(px0) - static_cast<float>(xa) / 16.0f);
  const float top = static_cast<float>(ya) / 16.0f;
  const DrawState* ds = &d;
  auto rows = [ds, first, dx, y0, y1, ta, dtdy, top, px0, px1](int part, int parts) {
    const DrawState& d = *ds;
    Attrs row = first;
    uint64_t pixels = 0;
    if (d.fastRows) {  // Span's clipping, the rows drawn in batches
      const int cx0 = std::max(px0, d.scx0), cx1 = std::min(px1, d.scx1 + 1);
      if (cx0 >= cx1) return pixels;
      PartWalk mine(part, parts);
      // Every row's attributes but T are the same: each slot takes them
      // whole, then its own T (Add's sum where the scissor clips the start).
      // A row's T stored into a copy that is then read whole would wait on
      // the store each row.
      const float clip = static_cast<float>(cx0 - px0);
      const SpriteRows sprite{px0 < cx0 ? Add(first, dx, clip) : first, ta, dtdy, top, px0 < cx0, dx.t * clip, cx0, cx1};
      if (d.copySprites && d.scanmsk < 2) {  // the screen copy: each band's run of rows at once
        for (int y = y0; y < y1;) {
          if (!mine.Has(y)) {
            ++y;
            continue;
          }
          const int end = mine.RunEnd(y1);
          pixels += BilinearCopySprite(d, sprite, dx, y, end);
          y = end;
        }
        return pixels;
      }
      RowBatch batch(d, dx);
      for (int y = y0; y < y1; ++y) {
        if (!mine.Has(y) || !RowVisible(d, y)) continue;
        Attrs& slot = batch.Add(y, cx0, cx1);
        slot = sprite.same;
        slot.t = sprite.T(y);
        pixels += static_cast<uint64_t>(cx1 - cx0);
      }
      batch.Flush();
      return pixels;
    }
    PartWalk mine(part, parts);
    for (int y = y0; y < y1; ++y) {
      if (!mine.Has(y)) continue;
      row.t = ta + dtdy * (static_cast<float>(y) - top);
      pixels += SpanPixels(d, y, px0, px1, row, dx);
    }
    return pixels;
  };
  DrawRows(d, int64_t{px1 - px0} * std::max(y1 - y0, 0), y0, y1, rows);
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
  // An attribute's gradients along x and y as a pair: (c1 * ey2 - c2 * ey1)
  // / det and (c2 * ex1 - c1 * ex2) / det, the same operations as one at a
  // time, two to an instruction.
  const __m128d eyx = _mm_setr_pd(ey2, ex1), eyx1 = _mm_setr_pd(ey1, ex2), vdet = _mm_set1_pd(det);
  auto gradients = [&](double c1, double c2) {
    return _mm_div_pd(_mm_sub_pd(_mm_mul_pd(_mm_setr_pd(c1, c2), eyx), _mm_mul_pd(_mm_setr_pd(c2, c1), eyx1)), vdet);
  };
  Attrs dx, dy;
  auto plane = [&](float c1, float c2, float& gx, float& gy) {
    const __m128 f = NarrowTwo(gradients(c1, c2));
    gx = _mm_cvtss_f32(f), gy = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
  };
  plane(d1.r, d2.r, dx.r, dy.r), plane(d1.g, d2.g, dx.g, dy.g), plane(d1.b, d2.b, dx.b, dy.b);
  plane(d1.a, d2.a, dx.a, dy.a), plane(d1.f, d2.f, dx.f, dy.f), plane(d1.s, d2.s, dx.s, dy.s);
  plane(d1.t, d2.t, dx.t, dy.t), plane(d1.q, d2.q, dx.q, dy.q);
  // Depth stays double: its values and gradients are finite.
  const __m128d gz = gradients(d1.z, d2.z);
  dx.z = _mm_cvtsd_f64(gz), dy.z = _mm_cvtsd_f64(_mm_unpackhi_pd(gz, gz));

  const Planes planes(a0, dx, dy);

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
  // The edges step through every row; a part draws only its own rows.
  const DrawState* ds = &d;
  // The edges step in the call's own locals, which stay in registers across
  // the batch's stores (the captured ones would be stored back every row).
  // Every row's span lies inside the scissor's columns when the vertices do
  // (a row's ends lie between its edges' vertices).
  const bool inScissor = CeilDiv(std::min({x0, x1, x2}), 16) >= d.scx0 && CeilDiv(std::max({x0, x1, x2}), 16) <= d.scx1 + 1;
  auto rows = [ds, planes, dx, fx0, fy0, ys, ye, yLower, longLeft, fastSpan, longEdge, upper, lower,
               inScissor](int part, int parts) {
    const DrawState& d = *ds;
    EdgeStep left = longEdge, right = ys < yLower ? upper : lower;  // the short edge of the row
    const int scx0 = d.scx0, scx1 = d.scx1 + 1;
    const bool batched = d.fastRows != nullptr;
    uint64_t pixels = 0;
    RowBatch batch(d, dx);
    if (batched && inScissor && parts == 1 && d.scanmsk < 2) {
      // A triangle inside the scissor, with no scan mask, drawn in one part
      // (most are): every row that has pixels is a slot as it stands, with
      // none of the clipping and checks below.
      for (int y = ys; y < ye; ++y, left.Step(), right.Step()) {
        if (y == yLower) right = lower;
        int64_t xl = left.x, xr = right.x;
        if (!longLeft) std::swap(xl, xr);
        if (xl >= xr) continue;
        const int sx = static_cast<int>(xl), ex = static_cast<int>(xr);
        batch.AddAt(y, sx, ex, planes, sx - fx0, y - fy0);
        pixels += static_cast<uint64_t>(ex - sx);
      }
      batch.Flush();
      return pixels;
    }
    PartWalk mine(part, parts);
    for (int y = ys; y < ye; ++y, left.Step(), right.Step()) {
      if (y == yLower) right = lower;
      int64_t xl = left.x, xr = right.x;
      if (!mine.Has(y)) continue;
      if (!longLeft) std::swap(xl, xr);
      if (xl >= xr) continue;
      int sx = static_cast<int>(std::max<int64_t>(xl, -4096)), ex = static_cast<int>(std::min<int64_t>(xr, 8192));
      // Rows and spans the scissor or scan mask leave empty cost no set-up.
      const int cx0 = std::max(sx, scx0), cx1 = std::min(ex, scx1);
      if (cx0 >= cx1 || !RowVisible(d, y)) continue;
      const double ox = sx - fx0, oy = y - fy0;
      if (batched && sx >= cx0) {  // the start is worked out with the batch's
        batch.AddAt(y, cx0, cx1, planes, ox, oy);
        pixels += static_cast<uint64_t>(cx1 - cx0);
        continue;
      }
      Attrs start;
      planes.At(ox, oy, start);
      if (!fastSpan) {
        pixels += SpanPixels(d, y, sx, ex, start, dx);
        continue;
      }
      // The fast path inline: Span's clipping, the pixel count kept for the end.
      if (sx < cx0) start = Add(start, dx, static_cast<float>(cx0 - sx));
      pixels += static_cast<uint64_t>(cx1 - cx0);
      if (batched) batch.Add(y, cx0, cx1) = start;
      else fastSpan(d, y, cx0, cx1, start, dx);
    }
    batch.Flush();
    return pixels;
  };
  // A triangle covers about half its bounding parallelogram: area / 2 in
  // 12.4 units squared.
  DrawRows(d, std::llabs(area) / 512, ys, ye, rows);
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

void SetRowBatches(bool on) {
  g_rowBatches.store(on, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(G().mu);
  InvalidateDrawState();
}

void SetSpriteCopies(bool on) {
  g_spriteCopies.store(on, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(G().mu);
  InvalidateDrawState();
}

void SetWideSpans(bool on) {
  g_wideSpans.store(on, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(G().mu);
  InvalidateDrawState();
}

bool HostHasWideSpans() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

void SetFullSpans(bool on) {
  g_fullSpans.store(on, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(G().mu);
  InvalidateDrawState();
}

namespace {
// Makes the next draw state in the ring current, once the jobs posted with
// it are drawn, with the current one's tables: building it then redoes only
// what changed.
void SwitchDrawState() {
  DrawStates& s = S();
  const int next = (s.cur + 1) % kDrawStates;
  FinishJob(s.lastJob[next]);
  DrawState& from = *s.state[s.cur];
  DrawState& to = *s.state[next];
  if (to.fbKey != from.fbKey) {
    std::memcpy(to.fbCol, from.fbCol, sizeof to.fbCol);
    std::memcpy(to.fbRowPart, from.fbRowPart, sizeof to.fbRowPart);
    to.fbKey = from.fbKey, to.fbGroup4 = from.fbGroup4, to.fbPairs8 = from.fbPairs8;
  }
  if (to.zKey != from.zKey) {
    std::memcpy(to.zCol, from.zCol, sizeof to.zCol);
    std::memcpy(to.zRowPart, from.zRowPart, sizeof to.zRowPart);
    to.zKey = from.zKey, to.zGroup4 = from.zGroup4, to.zPairs8 = from.zPairs8;
  }
  if (to.texKey != from.texKey) {
    std::memcpy(to.texRow, from.texRow, sizeof to.texRow);
    std::memcpy(to.texCol, from.texCol, sizeof to.texCol);
    to.texKey = from.texKey, to.texEights = from.texEights, to.texRowPairs = from.texRowPairs;
  }
  s.cur = next;
}

// Waits for the jobs of each other state in flight whose drawing may meet
// what the current one draws (see MayFollow).
void WaitForClashes() {
  const DrawStates& s = S();
  for (int i = 0; i < kDrawStates; ++i)
    if (i != s.cur && !JobDrawn(s.lastJob[i]) && !MayFollow(*s.state[i], *s.state[s.cur])) FinishJob(s.lastJob[i]);
}

void DrawPrimitive(GsState& g, int type, const Vertex* v) {
  if (g.drawStateDirty) {
    // The jobs in flight draw with their states as they are: the new one
    // goes in the next, and waits for those whose drawing it may meet (the
    // current one's too, when it is rebuilt in place with others in flight).
    if (!JobDrawn(S().lastJob[S().cur])) SwitchDrawState();
    BuildDrawState(g, D());
    if (JobsInFlight()) WaitForClashes();
    g.drawStateDirty = false;
  }
  DrawState& d = D();
  ++g.stats.prims;
  d.primitive = ++S().primitives;
  if (type <= 2) {  // points and lines are drawn here, one pixel at a time
    FinishDrawingLocked();
    SetCurrentPrimitive(d.primitive);
  }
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
}  // namespace

void SetDrawInBands(bool on) {
  std::lock_guard<std::mutex> lock(G().mu);
  FinishDrawingLocked();
  raster::SetBands(on);
}

void SetBandsPausable(bool on) { raster::SetPausable(on); }

void BeginFeeding() { raster::SetFeeding(true); }
void EndFeeding() { raster::SetFeeding(false); }

void FinishDrawingLocked() { G().stats.pixels += raster::FinishBands(); }

namespace {
// Whether primitives posted with `d` may write blocks [first, end) of local
// memory (its frame or depth buffer), or with `reads` also read them (its
// texture).
bool MayTouch(const DrawState& d, const Area& blocks, bool reads) {
  Area a[2 + 7];
  int n = 0;
  if (!Areas(d, a, &n)) return true;
  for (int i = 0; i < n && (reads || a[i].rows); ++i)
    if (Overlap(a[i], blocks)) return true;
  return false;
}

// Finishes the drawing when the primitives in flight may touch `blocks`.
void FinishDrawingBefore(const Area& blocks, bool reads) {
  const DrawStates& s = S();
  for (int i = 0; i < kDrawStates; ++i)
    if (!JobDrawn(s.lastJob[i]) && MayTouch(*s.state[i], blocks, reads)) {
      FinishDrawingLocked();
      return;
    }
}
}  // namespace

void FinishDrawingBeforeRead(uint64_t begin, uint64_t end) {
  if (end > kLocalBytes) {  // wraps to the start of memory
    FinishDrawingLocked();
    return;
  }
  FinishDrawingBefore(Area{static_cast<uint32_t>(begin / 256), static_cast<uint32_t>((end + 255) / 256)}, false);
}

void FinishDrawingBeforeWrite(uint32_t psm, uint32_t bp, uint32_t bw, uint32_t cols, uint32_t rows) {
  if (!raster::JobsInFlight()) return;
  Surface surf;
  surf.Set(psm, bp, bw);
  Area blocks;
  if (cols == 0 || rows == 0 || cols > 2048 || rows > 2048 ||  // coordinates wrap
      !BlockRange(surf, static_cast<int>(cols), static_cast<int>(rows), &blocks.first, &blocks.end)) {
    FinishDrawingLocked();
    return;
  }
  FinishDrawingBefore(blocks, true);
}

void WaitForDrawing() {
  if (!raster::JobsInFlight()) return;
  std::lock_guard<std::mutex> lock(G().mu);
  FinishDrawingLocked();
}

void SetDrawTiming(bool on) { g_drawTiming.store(on, std::memory_order_relaxed); }

void DrawPrimitiveLocked(int type, const Vertex* v) {
  GsState& g = G();
  // --no-draw: the primitive is counted, as the registers and the queue
  // already took it, but no pixel is drawn.
  if (GetSettings().noDraw) {
    ++g.stats.prims;
    return;
  }
  if (!g_drawTiming.load(std::memory_order_relaxed)) {
    DrawPrimitive(g, type, v);
    return;
  }
  // The time-stamp counter: a clock read per primitive would add to what it times.
  const uint64_t t0 = __rdtsc();
  DrawPrimitive(g, type, v);
  g.stats.drawTicks += __rdtsc() - t0;
}


}  // namespace console::gs
