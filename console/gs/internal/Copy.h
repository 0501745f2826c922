// The screen copy's span: a sprite or row that samples a texture with the
// same bilinear weights at every pixel, its texel rows read once and kept
// for the next row, and the checks that show a span is one.
#pragma once
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

// Whether start + i * step for i = 0..n, and each of them less a half, are
// all floats exactly: then the one-pixel loop's float adds reach them without
// rounding. True when start and step are multiples of a power of two g <= 0.5
// and the values stay within 2^24 g (and g keeps clear of the subnormals).
// Worked from the floats' bits, without library calls.
inline bool ExactRamp(float start, float step, int n) {
  uint32_t startBits, stepBits;
  std::memcpy(&startBits, &start, 4), std::memcpy(&stepBits, &step, 4);
  auto exponent = [](uint32_t bits) { return static_cast<int>((bits >> 23) & 255); };
  if (exponent(startBits) == 255 || exponent(stepBits) == 255) return false;  // infinite or NaN
  auto lowBit = [&](uint32_t bits) {  // the exponent of the lowest set bit (subnormals: far below -100)
    const int e = exponent(bits);
    return e == 0 ? -1000 : e - 150 + __builtin_ctz((bits & 0x7FFFFF) | 0x800000);
  };
  int g = -1;
  if ((startBits & 0x7FFFFFFF) != 0) g = std::min(g, lowBit(startBits));
  if ((stepBits & 0x7FFFFFFF) != 0) g = std::min(g, lowBit(stepBits));
  if (g < -100) return false;
  // 2^(24 + g) as a double's bits: g lies in -100..-1, a normal exponent.
  const uint64_t limitBits = static_cast<uint64_t>(1023 + 24 + g) << 52;
  double limit;
  std::memcpy(&limit, &limitBits, 8);
  const double last = static_cast<double>(start) + static_cast<double>(n) * static_cast<double>(step);
  return std::fabs(static_cast<double>(start)) + 0.5 <= limit && std::fabs(last) + 0.5 <= limit;
}

// Whether v is a power of two above zero, subnormals included (frexp's
// fraction exactly a half), from its bits.
inline bool PowerOfTwo(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  if (bits - 1u >= 0x7F7FFFFFu) return false;  // zero, negative, infinite or NaN
  const uint32_t fraction = bits & 0x7FFFFF;
  return (bits >> 23) != 0 ? fraction == 0 : (fraction & (fraction - 1)) == 0;
}

// What UniformBilinearSpan4 works out from everything but the row: the
// draw state, the span's ends, S, Q, colour and depth at its start, and its
// steps. Every row of a sprite shares them, so they are worked out for its
// first row and kept; the key holds all they come from, compared as bits.
// The rows of a primitive take their steps from one place that does not
// change (as the span loops' step caches have it): the steps go by where
// they are.
struct UniformKey {
  const DrawState* state = nullptr;
  const Attrs* steps = nullptr;
  uint64_t primitive = 0;
  uint64_t z = 0;
  uint32_t s = 0, q = 0, r = 0, g = 0, b = 0, a = 0;
  int32_t x0 = 0, x1 = 0;
  int32_t loop = -1;  // which UniformBilinearSpan4 (they share the record)

  UniformKey() = default;
  // Field by field: a row's attributes were just stored one by one, and
  // wide loads across those stores would wait for them.
  UniformKey(const DrawState& d, int x0_, int x1_, const Attrs& start, const Attrs& dx, int loop_)
      : state(&d), steps(&dx), primitive(CurrentPrimitive()), z(Bits(start.z)), s(Bits(start.s)), q(Bits(start.q)),
        r(Bits(start.r)), g(Bits(start.g)), b(Bits(start.b)), a(Bits(start.a)), x0(x0_), x1(x1_), loop(loop_) {}
  bool operator==(const UniformKey& o) const {
    const uint64_t wide = (primitive ^ o.primitive) | (z ^ o.z) |
                          (reinterpret_cast<uintptr_t>(state) ^ reinterpret_cast<uintptr_t>(o.state)) |
                          (reinterpret_cast<uintptr_t>(steps) ^ reinterpret_cast<uintptr_t>(o.steps));
    const uint32_t narrow = (s ^ o.s) | (q ^ o.q) | (r ^ o.r) | (g ^ o.g) | (b ^ o.b) | (a ^ o.a) |
                            static_cast<uint32_t>((x0 ^ o.x0) | (x1 ^ o.x1) | (loop ^ o.loop));
    return (wide | narrow) == 0;
  }
  static uint32_t Bits(const float& f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  }
  static uint64_t Bits(const double& f) {
    uint64_t v;
    std::memcpy(&v, &f, 8);
    return v;
  }
};
struct UniformSetup {
  UniformKey key;  // what the rest was worked out for (at first, nothing)
  bool uniform = false;  // whether the span is one UniformBilinearSpan4 draws (else the rest is unset)
  bool fst = false;
  float iq = 0.0f, th = 0.0f;  // V = T * iq * th without FST
  int step = 0, iu0 = 0, wu = 0;
  // Lanes and texel columns (see UniformBilinearSpan4).
  int xg0 = 0, groups = 0, first = 0, count = 0, headLive = 0, tailLive = 0;
  bool unwrapped = false, pairs = false;
  // WrapV as Wrap4 takes it: max(a, min(y, b)) or ((y & a) | b) & 1023.
  bool clampV = false;
  int va = 0, vb = 0;
  bool plainTexels = false, flatWrite = false;
  // 32-bit texels whose groups of 4 columns lie as the frame's pixels do
  // (elements e, e + 1, e + 4, e + 5 from a multiple of 8): read straight
  // from the texture a group at a time.
  bool quads = false;
  // Texture function and blending that leave the filtered texel as it is, or
  // with the fragment's alpha in place of its own: out = (t & copyAnd) | copyOr.
  bool copy = false;
  uint32_t copyAnd = 0, copyOr = 0;
  // The copy from groups of texels with nothing else to do: no depth test or
  // write, no frame mask (CopySpan).
  bool plainCopy = false;
  __m128i colour{}, flatZ{};
};

