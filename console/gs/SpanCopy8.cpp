// The screen copy's rows two at a time on AVX2 (see CopyPairs8 in
// internal/Copy.h): a line of the paired layouts holds 8 pixels of two rows,
// so a pair of rows is one line in, a half line of the next texel row, and
// one line out per group of 8 pixels.
#include <immintrin.h>

#include <algorithm>

#include "console/gs/internal/Copy.h"

namespace console::gs::raster {

namespace {

// MeanBytes on 32 bytes.
__attribute__((target("avx2"))) inline __m256i MeanBytes8(__m256i x, __m256i y) {
  return _mm256_sub_epi8(_mm256_avg_epu8(x, y), _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_set1_epi8(1)));
}

// One pair of rows: texel lines `texFirst` and `texSecond` (A and B with C's
// half, or B and C with A's half, as kEven says), the frame's line at
// `fbRow`; the lines of the rows kAhead on asked for first. The run's fields
// are read once: the stores might alias them as far as the compiler knows.
template <bool kEven>
__attribute__((target("avx2"), always_inline)) inline void CopyPair(const CopyPairRun& r, uint32_t texFirst,
                                                                   uint32_t texSecond, uint32_t fbRow,
                                                                   uint32_t texAhead, uint32_t fbAhead) {
  uint8_t* const mem = r.mem;
  const uint32_t* const texCol = r.texCol;
  const uint32_t* const fbCol = r.fbCol;
  const uint32_t texMask = r.texMask, fbMask = r.fbMask;
  const int groups = r.groups;
  const __m256i copyAnd = _mm256_set1_epi32(static_cast<int32_t>(r.copyAnd));
  const __m256i copyOr = _mm256_set1_epi32(static_cast<int32_t>(r.copyOr));
  for (int g = 0; g < groups; ++g) {
    __builtin_prefetch(mem + 4 * ((texAhead + texCol[8 * g]) & texMask));
    __builtin_prefetch(mem + 4 * ((fbAhead + fbCol[8 * g]) & fbMask), 1);
  }
  for (int g = 0; g < groups; ++g) {
    // Each 4 elements hold 2 pixels of row 2n, then the same 2 of row 2n + 1.
    const uint32_t col = texCol[8 * g];
    const __m256i* first = reinterpret_cast<const __m256i*>(mem + 4 * ((texFirst + col) & texMask));
    const __m256i* second = reinterpret_cast<const __m256i*>(mem + 4 * ((texSecond + col) & texMask));
    __m256i* out = reinterpret_cast<__m256i*>(mem + 4 * ((fbRow + fbCol[8 * g]) & fbMask));
    for (int half = 0; half < 2; ++half) {
      const __m256i one = _mm256_loadu_si256(first + half), two = _mm256_loadu_si256(second + half);
      // The upper rows of one beside the lower rows of two: B and C (even)
      // or A and B (one row on), the rows the means pair with.
      const __m256i across = _mm256_castps_si256(
          _mm256_shuffle_ps(_mm256_castsi256_ps(one), _mm256_castsi256_ps(two), _MM_SHUFFLE(1, 0, 3, 2)));
      const __m256i mean = MeanBytes8(kEven ? one : two, across);
      _mm256_storeu_si256(out + half, _mm256_or_si256(_mm256_and_si256(mean, copyAnd), copyOr));
    }
  }
}

constexpr int kAhead = 4;  // rows on whose lines are asked for

// A line of texels, 16 elements from a multiple of 16 in two halves, held
// complemented: the floor of the mean of two bytes is the complement of the
// rounded-up mean of their complements, one instruction, and the complement
// undone with the copy's mask costs none.
struct Line {
  __m256i lo, hi;
};
__attribute__((target("avx2"), always_inline)) inline Line LoadLine(const uint8_t* mem, uint32_t element) {
  const __m256i* p = reinterpret_cast<const __m256i*>(mem + 4 * element);
  const __m256i ones = _mm256_set1_epi8(-1);
  return {_mm256_xor_si256(_mm256_loadu_si256(p), ones), _mm256_xor_si256(_mm256_loadu_si256(p + 1), ones)};
}

// One line of a pair of rows, as CopyPair draws it, from its texel lines
// (A and B with C's half, or B and C with A's half, as kEven says).
template <bool kEven>
__attribute__((target("avx2"), always_inline)) inline __m256i MeansHalf(__m256i a, __m256i b, __m256i copyAnd,
                                                                       __m256i copyOr) {
  const __m256i across =
      _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(1, 0, 3, 2)));
  const __m256i notMean = _mm256_avg_epu8(kEven ? a : b, across);
  return _mm256_or_si256(_mm256_andnot_si256(notMean, copyAnd), copyOr);
}
template <bool kEven>
__attribute__((target("avx2"), always_inline)) inline void StoreMeans(uint8_t* to, const Line& one, const Line& two,
                                                                     __m256i copyAnd, __m256i copyOr) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), MeansHalf<kEven>(one.lo, two.lo, copyAnd, copyOr));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to) + 1, MeansHalf<kEven>(one.hi, two.hi, copyAnd, copyOr));
}

