// The span loop for mipmapped 8-bit indexed textures 4 pixels at a time.
// Part of Pixel.h, which includes it after the pieces it builds on
// (LodCache, ChooseLevels, BilinearSpan for the one-pixel fallback, the 4-pixel
// helpers and stepping).
#pragma once
#include <limits>

namespace console::gs::raster {

// Whether every level lies in the same layout and address mask (levels take
// the texture's format, so they do).
inline bool MipLevelsShareLayout(const TextureState& ts) {
  for (int lv = 1; lv <= ts.mxl; ++lv) {
    const Surface& s = ts.level[lv].surf;
    if (s.l != ts.level[0].surf.l || s.perPage != ts.level[0].surf.perPage || s.mask != ts.level[0].surf.mask) return false;
  }
  return true;
}

// The range of |Q| over which every pixel takes one choice of levels, so
// that a group of pixels whose Q all lie in it takes that choice without a
// logarithm. ChooseLevels changes its choice only where the level of detail
// crosses a multiple of 1/256 (0, the halves between levels, the weights'
// 256ths, the last level), so the choice made for `lod` holds over [a, b)
// between two such points. Q's range is that range less a margin on each
// side, larger than what the logarithm (within an ulp or two) and the float
// sums that turn it into a level of detail can stray by. Empty (lo > hi)
// where the ends lie far out (there the float sums stray further) and for
// |Q| outside the normal floats (zero and infinity take fixed levels of
// detail: the scalar choice handles them).
struct MipQRange {
  float lo = 1.0f, hi = 0.0f;
  bool Holds(__m128 absQ, int live) const {
    const __m128 in = _mm_and_ps(_mm_cmpge_ps(absQ, _mm_set1_ps(lo)), _mm_cmple_ps(absQ, _mm_set1_ps(hi)));
    return (_mm_movemask_ps(in) & live) == live;
  }
};
inline MipQRange QRangeOf(const TextureState& ts, float lod) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double a = 0.0, b = kInf;  // the level-of-detail range of ChooseLevels(ts, lod)
  if (lod < 0.0f) {
    a = -kInf, b = 0.0;
  } else if (ts.mxl > 0 && ts.mmin >= 2) {
    if (ts.mmin == 2 || ts.mmin == 4) {
      const int lv = std::min(static_cast<int>(lod + 0.5f), ts.mxl);
      a = std::max(0.0, lv - 0.5), b = lv == ts.mxl ? kInf : lv + 0.5;
    } else if (static_cast<int>(lod) >= ts.mxl) {
      a = ts.mxl;
    } else {
      const int lv = static_cast<int>(lod), w = static_cast<int>((lod - static_cast<float>(lv)) * 256.0f);
      a = lv + w / 256.0, b = lv + (w + 1) / 256.0;
    }
  }
  MipQRange r;
  constexpr double kFar = 200.0;
  if (std::fabs(a) > kFar && a != -kInf) return r;
  if (std::fabs(b) > kFar && b != kInf) return r;
  const double scale = static_cast<double>(1 << ts.l), margin = (scale + 1.0) / 16384.0;
  a += margin, b -= margin;
  if (!(a < b)) return r;
  // lod = -log2|Q| * 2^L + K, so |Q| = 2^((K - lod) / 2^L): the ends swap.
  const double k = ts.k;
  const double lo = b == kInf ? 0.0 : std::exp2((k - b) / scale), hi = a == -kInf ? kInf : std::exp2((k - a) / scale);
  // Rounded inwards to floats, inside the normal floats.
  float flo = static_cast<float>(std::max(lo, static_cast<double>(std::numeric_limits<float>::min())));
  if (static_cast<double>(flo) < lo) flo = std::nextafter(flo, std::numeric_limits<float>::infinity());
  float fhi = static_cast<float>(std::min(hi, static_cast<double>(std::numeric_limits<float>::max())));
  if (static_cast<double>(fhi) > hi) fhi = std::nextafter(fhi, 0.0f);
  r.lo = flo, r.hi = fhi;
  return r;
}

inline bool SameChoice(const MipChoice& x, const MipChoice& y) {
  return x.lv == y.lv && x.next == y.next && x.w == y.w && x.linear == y.linear && x.two == y.two;
}