// The texel rows a uniform span reads, laid out linearly (drawing runs under
// the GS lock). A span has at most 2052 lanes, stepping up to 4 texels each.
// The next row of a primitive often starts with the texel row the last one
// ended with (the texture lies apart from what the primitive draws into):
// it is kept, with what it was read for.
struct UniformRows {
  static constexpr int kMaxStep = 4;
  static constexpr int kSize = 2052 * kMaxStep + 4;
  alignas(16) uint32_t buf[2][kSize];
  int second = 1;  // which of buf holds the kept row
  bool kept = false;
  uint64_t primitive = 0;
  int first = 0, count = 0, row = 0;
  alignas(16) uint32_t filtered[2052 + 4];  // the span's filtered texels, a lane each
  UniformSetup setup;
};
inline UniformRows& UniformRowsBuffer() {
  // One per drawing thread: the bands of a primitive are drawn at once.
  static thread_local UniformRows* rows = NewHostObject<UniformRows>();
  return *rows;
}

// Works out a uniform span's setup (UniformSetup) for a key.
template <int kFmt, int kZ, bool kBlend, int kTfx>
void MakeUniformSetup(UniformSetup& s, const DrawState& d, int x0, int x1, const Attrs& start, const Attrs& dx) {
  s.uniform = false;
  if (d.fge || !(ColoursFlat(dx) && dx.t == 0.0f)) return;  // fog steps along the row
  const TextureState& tex = d.tex;
  const TexLevel& tl0 = tex.level[0];
  const float tw = static_cast<float>(tl0.w), th = static_cast<float>(tl0.h);
  const int n = x1 - x0;
  float u0 = start.s, du = dx.s, iq = 0.0f;
  if (!ExactRamp(start.s, dx.s, n)) return;
  if (!d.fst) {  // S, T and Q: a constant Q and a power-of-two scale keep the ramp exact
    if (dx.q != 0.0f) return;
    iq = start.q != 0.0f ? 1.0f / start.q : 0.0f;
    const float scale = iq * tw;
    if (scale != 0.0f && !(PowerOfTwo(iq) && PowerOfTwo(scale))) return;
    u0 = start.s * iq * tw;
    du = dx.s * scale;
    if (!ExactRamp(u0, du, n)) return;
  }
  const int step = du == 1.0f ? 1 : du == 2.0f ? 2 : du == 4.0f ? 4 : 0;
  if (step == 0) return;
  s.uniform = true, s.fst = d.fst, s.iq = iq, s.th = th, s.step = step;
  // The first pixel's sample as SampleWith takes it: every other pixel is
  // `step` texels on, with the same weights.
  const float lu = BoundTexel(u0) - 0.5f;
  s.iu0 = static_cast<int>(std::floor(lu));
  s.wu = static_cast<int>((lu - static_cast<float>(s.iu0)) * 256.0f);
  // Lane j of the span's groups (j = 0 at pixel x0 & ~3) samples texels
  // first + j * step and the one after; lanes left of x0 read texels that
  // are never drawn.
  s.xg0 = x0 & ~3, s.groups = (x1 - s.xg0 + 3) / 4;
  s.first = s.iu0 - (x0 - s.xg0) * step;
  s.count = (s.groups * 4 - 1) * step + (s.wu == 0 ? 1 : 2);
  const int first = s.first, count = s.count;
  // Columns the wrap mode leaves alone (the usual case) need no wrapping.
  s.unwrapped = tex.WrapU(0, first) == first && tex.WrapU(0, first + count - 1) == first + count - 1 &&
                (tex.wms == 1 || tex.wms == 2 || (tex.wms == 0 && first >= 0));
  // 32-bit texels whose columns come in pairs of adjacent elements (x even
  // at an even element, x + 1 at the next, as the 32-bit layouts place them)
  // are read two at a time.
  s.pairs = false;
  if (kFmt == 32 && s.unwrapped) {
    bool pairs = (tl0.surf.mask & 1) != 0;
    for (int x = (first + 1) & ~1; pairs && x + 1 < first + count; x += 2)
      pairs = (d.texCol[x & 1023] & 1) == 0 && d.texCol[(x + 1) & 1023] == d.texCol[x & 1023] + 1;
    s.pairs = pairs;
  }
  s.quads = false;
  if (kFmt == 32 && s.unwrapped && step == 1 && s.wu == 0 && (tl0.surf.mask & 7) == 7) {
    bool quads = true;
    for (int x = first; quads && x < first + count; x += 4) {
      const uint32_t e = d.texCol[x & 1023];
      quads = e % 8 == 0 && d.texCol[(x + 1) & 1023] == e + 1 && d.texCol[(x + 2) & 1023] == e + 4 &&
              d.texCol[(x + 3) & 1023] == e + 5;
    }
    s.quads = quads;
  }
  s.clampV = tex.wmt == 1 || tex.wmt == 2;
  s.va = tex.wmt == 0 ? tl0.h - 1 : tex.wmt == 1 ? 0 : tl0.minv;
  s.vb = tex.wmt == 0 ? 0 : tex.wmt == 1 ? tl0.h - 1 : tl0.maxv;
  // Lanes of the first and last groups outside the span do not draw.
  s.headLive = 15 & (15 << (x0 - s.xg0)), s.tailLive = 15 >> (s.xg0 + 4 * s.groups - x1);
  s.colour = FlatColour2(start);
  // MODULATE by 128 in every channel ((128 * t) >> 7 is t) and DECAL, with
  // the texture's alpha, leave the texels as they are.
  s.plainTexels = tex.tcc && (kTfx == 1 || (kTfx == 0 && _mm_movemask_epi8(_mm_cmpeq_epi16(s.colour, _mm_set1_epi16(128))) == 0xFFFF));
  // Without the texture's alpha (TCC 0) MODULATE by 128 and DECAL leave its
  // colour and take the fragment's alpha. A blend of (Cs - Cd) * C + Cd or
  // Cs * C + 0 with C 1.0 (an alpha of 128, or FIX 128) gives Cs back: then
  // the frame need not be read.
  const int alpha = _mm_extract_epi16(s.colour, 3);
  const bool texelColour = kTfx == 1 || (kTfx == 0 && (_mm_movemask_epi8(_mm_cmpeq_epi16(s.colour, _mm_set1_epi16(128))) & 0x3F) == 0x3F);
  const bool alphaOne = tex.tcc ? false : alpha == 128;
  const bool blendKeepsCs = !kBlend || (d.ba == 0 && ((d.bb == 1 && d.bd == 1) || (d.bb == 2 && d.bd == 2)) &&
                                        ((d.bc == 0 && alphaOne) || (d.bc == 2 && d.fix == 128)));
  s.copy = (s.plainTexels || (!tex.tcc && texelColour)) && blendKeepsCs;
  s.copyAnd = tex.tcc ? 0xFFFFFFFFu : 0x00FFFFFFu;
  s.copyOr = (tex.tcc ? 0u : static_cast<uint32_t>(alpha) << 24) | (d.fba ? 0x80000000u : 0u);
  s.plainCopy = s.copy && s.quads && (kZ == 0 || (kZ == 1 && d.zmsk)) && d.fbmsk == 0 && d.fbBits == 32;
  // Depth ALWAYS with writes of a depth that does not step: every lane
  // writes the same value (in the layout of 4-pixel groups the vector loops
  // need of the depth buffer too).
  s.flatWrite = kZ == 1 && !d.zmsk && dx.z == 0.0;
  const uint32_t flatDepth = std::min(ToDepth(start.z), d.zMax);
  s.flatZ = _mm_set1_epi32(static_cast<int32_t>(d.zBits == 24 ? flatDepth & 0xFFFFFF : flatDepth));
}

