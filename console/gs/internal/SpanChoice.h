// Draw states that cheaper span loops draw with the same bits: an alpha
// test that always fails into writes the test-free stages make anyway, and
// a level-0 texture whose two filters differ, drawn span by span with the
// loop of the filter the whole span takes.
#pragma once
#include "console/gs/Draw.h"
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

// An alpha test NEVER that writes the frame only (or its colours only, on a
// 32-bit frame) is the same draw without the test, depth writes off (and
// the frame's alpha masked): the 4-pixel loops that step as the one-pixel
// loop does then take it. True when the test was folded: such a draw must
// keep to those loops (the nearest fast loops step in fixed point).
bool FoldNeverAlphaTest(DrawState& d);

// `oneAtATime` (the bilinear one-pixel loop picked for `d`), or, for a
// level-0 texture of 16, 24 or 32 bits on the 4-pixel loops' stages, the
// nearest 4-pixel loop where both filters are nearest, and MixedFilterSpan
// with the linear and nearest loops set in `d` where they differ.
SpanFn PickMixedFilterSpan(DrawState& d, SpanFn oneAtATime);

// A span whose level of detail takes one filter from its first pixel to its
// last goes to that filter's 4-pixel loop; any other to the one-pixel loop.
void MixedFilterSpan(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx);

// The rows drawer of a state whose span loop (`span`, as picked) is the
// 32-bit bilinear 4-pixel loop and may draw plain copies (no fog, depth
// written or tested, frame mask; a 32-bit frame): BilinearCopyRows. Else
// nullptr.
SpanRowsFn PickBilinearRows(const DrawState& d, SpanFn span);

// The bilinear 4-pixel loop (DrawState::fastSpan) over a batch of a
// primitive's rows: a row keyed as the one before it but for T (a sprite's
// rows) takes that row's setup without building and comparing the key, and
// plain copies draw through one CopyRows for the run. The same bits as the
// loop row by row.
void BilinearCopyRows(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx);

// A sprite's rows as DrawSprite hands them on: pixels x0..x1-1 (inside the
// scissor), every attribute `same` but T, which steps from the top edge.
struct SpriteRows {
  Attrs same;
  float ta, dtdy, top;
  bool clipped;  // the scissor cuts the sprite's left edge: T then adds dtClip
  float dtClip;
  int x0, x1;
  // Row y's T, as every path that draws the sprite works it out.
  __attribute__((always_inline)) float T(int y) const {
    float t = ta + dtdy * (static_cast<float>(y) - top);
    if (clipped) t = t + dtClip;
    return t;
  }
};

// Rows y0..y1-1 of a sprite (all drawn: no scan mask) for a state whose
// rows drawer is BilinearCopyRows, with its bits: a screen copy whose texel
// rows step one a row (UV, T one texel a row, exact) is shown to pair over
// the run once and then drawn two rows at a time with nothing else done per
// row; rows outside the pairs, and other sprites, go through
// BilinearCopyRows. Returns the pixels drawn.
uint64_t BilinearCopySprite(const DrawState& d, const SpriteRows& r, const Attrs& dx, int y0, int y1);

}  // namespace console::gs::raster
