// Flat fills: a rectangle of pixels that all take the same colour and depth
// (an untextured sprite that does not blend, its depth tested ALWAYS or not
// at all), stored 16 bytes at a time over pairs of rows.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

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
  const __m128i vColour = _mm_set1_epi32(static_cast<int32_t>(colour & ~keep)), vKeep = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i vDepth = _mm_set1_epi32(static_cast<int32_t>(depth)), vzKeep = _mm_set1_epi32(static_cast<int32_t>(zKeep));
  uint8_t* const mem = DrawMemory();
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t* const zCol = d.zCol;
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  // 64 bytes: pixels x..x+7 of both rows of a pair.
  auto fill = [&](uint8_t* p, __m128i v, __m128i k, bool plain) {
    for (int i = 0; i < 64; i += 16) {
      __m128i* q = reinterpret_cast<__m128i*>(p + i);
      _mm_storeu_si128(q, plain ? v : _mm_or_si128(_mm_and_si128(_mm_loadu_si128(q), k), v));
    }
  };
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
    const int pairs = (bandEnd - band) / 2;
    for (int x = xa; x < xb; x += 8) {
      for (int i = 0; i < pairs; ++i) {
        if (zWrite) fill(mem + 4 * ((zRows[i] + zCol[x]) & zMask), vDepth, vzKeep, zKeep == 0);
        if (fbWrite) fill(mem + 4 * ((fbRows[i] + fbCol[x]) & fbMask), vColour, vKeep, keep == 0);
      }
    }
    for (int y = band; y < bandEnd; ++y) {
      if (x0 < xa) span(d, y, x0, xa, a, dx);
      if (xb < x1) span(d, y, xb, x1, a, dx);
    }
  }
  for (int y = yb; y < y1; ++y) span(d, y, x0, x1, a, dx);
}

}  // namespace console::gs::raster