// The row's V as SampleWith takes it: the texel rows (wrapped) and the weight.
struct UniformRowV {
  int iv, wv, ya, yb;
  __attribute__((always_inline)) UniformRowV(const UniformSetup& s, const Attrs& start) {
    const float v = s.fst ? start.t : start.t * s.iq * s.th;
    const float lv = BoundTexel(v) - 0.5f;
    const int t = static_cast<int>(lv);  // std::floor for the bounded coordinate, without the call
    iv = t - (lv < static_cast<float>(t) ? 1 : 0);
    wv = static_cast<int>((lv - static_cast<float>(iv)) * 256.0f);
    auto wrapV = [&s](int y2) { return s.clampV ? std::max(s.va, std::min(y2, s.vb)) : ((y2 & s.va) | s.vb) & 1023; };
    ya = wrapV(iv), yb = wrapV(iv + 1);
  }
};

// A screen copy walks its strip row by row through frame and texture laid
// out in blocks, which the hardware prefetcher does not follow: the lines of
// a row a few rows on are asked for now (a hint only; one line holds 8
// pixels of two rows in the 32-bit layouts, 16 in the 16-bit ones). iv: the
// row's upper texel row; texelBytes: 4 or 2 (0: the texture is not asked for).
inline void PrefetchRowsAhead(const DrawState& d, int y, const UniformSetup& s, int iv, int texelBytes) {
  constexpr int kAhead = 4;
  const uint8_t* const mem = DrawMemory();
  const uint32_t fbAhead = d.fb.RowBase(static_cast<uint32_t>(y + kAhead));
  for (int x = s.xg0; x < s.key.x1; x += 8) __builtin_prefetch(mem + 4 * ((fbAhead + d.fbCol[x & 2047]) & d.fb.mask), 1);
  if (texelBytes == 0) return;
  const uint32_t texAhead = d.texRow[(iv + 1 + kAhead) & 1023], texMask = d.tex.level[0].surf.mask;
  for (int m = 0; m < s.count; m += 8)
    __builtin_prefetch(mem + texelBytes * ((texAhead + d.texCol[(s.first + m) & 1023]) & texMask));
}