// What the spans of one primitive share (its draw state does not change
// within it): whether the 4-pixel loop may draw it, each level's scale,
// address terms and wrap (as Wrap4's a and b), and the caches of the level
// of detail and of the choice of levels, which carry from row to row.
struct MipSetup {
  const DrawState* state = nullptr;
  uint64_t primitive = 0;
  bool valid = false, vector = false;
  float scale[7] = {};
  int32_t base[7] = {}, stride[7] = {}, ua[7] = {}, ub[7] = {}, va[7] = {}, vb[7] = {};
  LodCache lods;
  MipChoice choice;
  uint32_t choiceLod = 0;
  bool choiceValid = false;
  // A choice of levels and the |Q| that take it (QRangeOf).
  MipChoice rangeChoice;
  MipQRange range;
  // The 8-pixel loop's last window of nearest texels, kept across the
  // primitive's spans (its texture lies apart from what it draws): 16 of
  // one texel row of level winLv from column winX, texel j in winTexels[j];
  // none while winLv is -1.
  uint32_t winTexels[16] = {};
  int32_t winX = 0, winY = 0;
  int winLv = -1;
};
inline MipSetup& MipSetupFor(const DrawState& d) {
  // One per drawing thread: the bands of a primitive are drawn at once.
  static thread_local MipSetup* setup = NewHostObject<MipSetup>();
  MipSetup& m = *setup;
  if (m.valid && m.primitive == CurrentPrimitive() && m.state == &d) return m;
  m = MipSetup();
  m.valid = true, m.primitive = CurrentPrimitive(), m.state = &d;
  const TextureState& tex = d.tex;
  m.vector = MipLevelsShareLayout(tex);  // the levels lie apart from the frame and depth (DrawState::vector)
  for (int i = 0; i <= tex.mxl; ++i) {
    const TexLevel& t = tex.level[i];
    const Surface& s = t.surf;
    m.scale[i] = 1.0f / static_cast<float>(1 << i);
    m.base[i] = static_cast<int32_t>(s.bp * s.perBlock), m.stride[i] = static_cast<int32_t>(s.pagesPerRow * s.perPage);
    const WrapTerms wu = WrapTermsOf(tex.wms, t.w, t.minu, t.maxu), wv = WrapTermsOf(tex.wmt, t.h, t.minv, t.maxv);
    m.ua[i] = wu.a, m.ub[i] = wu.b, m.va[i] = wv.a, m.vb[i] = wv.b;
  }
  return m;
}

inline bool ExactRamp(float start, float step, int n);  // Copy.h

// Whether a span of n pixels steps nothing but S, by a ramp the float adds
// reach without rounding (ExactRamp), and does no depth work: a row of a
// sprite drawn with UV, or with S, T and a Q that does not step. Adding the
// step must leave each other attribute's bits as they are (-0 + 0 is +0).
template <int kZ>
bool RampInSOnly(const DrawState& d, const Attrs& start, const Attrs& dx, int n) {
  auto stays = [](float v, float step) {
    const float next = v + step;
    return std::memcmp(&next, &v, 4) == 0;
  };
  const bool depthWork = kZ >= 2 || (kZ == 1 && !d.zmsk);
  return !depthWork && ColoursFlat(dx) && stays(start.f, dx.f) && stays(start.t, dx.t) && stays(start.q, dx.q) &&
         ExactRamp(start.s, dx.s, n);
}

