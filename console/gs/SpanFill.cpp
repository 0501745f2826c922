// Flat fills: a rectangle of pixels that all take the same colour and depth
// (an untextured sprite that does not blend, its depth tested ALWAYS or not
// at all), stored over pairs of rows 16 bytes at a time, or 32 on hosts
// with AVX2.
#include <immintrin.h>

#include "console/gs/internal/Span.h"

namespace console::gs::raster {

namespace {

// Writes 64 bytes (pixels x..x+7 of both rows of a pair) at each of
// at[0..n): `value` where `keep`'s bits are clear, what was there elsewhere.
using FillWriter = void (*)(uint8_t* const* at, int n, uint32_t value, uint32_t keep);

void FillPlain(uint8_t* const* at, int n, uint32_t value, uint32_t keep) {
  const __m128i v = _mm_set1_epi32(static_cast<int32_t>(value)), k = _mm_set1_epi32(static_cast<int32_t>(keep));
  for (int j = 0; j < n; ++j) {
    __m128i* q = reinterpret_cast<__m128i*>(at[j]);
    if (keep == 0) {
      _mm_storeu_si128(q, v), _mm_storeu_si128(q + 1, v), _mm_storeu_si128(q + 2, v), _mm_storeu_si128(q + 3, v);
      continue;
    }
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(q + i, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(q + i), k), v));
  }
}

// The same 32 bytes a store, on hosts with AVX2 (the wide loops' hosts).
__attribute__((target("avx2"))) void FillWide(uint8_t* const* at, int n, uint32_t value, uint32_t keep) {
  const __m256i v = _mm256_set1_epi32(static_cast<int32_t>(value)), k = _mm256_set1_epi32(static_cast<int32_t>(keep));
  for (int j = 0; j < n; ++j) {
    __m256i* q = reinterpret_cast<__m256i*>(at[j]);
    if (keep == 0) {
      _mm256_storeu_si256(q, v), _mm256_storeu_si256(q + 1, v);
      continue;
    }
    for (int i = 0; i < 2; ++i) _mm256_storeu_si256(q + i, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(q + i), k), v));
  }
}

}  // namespace

bool CanFill(const DrawState& d) {
  const bool zWritten = d.zte && !d.zmsk;
  return d.fast && d.vector && d.fastSpan && !d.tme && !BlendChanges(d) && (!d.zte || d.ztst == 1) && d.scanmsk < 2 &&
         d.fbPairs8 && (!zWritten || d.zPairs8);
}

void FillRect(const DrawState& d, int x0, int x1, int y0, int y1, const Attrs& a, const Attrs& dx) {
  const SpanFn span = reinterpret_cast<SpanFn>(d.fastSpan);
  // The 8-pixel columns wholly inside; the pixels either side, and rows
  // without their pair, go through the span loop.
  const int xa = std::min((x0 + 7) & ~7, x1), xb = std::max(x1 & ~7, xa);
  const int ya = std::min(y0 + (y0 & 1), y1), yb = std::max(ya + ((y1 - ya) & ~1), ya);
  if (xa >= xb || ya >= yb) {
    for (int y = y0; y < y1; ++y) span(d, y, x0, x1, a, dx);
    return;
  }
  // The fragment as the span loops make it: colours in 16.16 clamped to
  // 0..255, depth from 48.16 clamped to the buffer's range.
  auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(Fixed16(v) >> 16, 0, 255)); };
  const uint32_t colour = channel(a.r) | channel(a.g) << 8 | channel(a.b) << 16 | channel(a.a) << 24 | (d.fba ? 0x80000000u : 0);
  const int64_t zi = FixedDepth(a.z) >> 16;
  const uint32_t depth = std::min(zi <= 0 ? 0u : zi >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(zi), d.zMax);
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool fbWrite = keep != 0xFFFFFFFFu, zWrite = d.zte && !d.zmsk;
  const uint32_t zKeep = d.zBits == 24 ? 0xFF000000u : 0;
  uint8_t* const mem = DrawMemory();
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t* const zCol = d.zCol;
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const FillWriter write = d.wide ? &FillWide : &FillPlain;
  uint8_t* zAt[1024];  // a band's columns: at most 2048 pixels a row, 4 row pairs
  uint8_t* fbAt[1024];
  for (int y = y0; y < ya; ++y) span(d, y, x0, x1, a, dx);
  // Bands of up to 4 row pairs (a block's height), column by column, so
  // that the stores run through each block in order.
  for (int band = ya; band < yb; band += 8) {
    const int bandEnd = std::min(band + 8, yb);
    uint32_t fbRows[4], zRows[4];
    bool aligned = true;
    for (int y = band, i = 0; y < bandEnd; y += 2, ++i) {
      fbRows[i] = d.fb.RowBase(static_cast<uint32_t>(y));
      zRows[i] = d.zb.RowBase(static_cast<uint32_t>(y));
      aligned = aligned && fbRows[i] % 16 == 0 && (!zWrite || zRows[i] % 16 == 0);
    }
    if (!aligned) {  // a base off the 16-element grid: pixel groups as the spans make them
      for (int y = band; y < bandEnd; ++y) span(d, y, x0, x1, a, dx);
      continue;
    }
    // Where each pair's columns lie, in the order of the blocks, then the
    // stores through them.
    const int pairs = (bandEnd - band) / 2;
    int n = 0;
    for (int x = xa; x < xb; x += 8) {
      for (int i = 0; i < pairs; ++i, ++n) {
        zAt[n] = mem + 4 * ((zRows[i] + zCol[x]) & zMask);
        fbAt[n] = mem + 4 * ((fbRows[i] + fbCol[x]) & fbMask);
      }
    }
    if (zWrite) write(zAt, n, depth, zKeep);
    if (fbWrite) write(fbAt, n, colour & ~keep, keep);
    for (int y = band; y < bandEnd; ++y) {
      if (x0 < xa) span(d, y, x0, xa, a, dx);
      if (xb < x1) span(d, y, xb, x1, a, dx);
    }
  }
  for (int y = yb; y < y1; ++y) span(d, y, x0, x1, a, dx);
}

}  // namespace console::gs::raster
