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

}  // namespace console::gs::raster