// WalkGroups4 for the spans RampInSOnly takes: each group's S straight from
// the ramp (start + i * step in doubles, which hold it exactly, then the
// float it is), the other attributes as they stand, with no stepping pixel
// by pixel nor lanes to transpose. The same fragments as that walk, up to
// the sign of a zero S, which no texel coordinate or weight tells apart.
template <int kZ, bool kBlend, typename Texture>
__attribute__((always_inline)) inline void WalkSRamp(const DrawState& d, int y, uint8_t* mem, int x0, int x1,
                                                     const Attrs& start, const Attrs& dx, Texture&& texture) {
  const TexelUv4 uv(d);
  const GroupColours colours(start, dx);
  const GroupOut4<kBlend> out(d, y, mem);
  out.Prefetch(GroupSteps4<kZ>(d, y, mem, start, dx), x0, x1);
  const int xg0 = x0 & ~3;
  const double s0 = start.s, ds = dx.s, i0 = xg0 - x0;
  __m128d s01 = _mm_setr_pd(s0 + i0 * ds, s0 + (i0 + 1.0) * ds), s23 = _mm_setr_pd(s0 + (i0 + 2.0) * ds, s0 + (i0 + 3.0) * ds);
  const __m128d step4 = _mm_set1_pd(4.0 * ds);
  const __m128 f = _mm_set1_ps(start.f), t = _mm_set1_ps(start.t), q = _mm_set1_ps(start.q);
  for (int xg = xg0; xg < x1; xg += 4) {
    int live = 15;
    if (xg < x0) live &= 15 << (x0 - xg);
    if (xg + 4 > x1) live &= 15 >> (xg + 4 - x1);
    const __m128 ph[4] = {f, _mm_movelh_ps(_mm_cvtpd_ps(s01), _mm_cvtpd_ps(s23)), t, q};
    s01 = _mm_add_pd(s01, step4), s23 = _mm_add_pd(s23, step4);
    __m128i p01, p23;
    colours.Get(ph, p01, p23);  // flat: ph is not read
    __m128 u, v;
    uv(ph, u, v);
    texture(live, ph, u, v, p01, p23);
    out(xg, live, f, p01, p23);
  }
}

// The texel colours of the mipmapped span of BilinearSpan<8, kZ, kBlend,
// true> on 4 lanes, for the 4 and 8-pixel loops: each lane's level of detail
// from its Q as the one-pixel loop makes it (the same cached logarithms),
// then its choice of levels, and the texel coordinates, weights, both
// filters and the blend between two levels on the four lanes. Only the
// texel reads stay scalar. Set up for one span.
struct MipLaneTexels {
  MipSetup& m;
  const TextureState& tex;
  uint8_t* const mem;
  LodCache& lods;
  // A fixed level of detail, or a Q that does not step (adding zero keeps its
  // logarithm), gives every pixel of the span the first pixel's choice.
  const bool anyLod, oneChoice;
  MipChoice spanChoice;
  // The levels share the texture's layout: each level's texel address is its
  // base, plus its row of pages times its row stride, plus the column of
  // pages, plus the place in the page from the layout's table.
  const Layout& layout;
  const uint32_t* const table;
  const uint32_t texMask;
  const uint32_t* const palette;
  const bool clampU, clampV;

  MipLaneTexels(const DrawState& d, MipSetup& setup, uint8_t* memory, const Attrs& start, const Attrs& dx)
      : m(setup),
        tex(d.tex),
        mem(memory),
        lods(setup.lods),
        anyLod(tex.mxl > 0 || tex.mmag != tex.mmin),
        oneChoice(!anyLod || tex.lcm || dx.q == 0.0f),
        layout(*tex.level[0].surf.l),
        table(layout.table),
        texMask(tex.level[0].surf.mask),
        palette(tex.palette),
        clampU(tex.wms == 1 || tex.wms == 2),
        clampV(tex.wmt == 1 || tex.wmt == 2) {
    if (oneChoice) spanChoice = Choose(!anyLod ? 0.0f : tex.lcm ? tex.k : lods.Of(tex, start.q));
  }

  // ChooseLevels, again only when the level of detail changes.
  const MipChoice& Choose(float lod) {
    uint32_t lodBits;
    std::memcpy(&lodBits, &lod, 4);
    if (!m.choiceValid || lodBits != m.choiceLod) m.choice = ChooseLevels(tex, lod), m.choiceLod = lodBits, m.choiceValid = true;
    return m.choice;
  }
  uint32_t Texel(uint32_t part, uint32_t index) const { return palette[mem[(part + table[index]) & texMask]]; }
  static __m128i Mul32(__m128i a, __m128i b) {  // low 32 bits of the lanes' products
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
  }
  // Address parts of columns and rows (level terms in lanes), and their parts of the table index.
  __m128i Col(__m128i x) const {
    return Mul32(_mm_srl_epi32(x, _mm_cvtsi32_si128(layout.shiftW)), _mm_set1_epi32(static_cast<int32_t>(tex.level[0].surf.perPage)));
  }
  __m128i Row(__m128i y, __m128i rowBase, __m128i rowStride) const {
    return _mm_add_epi32(rowBase, Mul32(_mm_srl_epi32(y, _mm_cvtsi32_si128(layout.shiftH)), rowStride));
  }
  __m128i ColIndex(__m128i x) const { return _mm_and_si128(x, _mm_set1_epi32(layout.pageW - 1)); }
  __m128i RowIndex(__m128i y) const {
    return _mm_sll_epi32(_mm_and_si128(y, _mm_set1_epi32(layout.pageH - 1)), _mm_cvtsi32_si128(layout.shiftW));
  }