// Floor of the mean of each byte: their rounded-up mean less the low bit of
// x ^ y (Lerp4 by a weight of 128).
inline __m128i MeanBytes(__m128i x, __m128i y) {
  return _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_and_si128(_mm_xor_si128(x, y), _mm_set1_epi8(1)));
}

// Rows of a plain copy in pairs, on AVX2 (SpanCopy8.cpp): rows y and y + 1
// (y even) whose texels are the means of texel rows A, B and B, C (weights
// of a half). In the paired layouts a line holds 8 pixels of rows 2n and
// 2n + 1, so rows A and B come in one line, C's half in another (or, one
// texel row on, as a copy with texel centres half a texel off has it, B and
// C in one line and A's half in the line before), and the frame's two rows
// go out as one. Lines are 16 elements from a multiple of
// 16. The texture lies apart from the frame (as DrawState::wide has it), so
// every line may be read before any is written.
struct CopyPairRun {
  const DrawState& d;
  const UniformSetup& s;
  uint8_t* mem;
  const uint32_t* texCol;  // the span's first texel column on, 8 a group
  const uint32_t* fbCol;   // the span's first pixel on
  uint32_t texMask, fbMask;
  int groups;  // groups of 8 pixels
  uint32_t copyAnd, copyOr;
};
// Draws rows[0], rows[1], ... two at a time while they go in pairs; returns
// how many it drew (0 where the first two do not).
int CopyPairs8(const CopyPairRun& run, const SpanRow* rows, int count);
// Rows y..yEnd-1 (y and yEnd even) two at a time with nothing checked: pair
// y's upper texel row A is y + toTexel, lying as `even` says (A and B in one
// line, else B and C), every row's weight a half and the lines as
// CopyPairs8 checks them (shown for the run beforehand, CopySpritePairs).
void CopyPairRows8(const CopyPairRun& run, int y, int yEnd, int toTexel, bool even);

// UniformBilinearSpan4 for a plain copy (UniformSetup::plainCopy): each
// group's texels filtered straight from the texture and stored over the
// frame's group, which is read only where lanes lie outside the span. What
// depends only on the primitive is taken once (a batch of its rows shares
// it); a row then needs its own T and y. A row returns false (nothing drawn)
// for texel rows whose base leaves the groups' elements apart.
class CopyRows {
 public:
  CopyRows(const DrawState& d, const UniformSetup& s)
      : d_(d), s_(s), mem_(DrawMemory()), texCol_(d.texCol + s.first),  // unwrapped: first + 4 * groups <= 1024
        fbCol_(d.fbCol), texMask_(d.tex.level[0].surf.mask), fbMask_(d.fb.mask), xg0_(s.xg0), groups_(s.groups),
        headLive_(s.headLive), tailLive_(s.tailLive), copyAnd_(_mm_set1_epi32(static_cast<int32_t>(s.copyAnd))),
        copyOr_(_mm_set1_epi32(static_cast<int32_t>(s.copyOr))), pairs_(Pairable(d, s)) {}

  // Rows from rows[0] on drawn in pairs where their texels are the means of
  // three texel rows that lie in lines as the frame's rows do (CopyPairs8);
  // returns how many were drawn.
  int Pairs(const SpanRow* rows, int count) const {
    if (!pairs_) return 0;
    const CopyPairRun run{d_, s_, mem_, texCol_, fbCol_ + xg0_, texMask_, fbMask_, groups_ / 2, s_.copyAnd, s_.copyOr};
    return CopyPairs8(run, rows, count);
  }

  // Rows y..yEnd-1 in pairs with nothing checked (CopyPairRows8); only
  // where Pairs would pair them.
  void PairRows(int y, int yEnd, int toTexel, bool even) const {
    const CopyPairRun run{d_, s_, mem_, texCol_, fbCol_ + xg0_, texMask_, fbMask_, groups_ / 2, s_.copyAnd, s_.copyOr};
    CopyPairRows8(run, y, yEnd, toTexel, even);
  }
  bool CanPair() const { return pairs_; }