// A block row's pairs of rows, as PairRows works them out: the texel line
// that starts each pair's means (the next pair's first, shown by the
// checks) and the frame's, and whether they follow each other in memory
// 16 elements apart.
struct BlockRow {
  uint32_t second[4] = {}, out[4] = {};
  int pairs = 0;
  bool inOrder = false;
};

// One group's pairs of a block row: `prev` the group's texel line above
// the first pair's, left at its last.
template <bool kEven>
__attribute__((target("avx2"), always_inline)) inline void GroupLines(uint8_t* mem, const BlockRow& b, uint32_t col,
                                                                     uint32_t fcol, uint32_t texMask, uint32_t fbMask,
                                                                     __m256i copyAnd, __m256i copyOr, Line& prev) {
  const uint32_t tex0 = (b.second[0] + col) & texMask, fb0 = (b.out[0] + fcol) & fbMask;
  const uint32_t last = 16 * static_cast<uint32_t>(b.pairs - 1);
  if (b.inOrder && tex0 + last <= texMask - 15 && fb0 + last <= fbMask - 15) {
    const uint8_t* const from = mem + 4 * tex0;
    uint8_t* const to = mem + 4 * fb0;
    if (b.pairs == 4) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const Line next = LoadLine(from, 16 * static_cast<uint32_t>(k));
        StoreMeans<kEven>(to + 64 * k, prev, next, copyAnd, copyOr);
        prev = next;
      }
      return;
    }
    for (int k = 0; k < b.pairs; ++k) {
      const Line next = LoadLine(from, 16 * static_cast<uint32_t>(k));
      StoreMeans<kEven>(to + 64 * k, prev, next, copyAnd, copyOr);
      prev = next;
    }
    return;
  }
  for (int k = 0; k < b.pairs; ++k) {
    const Line next = LoadLine(mem, (b.second[k] + col) & texMask);
    StoreMeans<kEven>(mem + 4 * ((b.out[k] + fcol) & fbMask), prev, next, copyAnd, copyOr);
    prev = next;
  }
}