  // One level's sample on the four lanes (MipTexels8::One): lane k at level
  // lv[k], bilinear where linear has bit k. Nearest lanes read one texel
  // and weigh the others by zero. 16-bit lanes r g b a of pixels 0, 1 and 2, 3.
  __attribute__((always_inline)) void Sample(const int* lv, int linear, int live, __m128 u, __m128 v, __m128i& t01,
                                             __m128i& t23) const {
    const __m128i laneBits = _mm_set_epi32(8, 4, 2, 1);
    const __m128 half = _mm_set1_ps(0.5f), k256Ps = _mm_set1_ps(256.0f);
    const float* const scales = m.scale;
    const int32_t *const base = m.base, *const stride = m.stride, *const ua = m.ua, *const ub = m.ub, *const va = m.va,
                  *const vb = m.vb;
    const __m128 scale = _mm_setr_ps(scales[lv[0]], scales[lv[1]], scales[lv[2]], scales[lv[3]]);
    const __m128 lin = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(linear), laneBits), laneBits));
    const __m128 su = _mm_mul_ps(u, scale), sv = _mm_mul_ps(v, scale);
    const __m128 lu = _mm_sub_ps(su, _mm_and_ps(lin, half)), lvv = _mm_sub_ps(sv, _mm_and_ps(lin, half));
    const __m128i iu = Floor4(lu), iv = Floor4(lvv);
    const __m128i wu = _mm_and_si128(_mm_castps_si128(lin), _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lu, _mm_cvtepi32_ps(iu)), k256Ps)));
    const __m128i wv = _mm_and_si128(_mm_castps_si128(lin), _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lvv, _mm_cvtepi32_ps(iv)), k256Ps)));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i au = _mm_setr_epi32(ua[lv[0]], ua[lv[1]], ua[lv[2]], ua[lv[3]]);
    const __m128i bu = _mm_setr_epi32(ub[lv[0]], ub[lv[1]], ub[lv[2]], ub[lv[3]]);
    const __m128i av = _mm_setr_epi32(va[lv[0]], va[lv[1]], va[lv[2]], va[lv[3]]);
    const __m128i bv = _mm_setr_epi32(vb[lv[0]], vb[lv[1]], vb[lv[2]], vb[lv[3]]);
    const __m128i xa = Wrap4::Apply(clampU, iu, au, bu), xb = Wrap4::Apply(clampU, _mm_add_epi32(iu, one), au, bu);
    const __m128i ya = Wrap4::Apply(clampV, iv, av, bv), yb = Wrap4::Apply(clampV, _mm_add_epi32(iv, one), av, bv);
    const __m128i rowBase = _mm_setr_epi32(base[lv[0]], base[lv[1]], base[lv[2]], base[lv[3]]);
    const __m128i rowStride = _mm_setr_epi32(stride[lv[0]], stride[lv[1]], stride[lv[2]], stride[lv[3]]);
    const __m128i ca = Col(xa), cb = Col(xb), ra = Row(ya, rowBase, rowStride), rb = Row(yb, rowBase, rowStride);
    const __m128i cia = ColIndex(xa), cib = ColIndex(xb), ria = RowIndex(ya), rib = RowIndex(yb);
    alignas(16) uint32_t pa[4], pb[4], pc[4], pd[4], ia[4], ib[4], ic[4], id[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pa), _mm_add_epi32(ra, ca));
    _mm_store_si128(reinterpret_cast<__m128i*>(pb), _mm_add_epi32(ra, cb));
    _mm_store_si128(reinterpret_cast<__m128i*>(pc), _mm_add_epi32(rb, ca));
    _mm_store_si128(reinterpret_cast<__m128i*>(pd), _mm_add_epi32(rb, cb));
    _mm_store_si128(reinterpret_cast<__m128i*>(ia), _mm_or_si128(ria, cia));
    _mm_store_si128(reinterpret_cast<__m128i*>(ib), _mm_or_si128(ria, cib));
    _mm_store_si128(reinterpret_cast<__m128i*>(ic), _mm_or_si128(rib, cia));
    _mm_store_si128(reinterpret_cast<__m128i*>(id), _mm_or_si128(rib, cib));
    uint32_t ta[4] = {0, 0, 0, 0}, tb[4] = {0, 0, 0, 0}, tc[4] = {0, 0, 0, 0}, td[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      if (!(live >> k & 1)) continue;
      ta[k] = Texel(pa[k], ia[k]);
      if (!(linear >> k & 1)) continue;
      tb[k] = Texel(pb[k], ib[k]), tc[k] = Texel(pc[k], ic[k]), td[k] = Texel(pd[k], id[k]);
    }
    __m128i wu01, wu23, wv01, wv23;
    Spread4(wu, wu01, wu23);
    Spread4(wv, wv01, wv23);
    Bilerp4(Make4(ta[0], ta[1], ta[2], ta[3]), Make4(tb[0], tb[1], tb[2], tb[3]), Make4(tc[0], tc[1], tc[2], tc[3]),
            Make4(td[0], td[1], td[2], td[3]), wu01, wu23, wv01, wv23, t01, t23);
  }
  // Sample's result where every lane takes level lv with the same filter:
  // the level's terms broadcast, no lane tests, and a nearest sample without
  // the filter (its weights are zero, which gives the texel back). Lanes not
  // drawn read texels too (inside the texture's memory) and are not written.
  __attribute__((always_inline)) void SampleAt(int lv, bool linear, __m128 u, __m128 v, __m128i& t01, __m128i& t23) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f), k256Ps = _mm_set1_ps(256.0f);
    const __m128 scale = _mm_set1_ps(m.scale[lv]);
    const __m128 su = _mm_mul_ps(u, scale), sv = _mm_mul_ps(v, scale);
    const __m128 lu = linear ? _mm_sub_ps(su, half) : su, lvv = linear ? _mm_sub_ps(sv, half) : sv;
    const __m128i iu = Floor4(lu), iv = Floor4(lvv);
    const __m128i au = _mm_set1_epi32(m.ua[lv]), bu = _mm_set1_epi32(m.ub[lv]);
    const __m128i av = _mm_set1_epi32(m.va[lv]), bv = _mm_set1_epi32(m.vb[lv]);
    const __m128i rowBase = _mm_set1_epi32(m.base[lv]), rowStride = _mm_set1_epi32(m.stride[lv]);
    const __m128i xa = Wrap4::Apply(clampU, iu, au, bu), ya = Wrap4::Apply(clampV, iv, av, bv);
    const __m128i ca = Col(xa), ra = Row(ya, rowBase, rowStride), cia = ColIndex(xa), ria = RowIndex(ya);
    alignas(16) uint32_t pa[4], ia[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pa), _mm_add_epi32(ra, ca));
    _mm_store_si128(reinterpret_cast<__m128i*>(ia), _mm_or_si128(ria, cia));
    const __m128i a4 = Make4(Texel(pa[0], ia[0]), Texel(pa[1], ia[1]), Texel(pa[2], ia[2]), Texel(pa[3], ia[3]));
    if (!linear) {
      t01 = _mm_unpacklo_epi8(a4, zero), t23 = _mm_unpackhi_epi8(a4, zero);
      return;
    }
    const __m128i wu = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lu, _mm_cvtepi32_ps(iu)), k256Ps));
    const __m128i wv = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lvv, _mm_cvtepi32_ps(iv)), k256Ps));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i xb = Wrap4::Apply(clampU, _mm_add_epi32(iu, one), au, bu), yb = Wrap4::Apply(clampV, _mm_add_epi32(iv, one), av, bv);
    const __m128i cb = Col(xb), rb = Row(yb, rowBase, rowStride), cib = ColIndex(xb), rib = RowIndex(yb);
    alignas(16) uint32_t pb[4], pc[4], pd[4], ib[4], ic[4], id[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pb), _mm_add_epi32(ra, cb));
    _mm_store_si128(reinterpret_cast<__m128i*>(pc), _mm_add_epi32(rb, ca));
    _mm_store_si128(reinterpret_cast<__m128i*>(pd), _mm_add_epi32(rb, cb));
    _mm_store_si128(reinterpret_cast<__m128i*>(ib), _mm_or_si128(ria, cib));
    _mm_store_si128(reinterpret_cast<__m128i*>(ic), _mm_or_si128(rib, cia));
    _mm_store_si128(reinterpret_cast<__m128i*>(id), _mm_or_si128(rib, cib));
    const __m128i b4 = Make4(Texel(pb[0], ib[0]), Texel(pb[1], ib[1]), Texel(pb[2], ib[2]), Texel(pb[3], ib[3]));
    const __m128i c4 = Make4(Texel(pc[0], ic[0]), Texel(pc[1], ic[1]), Texel(pc[2], ic[2]), Texel(pc[3], ic[3]));
    const __m128i d4 = Make4(Texel(pd[0], id[0]), Texel(pd[1], id[1]), Texel(pd[2], id[2]), Texel(pd[3], id[3]));
    __m128i wu01, wu23, wv01, wv23;
    Spread4(wu, wu01, wu23);
    Spread4(wv, wv01, wv23);
    Bilerp4(a4, b4, c4, d4, wu01, wu23, wv01, wv23, t01, t23);
  }
  // Whether the lanes in `lanes` all take the level of the lowest of them
  // (and the same filter): that level, or -1.
  static int SameLevel(const int* lv, int linear, int lanes) {
    const int k0 = __builtin_ctz(static_cast<unsigned>(lanes));
    const int want = (linear >> k0 & 1) ? 15 : 0;
    for (int k = k0 + 1; k < 4; ++k)
      if ((lanes >> k & 1) && lv[k] != lv[k0]) return -1;
    return (linear & lanes) == (want & lanes) ? lv[k0] : -1;
  }
  // Every lane at one choice of levels: its levels' samples, its weight in every lane.
  __attribute__((always_inline)) void SampleChoice(const MipChoice& c, __m128 u, __m128 v, __m128i& t01, __m128i& t23) const {
    SampleAt(c.lv, c.linear, u, v, t01, t23);
    if (c.two) {
      __m128i n01, n23;
      SampleAt(c.next, c.linear, u, v, n01, n23);
      const __m128i w = _mm_set1_epi16(static_cast<int16_t>(c.w));
      t01 = Lerp16(t01, n01, w), t23 = Lerp16(t23, n23, w);
    }
  }
  // The choice every lane in `live` (not empty) takes without a logarithm:
  // the span's, or the kept range's where the lanes' |Q| lie in it; else nullptr.
  const MipChoice* SharedChoice(__m128 q, int live) const {
    if (oneChoice) return &spanChoice;
    const __m128 absQ = _mm_and_ps(q, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return m.range.Holds(absQ, live) ? &m.rangeChoice : nullptr;
  }
  // operator() out of line, for loops that seldom need more than SampleAt
  // (the 8-pixel loop's groups of other choices): one copy, not one in each loop.
  void Lanes(int live, __m128 q, __m128 u, __m128 v, __m128i& t01, __m128i& t23);
  // The texels of the lanes in `live` (not empty), with Q in q.
  __attribute__((always_inline)) void operator()(int live, __m128 q, __m128 u, __m128 v, __m128i& t01, __m128i& t23) {
    if (const MipChoice* c = SharedChoice(q, live)) return SampleChoice(*c, u, v, t01, t23);
    // Each lane's level of detail and choice of levels, as the one-pixel
    // loop makes them (the logarithm again only when Q changes).
    int first[4] = {0, 0, 0, 0}, next[4] = {0, 0, 0, 0}, weight[4] = {0, 0, 0, 0};
    int linear = 0, two = 0;
    bool oneForAll = true;  // every lane the same choice
    MipChoice lane0;
    float lod = 0.0f;
    alignas(16) float qs[4];
    _mm_store_ps(qs, q);
    for (int k = 0; k < 4; ++k) {
      if (!(live >> k & 1)) continue;
      lod = lods.Of(tex, qs[k]);
      const MipChoice& c = Choose(lod);
      if (k == __builtin_ctz(static_cast<unsigned>(live))) lane0 = c;
      else oneForAll = oneForAll && SameChoice(c, lane0);
      first[k] = c.lv, next[k] = c.next;
      linear |= static_cast<int>(c.linear) << k;
      if (c.two) two |= 1 << k, weight[k] = c.w;
    }
    // Q that stays near these lanes' keeps their choice: its range is kept
    // for the groups that follow.
    if (oneForAll) m.rangeChoice = lane0, m.range = QRangeOf(tex, lod);
    const int lv1 = SameLevel(first, linear, live);
    if (lv1 >= 0) SampleAt(lv1, linear & live, u, v, t01, t23);
    else Sample(first, linear, live, u, v, t01, t23);
    if (two != 0) {  // Lerp4 of the two levels by each lane's weight (0: the first level's colour)
      __m128i n01, n23, w01, w23;
      // Lanes outside `two` weigh the second sample by zero.
      const int lv2 = SameLevel(next, linear, two);
      if (lv2 >= 0) SampleAt(lv2, linear & two, u, v, n01, n23);
      else Sample(next, linear, two, u, v, n01, n23);
      Spread4(Make4(static_cast<uint32_t>(weight[0]), static_cast<uint32_t>(weight[1]), static_cast<uint32_t>(weight[2]),
                   static_cast<uint32_t>(weight[3])),
             w01, w23);
      t01 = Lerp16(t01, n01, w01), t23 = Lerp16(t23, n23, w23);
    }
  }
};

