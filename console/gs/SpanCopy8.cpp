// The screen copy's rows two at a time on AVX2 (see CopyPair8 in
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

}  // namespace

__attribute__((target("avx2"))) void CopyPair8(const CopyPairLines& p) {
  uint8_t* const mem = p.mem;
  for (int g = 0; g < p.groups; ++g) {
    __builtin_prefetch(mem + 4 * ((p.texAhead + p.texCol[8 * g]) & p.texMask));
    __builtin_prefetch(mem + 4 * ((p.fbAhead + p.fbCol[8 * g]) & p.fbMask), 1);
  }
  const __m256i copyAnd = _mm256_set1_epi32(static_cast<int32_t>(p.copyAnd));
  const __m256i copyOr = _mm256_set1_epi32(static_cast<int32_t>(p.copyOr));
  for (int g = 0; g < p.groups; ++g) {
    // Each 4 elements hold 2 pixels of row 2n, then the same 2 of row 2n + 1.
    const uint32_t col = p.texCol[8 * g];
    const __m256i* ab = reinterpret_cast<const __m256i*>(mem + 4 * ((p.texAB + col) & p.texMask));
    const __m256i* c = reinterpret_cast<const __m256i*>(mem + 4 * ((p.texC + col) & p.texMask));
    __m256i* out = reinterpret_cast<__m256i*>(mem + 4 * ((p.fbRow + p.fbCol[8 * g]) & p.fbMask));
    for (int half = 0; half < 2; ++half) {
      const __m256i rowsAB = _mm256_loadu_si256(ab + half), rowsC = _mm256_loadu_si256(c + half);
      // B's pixels where A's lie, C's where B's lie: the second rows of the means.
      const __m256i rowsBC = _mm256_castps_si256(
          _mm256_shuffle_ps(_mm256_castsi256_ps(rowsAB), _mm256_castsi256_ps(rowsC), _MM_SHUFFLE(1, 0, 3, 2)));
      const __m256i mean = MeanBytes8(rowsAB, rowsBC);
      _mm256_storeu_si256(out + half, _mm256_or_si256(_mm256_and_si256(mean, copyAnd), copyOr));
    }
  }
}

}  // namespace console::gs::raster