  __attribute__((always_inline)) bool Row(int y, const Attrs& start) const {
    const UniformRowV row(s_, start);
    const uint32_t baseA = d_.texRow[row.ya & 1023], baseB = d_.texRow[row.yb & 1023];
    const int wv = row.wv;
    // A group's elements e..e + 5 stay inside one run of 8 that the mask
    // leaves whole.
    if (baseA % 8 > 2 || (wv != 0 && baseB % 8 > 2)) return false;
    PrefetchRowsAhead(d_, y, s_, row.iv, 4);
    const uint32_t fbRow = d_.fb.RowBase(static_cast<uint32_t>(y));
    if (wv == 0) {
      Draw(fbRow, [&](int g) __attribute__((always_inline)) { return Quad(baseA, g); });
    } else if (wv == 128) {
      Draw(fbRow, [&](int g) __attribute__((always_inline)) { return MeanBytes(Quad(baseA, g), Quad(baseB, g)); });
    } else {
      const __m128i zero = _mm_setzero_si128(), wv16 = _mm_set1_epi16(static_cast<int16_t>(wv));
      Draw(fbRow, [&](int g) __attribute__((always_inline)) {
        const __m128i a = Quad(baseA, g), b = Quad(baseB, g);
        return _mm_packus_epi16(Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wv16),
                                Lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wv16));
      });
    }
    return true;
  }

 private:
  // Group g's texels in the texel row at `base`.
  __attribute__((always_inline)) __m128i Quad(uint32_t base, int g) const {
    return Load4(mem_ + 4 * ((base + texCol_[4 * g]) & texMask_));
  }
  template <typename Filtered>
  __attribute__((always_inline)) void Draw(uint32_t fbRow, Filtered filtered) const {
    // Locals: the stores could otherwise alias the members, which the loop
    // would reload.
    uint8_t* const mem = mem_;
    const uint32_t* const fbCol = fbCol_;
    const uint32_t fbMask = fbMask_;
    const int xg0 = xg0_, groups = groups_;
    const __m128i copyAnd = copyAnd_, copyOr = copyOr_;
    auto store = [&](int g, int live) __attribute__((always_inline)) {
      uint8_t* const fp = mem + 4 * ((fbRow + fbCol[(xg0 + 4 * g) & 2047]) & fbMask);
      __m128i out = _mm_or_si128(_mm_and_si128(filtered(g), copyAnd), copyOr);
      if (live != 15) {
        const __m128i laneBits = _mm_set_epi32(8, 4, 2, 1);
        const __m128i liveLanes = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(live), laneBits), laneBits);
        out = Select(liveLanes, out, Load4(fp));
      }
      Store4(fp, out);
    };
    if (groups == 1) return store(0, headLive_ & tailLive_);
    store(0, headLive_);
    for (int g = 1; g < groups - 1; ++g) store(g, 15);
    store(groups - 1, tailLive_);
  }

  const DrawState& d_;
  const UniformSetup& s_;
  uint8_t* const mem_;
  const uint32_t* const texCol_;
  const uint32_t* const fbCol_;
  const uint32_t texMask_, fbMask_;
  const int xg0_, groups_, headLive_, tailLive_;
  const __m128i copyAnd_, copyOr_;
  const bool pairs_;

  // Whether the span's rows can go in pairs (Pairs): AVX2 and the frame's
  // paired layout (DrawState::wide), whole groups of 8 pixels, and texel
  // columns in groups of 8 that lie as the frame's (DrawState::texEights),
  // each from a multiple of 16.
  static bool Pairable(const DrawState& d, const UniformSetup& s) {
    if (!d.wide || !d.texEights || s.first % 8 != 0 || s.xg0 % 8 != 0 || s.groups % 2 != 0 || s.headLive != 15 ||
        s.tailLive != 15 || s.count != 4 * s.groups)
      return false;
    const uint32_t* col = d.texCol + s.first;
    for (int x = 0; x < s.count; x += 8)
      if (col[x] % 16 != 0) return false;
    return true;
  }
};

inline bool CopySpan(const DrawState& d, int y, const Attrs& start, const UniformSetup& s) {
  return CopyRows(d, s).Row(y, start);
}

// Whether a row's span has the key of the row it follows but for T (and
// y): then it shares that row's UniformSetup. Compared as bits, as the key is.
// Field by field, as the key takes them: a copy of the attributes with T
// cleared would be stored narrow and read back wide, which stalls.
inline bool SameSetupButT(const SpanRow& a, const SpanRow& b) {
  using K = UniformKey;
  const Attrs &x = a.a, &y = b.a;
  const uint32_t narrow = (K::Bits(x.r) ^ K::Bits(y.r)) | (K::Bits(x.g) ^ K::Bits(y.g)) | (K::Bits(x.b) ^ K::Bits(y.b)) |
                          (K::Bits(x.a) ^ K::Bits(y.a)) | (K::Bits(x.s) ^ K::Bits(y.s)) | (K::Bits(x.q) ^ K::Bits(y.q)) |
                          static_cast<uint32_t>((a.x0 ^ b.x0) | (a.x1 ^ b.x1));
  return (narrow | (K::Bits(x.z) ^ K::Bits(y.z))) == 0;
}