// CopyPairRows8 with the lines' lie fixed. The rows go a block row (8 rows,
// 4 pairs) at a time and, within it, group by group: a group's lines of a
// block row are one block of the 32-bit layouts, 256 bytes in a run, and
// the groups' blocks lie side by side, so the walk runs through memory
// nearly in order, which the hardware prefetcher follows (pair by pair
// across the strip it would jump a block at each line). Each texel line is
// read once: a pair's second line is the next pair's first (as the checks
// have shown), kept in registers. Every line drawn reads texels alone (the
// texture lies apart from the frame), so the order does not show. The
// walk moves on a whole page row at each page's foot (64 KB for a frame
// 512 pixels wide): the block a page row on is asked for as each is drawn,
// before the prefetcher could find it.
constexpr int kBlockRowsAhead = 32;  // rows on: a page of the 32-bit layouts
template <bool kEven>
__attribute__((target("avx2"), always_inline)) inline void PairRows(const CopyPairRun& r, int y, int yEnd,
                                                                   int toTexel) {
  const DrawState& d = r.d;
  uint8_t* const mem = r.mem;
  const uint32_t* const texCol = r.texCol;
  const uint32_t* const fbCol = r.fbCol;
  const uint32_t texMask = r.texMask, fbMask = r.fbMask;
  const int groups = r.groups;
  const __m256i copyAnd = _mm256_set1_epi32(static_cast<int32_t>(r.copyAnd));
  const __m256i copyOr = _mm256_set1_epi32(static_cast<int32_t>(r.copyOr));
  // Masks of whole powers of two leave a run of lines below them whole.
  const bool masksWhole = (texMask & (texMask + 1)) == 0 && (fbMask & (fbMask + 1)) == 0 && texMask >= 63 &&
                          fbMask >= 63;
  while (y < yEnd) {
    const int end = std::min(yEnd, (y | 7) + 1);
    BlockRow b;
    b.pairs = (end - y) / 2;
    b.inOrder = masksWhole;
    for (int k = 0; k < b.pairs; ++k) {
      const int row = y + 2 * k;
      b.second[k] = d.texRow[row + toTexel + (kEven ? 2 : 1)];
      b.out[k] = d.fb.RowBase(static_cast<uint32_t>(row));
      b.inOrder = b.inOrder && b.second[k] == b.second[0] + 16 * static_cast<uint32_t>(k) &&
                  b.out[k] == b.out[0] + 16 * static_cast<uint32_t>(k);
    }
    const uint32_t first = kEven ? d.texRow[y + toTexel] : d.texRow[y + toTexel] - 2;
    const uint32_t texAhead = d.texRow[(y + toTexel + 1 + kBlockRowsAhead) & 1023];
    const uint32_t fbAhead = d.fb.RowBase(static_cast<uint32_t>(y + kBlockRowsAhead));
    for (int g = 0; g < groups; ++g) {
      const uint32_t col = texCol[8 * g], fcol = fbCol[8 * g];
      const uint8_t* const texNext = mem + 4 * ((texAhead + col) & texMask);
      const uint8_t* const fbNext = mem + 4 * ((fbAhead + fcol) & fbMask);
      for (int k = 0; k < 4; ++k) __builtin_prefetch(texNext + 64 * k), __builtin_prefetch(fbNext + 64 * k, 1);
      Line prev = LoadLine(mem, (first + col) & texMask);
      GroupLines<kEven>(mem, b, col, fcol, texMask, fbMask, copyAnd, copyOr, prev);
    }
    y = end;
  }
}

}  // namespace

__attribute__((target("avx2"))) int CopyPairs8(const CopyPairRun& r, const SpanRow* rows, int count) {
  const DrawState& d = r.d;
  int i = 0;
  for (; i + 1 < count; i += 2) {
    const int y = rows[i].y;
    if ((y & 1) != 0 || rows[i + 1].y != y + 1) break;
    const UniformRowV a(r.s, rows[i].a), b(r.s, rows[i + 1].a);
    if (a.wv != 128 || b.wv != 128 || a.yb != b.ya) break;
    // Texel rows A, B, C as the frame's rows lie (A and B in one line) or
    // one row on (B and C in one line, A the upper half of the line before).
    const uint32_t texA = d.texRow[a.ya & 1023], texB = d.texRow[a.yb & 1023], texC = d.texRow[b.yb & 1023];
    const bool even = texA % 16 == 0 && texB == texA + 2 && texC % 16 == 0;
    if (!even && !(texB % 16 == 0 && texC == texB + 2 && texA % 16 == 2)) break;
    const uint32_t texFirst = even ? texA : texA - 2, texSecond = even ? texC : texB;
    const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y));
    if (fbRow % 16 != 0 || d.fb.RowBase(static_cast<uint32_t>(y + 1)) != fbRow + 2) break;
    const uint32_t texAhead = d.texRow[(a.ya + kAhead) & 1023];
    const uint32_t fbAhead = d.fb.RowBase(static_cast<uint32_t>(y + kAhead));
    if (even) CopyPair<true>(r, texFirst, texSecond, fbRow, texAhead, fbAhead);
    else CopyPair<false>(r, texFirst, texSecond, fbRow, texAhead, fbAhead);
  }
  return i;
}

__attribute__((target("avx2"))) void CopyPairRows8(const CopyPairRun& r, int y, int yEnd, int toTexel, bool even) {
  if (even) PairRows<true>(r, y, yEnd, toTexel);
  else PairRows<false>(r, y, yEnd, toTexel);
}

}  // namespace console::gs::raster
