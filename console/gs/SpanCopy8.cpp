// The screen copy's rows two at a time on AVX2 (see CopyPairs8 in
// internal/Copy.h): a line of the paired layouts holds 8 pixels of two rows,
// so a pair of rows is one line in, a half line of the next texel row, and
// one line out per group of 8 pixels.
#include <immintrin.h>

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

// CopyPairRows8 with the lines' lie fixed.
template <bool kEven>
__attribute__((target("avx2"), always_inline)) inline void PairRows(const CopyPairRun& r, int y, int yEnd,
                                                                   int toTexel) {
  const DrawState& d = r.d;
  for (; y < yEnd; y += 2) {
    const int texel = y + toTexel;
    const uint32_t texA = d.texRow[texel];
    CopyPair<kEven>(r, kEven ? texA : texA - 2, d.texRow[texel + (kEven ? 2 : 1)],
                    d.fb.RowBase(static_cast<uint32_t>(y)), d.texRow[(texel + kAhead) & 1023],
                    d.fb.RowBase(static_cast<uint32_t>(y + kAhead)));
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