// The bilinear span of a screen copy: flat colour, V constant along the row,
// and U stepping by exactly 1, 2 or 4 texels a pixel from a start the float
// steps reach without rounding. Then every pixel has the same weights, its
// texels lie at fixed strides in two texel rows, and with weights of zero
// the filter is a plain copy of the first row. Texels in groups of 4 columns
// laid out as the frame's pixels are filtered a group at a time straight
// from the texture; others are read into rows once for the span (the second
// kept for the next row) and filtered lane by lane first. The texture
// function, blending and the writes run a group of 4 at a time. The same
// bits as BilinearSpan4; false (nothing drawn) for spans that are not such.
template <int kFmt, int kZ, bool kBlend, int kTfx>
bool UniformSpanStages(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx, UniformRows& rows);
template <int kFmt, int kZ, bool kBlend, int kTfx>
bool UniformBilinearSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  UniformRows& rows = UniformRowsBuffer();
  UniformSetup& s = rows.setup;
  {
    const UniformKey key(d, x0, x1, start, dx, ((kFmt * 4 + kZ) * 2 + (kBlend ? 1 : 0)) * 4 + kTfx);
    if (!(s.key == key)) {
      s.key = key;
      MakeUniformSetup<kFmt, kZ, kBlend, kTfx>(s, d, x0, x1, start, dx);
    }
  }
  if (!s.uniform) return false;
  if (s.plainCopy && CopySpan(d, y, start, s)) {
    rows.kept = false;
    return true;
  }
  return UniformSpanStages<kFmt, kZ, kBlend, kTfx>(d, y, x0, x1, start, dx, rows);
}