// The mipmapped span of BilinearSpan<8, kZ, kBlend, true> 4 pixels at a
// time: attributes, depth and the level of detail pixel by pixel as there
// (so the same floats and the same cached logarithms), the texels from
// MipLaneTexels, and the texture function and blending on the four lanes.
template <int kZ, bool kBlend, int kTfx>
void MipSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  MipSetup& m = MipSetupFor(d);
  if (!m.vector) return BilinearSpan<8, kZ, kBlend, true>(d, y, x0, x1, start, dx);
  uint8_t* mem = DrawMemory();
  const bool tcc = d.tex.tcc;
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  MipLaneTexels texels(d, m, mem, start, dx);
  auto shade = [&](int live, const __m128* ph, __m128 u, __m128 v, __m128i& p01, __m128i& p23) __attribute__((always_inline)) {
    __m128i t01, t23;
    texels(live, ph[3], u, v, t01, t23);
    p01 = TextureFunction2<kTfx>(p01, t01, alphaLanes, tcc), p23 = TextureFunction2<kTfx>(p23, t23, alphaLanes, tcc);
  };
  if (texels.oneChoice && RampInSOnly<kZ>(d, start, dx, x1 - x0)) return WalkSRamp<kZ, kBlend>(d, y, mem, x0, x1, start, dx, shade);
  WalkGroups4<kZ, kBlend>(d, y, mem, x0, x1, start, dx, shade);
}

// MipSpan4's loop 8 pixels at a time under MODULATE (MipWide.h), for wide
// states: by the depth test's form (0 none, 1 ALWAYS, 2 GEQUAL, 3 GREATER)
// and blending.
SpanFn PickMipSpan8(int z, bool blend);
// The rows drawer of a span loop PickMipSpan8 gave; null for any other loop.
SpanRowsFn MipRows8Of(SpanFn span);

template <int kZ, bool kBlend>
SpanFn PickMipSpan4(int tfx) {
  switch (tfx) {
    case 0: return &MipSpan4<kZ, kBlend, 0>;
    case 1: return &MipSpan4<kZ, kBlend, 1>;
    case 2: return &MipSpan4<kZ, kBlend, 2>;
    default: return &MipSpan4<kZ, kBlend, 3>;
  }
}

}  // namespace console::gs::raster