// UniformBilinearSpan4 in stages, for any uniform span.
template <int kFmt, int kZ, bool kBlend, int kTfx>
__attribute__((noinline)) bool UniformSpanStages(const DrawState& d, int y, int x0, int x1, const Attrs& start,
                                                 const Attrs& dx, UniformRows& rows) {
  const UniformSetup& s = rows.setup;
  const TextureState& tex = d.tex;
  const int step = s.step, first = s.first, count = s.count, xg0 = s.xg0, groups = s.groups;
  const UniformRowV row(s, start);
  const int iv = row.iv, wu = s.wu, wv = row.wv, ya = row.ya, yb = row.yb;

  uint8_t* mem = DrawMemory();
  const LevelZeroTexels<kFmt> texel(d, mem);
  const uint32_t texMask = tex.level[0].surf.mask;
  const uint32_t* const texCol = d.texCol;
  // A weight of zero gives the first texel exactly: (x * 256 + y * 0) >> 8.
  // With wv zero the second row is not read, with wu zero the second texel
  // of each pair is not.
  const bool oneRow = wv == 0, oneColumn = wu == 0;
  // Groups straight from the texture: rows whose base keeps a group's
  // elements e..e + 5 inside one run of 8 (the mask leaves them apart).
  const uint32_t baseA = d.texRow[ya & 1023], baseB = d.texRow[yb & 1023];
  const bool direct = kFmt == 32 && s.quads && baseA % 8 <= 2 && (oneRow || baseB % 8 <= 2);

  const bool unwrapped = s.unwrapped;
  const bool reuse = rows.kept && rows.primitive == CurrentPrimitive() && rows.first == first && rows.count == count &&
                     rows.row == ya;
  uint32_t* rowA = rows.buf[reuse ? rows.second : rows.second ^ 1];
  uint32_t* rowB = rows.buf[reuse ? rows.second ^ 1 : rows.second];
  auto readRow = [&](uint32_t* out, int yOut) {
    if constexpr (kFmt == 32) {
      const uint32_t rowBase = d.texRow[yOut & 1023];
      if (s.pairs && (rowBase & 1) == 0) {
        // Locals: the stores to `out` could otherwise alias what they hold.
        const uint8_t* const texels = mem;
        const int from = first, n = count;
        int m = 0;
        if (from & 1) out[0] = texel(from, yOut), m = 1;
        for (; m + 1 < n; m += 2)
          std::memcpy(out + m, texels + 4 * ((rowBase + texCol[(from + m) & 1023]) & texMask), 8);
        if (m < n) out[m] = texel(from + m, yOut);
        return;
      }
    }
    if (unwrapped) {
      for (int m = 0; m < count; ++m) out[m] = texel(first + m, yOut);
    } else {
      for (int m = 0; m < count; ++m) out[m] = texel(tex.WrapU(0, first + m), yOut);
    }
  };
  if (direct) {
    rows.kept = false;
  } else {
    if (oneRow || reuse) {
      readRow(oneRow ? rowA : rowB, oneRow ? ya : yb);
    } else {
      readRow(rowA, ya);
      readRow(rowB, yb);
    }
    rows.kept = !oneRow, rows.second = static_cast<int>(rowB - rows.buf[0]) / UniformRows::kSize;
    rows.primitive = CurrentPrimitive(), rows.first = first, rows.count = count, rows.row = yb;
  }

  PrefetchRowsAhead(d, y, s, iv, kFmt == 32 || kFmt == 24 ? 4 : kFmt == 16 ? 2 : 0);

  // The filtered texel of each lane, RGBA8. Weights of 0 and 128 need no
  // multiplies: (x * 256 + y * 0) >> 8 is x, (x * 128 + y * 128) >> 8 the
  // floor of their mean.
  const __m128i zero = _mm_setzero_si128();
  const __m128i wu16 = _mm_set1_epi16(static_cast<int16_t>(wu)), wv16 = _mm_set1_epi16(static_cast<int16_t>(wv));
  auto mean = [](__m128i x, __m128i y2) { return MeanBytes(x, y2); };
  auto gather = [step](const uint32_t* p) {  // texels p[0], p[step], p[2 step], p[3 step]
    if (step == 1) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (step == 2) {
      const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(p)), hi = _mm_loadu_ps(reinterpret_cast<const float*>(p + 4));
      return _mm_castps_si128(_mm_shuffle_ps(lo, hi, 0x88));
    }
    return Make4(p[0], p[4], p[8], p[12]);
  };
  uint32_t* const filtered = rows.filtered;
  const bool halfU = wu == 0 || wu == 128, halfV = wv == 0 || wv == 128;
  if (direct || (oneRow && oneColumn && step == 1)) {
    // Nothing to do here: the groups are filtered as they are drawn, or
    // rowA is already the span's texels.
  } else if (halfU && halfV) {
    for (int g = 0; g < groups; ++g) {
      const uint32_t* const pa = rowA + 4 * g * step;
      __m128i t = gather(pa);
      if (!oneColumn) t = mean(t, gather(pa + 1));
      if (!oneRow) {
        const uint32_t* const pb = rowB + 4 * g * step;
        __m128i b = gather(pb);
        if (!oneColumn) b = mean(b, gather(pb + 1));
        t = mean(t, b);
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(filtered + 4 * g), t);
    }
  } else {
    for (int g = 0; g < groups; ++g) {
      const uint32_t* const pa = rowA + 4 * g * step;
      const uint32_t* const pb = rowB + 4 * g * step;
      __m128i t01, t23;
      if (oneColumn) {
        const __m128i a4 = gather(pa), c4 = gather(pb);
        t01 = Lerp16(_mm_unpacklo_epi8(a4, zero), _mm_unpacklo_epi8(c4, zero), wv16);
        t23 = Lerp16(_mm_unpackhi_epi8(a4, zero), _mm_unpackhi_epi8(c4, zero), wv16);
      } else if (oneRow) {
        const __m128i a4 = gather(pa), b4 = gather(pa + 1);
        t01 = Lerp16(_mm_unpacklo_epi8(a4, zero), _mm_unpacklo_epi8(b4, zero), wu16);
        t23 = Lerp16(_mm_unpackhi_epi8(a4, zero), _mm_unpackhi_epi8(b4, zero), wu16);
      } else {
        const __m128i a4 = gather(pa), b4 = gather(pa + 1), c4 = gather(pb), d4 = gather(pb + 1);
        Bilerp4(a4, b4, c4, d4, wu16, wu16, wv16, wv16, t01, t23);
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(filtered + 4 * g), _mm_packus_epi16(t01, t23));
    }
  }
  const uint32_t* const texels = oneRow && oneColumn && step == 1 ? rowA : filtered;

  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t* const zCol = d.zCol;
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t zMax = d.zMax;
  const bool zwrite = !d.zmsk, z24 = d.zBits == 24;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const BlendFour blend(d);
  const bool tcc = tex.tcc;
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i vkeep = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i fbaBit = _mm_set1_epi32(d.fba ? INT32_MIN : 0);
  const __m128i laneBits = _mm_set_epi32(8, 4, 2, 1);
  const __m128i colour = s.colour;
  const bool plainTexels = s.plainTexels;
  const __m128i copyAnd = _mm_set1_epi32(static_cast<int32_t>(s.copyAnd)), copyOr = _mm_set1_epi32(static_cast<int32_t>(s.copyOr));
  // Depth ALWAYS without writes leaves depth alone: the span's lanes draw.
  const bool depthWork = kZ >= 2 || (kZ == 1 && zwrite);
  const int headLive = s.headLive, tailLive = s.tailLive;
  // The commonest blend, (Cs - Cd) * As + Cd, as BlendFour takes it with the
  // operands known (the frame's alpha only reaches the alpha lanes, which
  // keep the fragment's). Clamped, the pack to bytes clamps it: the sums
  // stay within -508..763.
  const bool colclamp = d.colclamp, pabe = d.pabe;
  auto over = [=](__m128i old, __m128i& p01, __m128i& p23) {
    auto one = [=](__m128i cs, __m128i cd) {
      const __m128i as = BroadcastAlpha(cs);
      const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(cs, cd), 7);
      __m128i out = _mm_add_epi16(_mm_mulhi_epi16(diff, _mm_slli_epi16(as, 2)), cd);
      if (!colclamp) out = _mm_and_si128(out, _mm_set1_epi16(255));
      out = Select(alphaLanes, cs, out);
      if (pabe) out = Select(_mm_cmpgt_epi16(as, _mm_set1_epi16(127)), out, cs);
      return out;
    };
    p01 = one(p01, _mm_unpacklo_epi8(old, zero)), p23 = one(p23, _mm_unpackhi_epi8(old, zero));
  };
  double z = start.z;
  const bool flatWrite = s.flatWrite;
  // The depth row only where depth is tested or written.
  const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y));
  const uint32_t zRow = flatWrite || depthWork ? d.zb.RowBase(static_cast<uint32_t>(y)) : 0;
  const __m128i flatZ = s.flatZ;
  // mode 0: the copy (the frame read only for masks and lanes that do not
  // draw), 1: the blend above, 2: any other blend, or none.
  // The loops' own copies of what they use: their stores could otherwise
  // alias what a capture by reference points at, which they would reload.
  auto drawGroups = [=, &z](auto texelsOf, auto mode) {
    (void)z;  // stepped only by the loops that test depth
    for (int g = 0; g < groups; ++g) {
      const int xg = xg0 + 4 * g;
      int live = 15;
      if (g == 0) live = headLive;
      if (g == groups - 1) live &= tailLive;
      if (live == 0) continue;
      if (flatWrite) {  // the group's depth in one store, as the lanes would write it one by one
        uint8_t* const zp = mem + 4 * ((zRow + zCol[xg & 2047]) & zMask);
        __m128i zv = flatZ;
        if (z24 || live != 15) {
          const __m128i oldz = Load4(zp);
          if (z24) zv = _mm_or_si128(_mm_and_si128(oldz, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))), zv);
          if (live != 15) zv = Select(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(live), laneBits), laneBits), zv, oldz);
        }
        Store4(zp, zv);
      } else if (depthWork) {
        for (int k = 0; k < 4; ++k) {
          if (!(live >> k & 1)) continue;
          if constexpr (kZ != 0) {  // BilinearSpan4's depth step and test, pixel by pixel
            const double zk = z;
            z = z + dx.z;
            const uint32_t zE = (zRow + zCol[(xg + k) & 2047]) & zMask;
            if (!DepthTestAndWrite<kZ>(mem, zE, std::min(ToDepth(zk), zMax), zwrite, z24)) live &= ~(1 << k);
          }
        }
        if (live == 0) continue;
      }
      const __m128i t4 = texelsOf(g);
      uint8_t* const fp = mem + 4 * ((fbRow + fbCol[xg & 2047]) & fbMask);
      __m128i out, oldv = zero;
      if constexpr (decltype(mode)::value == 0) {
        out = _mm_or_si128(_mm_and_si128(t4, copyAnd), copyOr);
        if (keep != 0 || live != 15) oldv = Load4(fp);
      } else {
        oldv = Load4(fp);
        __m128i p01 = _mm_unpacklo_epi8(t4, zero), p23 = _mm_unpackhi_epi8(t4, zero);
        if (!plainTexels) {
          p01 = TextureFunction2<kTfx>(colour, p01, alphaLanes, tcc);
          p23 = TextureFunction2<kTfx>(colour, p23, alphaLanes, tcc);
        }
        if constexpr (kBlend) {
          if constexpr (decltype(mode)::value == 1) {
            over(oldv, p01, p23);
          } else {
            blend(oldv, p01, p23);
          }
        }
        out = _mm_or_si128(_mm_packus_epi16(p01, p23), fbaBit);
      }
      if (keep != 0) out = _mm_or_si128(_mm_and_si128(oldv, vkeep), _mm_andnot_si128(vkeep, out));
      if (live != 15) {
        const __m128i liveLanes = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(live), laneBits), laneBits);
        out = Select(liveLanes, out, oldv);
      }
      Store4(fp, out);
    }
  };
  auto drawMode = [&](auto texelsOf) {
    if (s.copy) {
      drawGroups(texelsOf, std::integral_constant<int, 0>{});
    } else if (kBlend && d.ba == 0 && d.bb == 1 && d.bc == 0 && d.bd == 1) {
      drawGroups(texelsOf, std::integral_constant<int, 1>{});
    } else {
      drawGroups(texelsOf, std::integral_constant<int, 2>{});
    }
  };
  if constexpr (kFmt == 32) {
    if (direct) {
      // Group g's texels: columns first + 4g.. of rows ya and yb.
      auto quad = [=](uint32_t base, int g) { return Load4(mem + 4 * ((base + texCol[(first + 4 * g) & 1023]) & texMask)); };
      if (oneRow) {
        drawMode([=](int g) { return quad(baseA, g); });
      } else if (wv == 128) {
        drawMode([=](int g) { return mean(quad(baseA, g), quad(baseB, g)); });
      } else {
        drawMode([=](int g) {
          const __m128i a4 = quad(baseA, g), c4 = quad(baseB, g);
          return _mm_packus_epi16(Lerp16(_mm_unpacklo_epi8(a4, zero), _mm_unpacklo_epi8(c4, zero), wv16),
                                  Lerp16(_mm_unpackhi_epi8(a4, zero), _mm_unpackhi_epi8(c4, zero), wv16));
        });
      }
      return true;
    }
  }
  drawMode([=](int g) { return _mm_load_si128(reinterpret_cast<const __m128i*>(texels + 4 * g)); });
  return true;
}

}  // namespace console::gs::raster
