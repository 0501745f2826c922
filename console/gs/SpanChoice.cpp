// Draw states that cheaper span loops draw with the same bits (see
// internal/SpanChoice.h).
#include "console/gs/internal/SpanChoice.h"

#include <cmath>

#include "console/gs/internal/Pixel.h"
#include "console/gs/internal/SpanNearest.h"

namespace console::gs::raster {

bool FoldNeverAlphaTest(DrawState& d) {
  if (!d.ate || d.atst != 0 || !d.tme) return false;
  if (d.afail == 1) {  // FB_ONLY: every pixel writes its frame, none its depth
    d.ate = false, d.zmsk = true;
    return true;
  }
  if (d.afail == 3 && d.fbBits == 32) {  // RGB_ONLY: the same, keeping the frame's alpha
    d.ate = false, d.zmsk = true, d.fbmsk |= 0xFF000000u;
    return true;
  }
  return false;
}

namespace {

// Whether a level of detail takes the linear filter at level 0, as the
// one-pixel loop decides it.
bool LinearAt(const TextureState& tex, float lod) {
  return lod < 0.0f ? tex.mmag == 1 : (tex.mmin == 1 || tex.mmin == 4 || tex.mmin == 5);
}

// The filter of the pixel at `q`: 1 linear, 0 nearest, -1 when the level
// of detail lies too near the boundary for the span's ends to settle it.
int FilterAt(const TextureState& tex, float q) {
  if (tex.lcm) return LinearAt(tex, tex.k) ? 1 : 0;  // one level of detail for the whole draw
  LodCache lods;
  const float lod = lods.Of(tex, q);
  if (!(std::fabs(lod) > 1.0f / 1024.0f)) return -1;  // NaN too
  return LinearAt(tex, lod) ? 1 : 0;
}

}  // namespace

SpanFn PickMixedFilterSpan(DrawState& d, SpanFn oneAtATime) {
  TextureState& tex = d.tex;
  const int fmt = FullFormat(tex.psm);
  if (!oneAtATime || !d.vector || AlphaTested(d) || tex.mxl != 0 || tex.indexed || BilinearAtLevel0(tex) ||
      (fmt != 16 && fmt != 24 && fmt != 32))
    return oneAtATime;
  // Filters that are both nearest: every span takes the nearest loop.
  if (!LinearAt(tex, -1.0f) && !LinearAt(tex, 0.0f)) {
    const SpanFn nearest = d.wide ? PickNearestSpan8(d) : PickNearestSpan4(d);
    return nearest ? nearest : oneAtATime;
  }
  // The same state with the linear filter for both: its 4-pixel loop. For
  // the nearest filter, not the fast loops (they step colours and UV in
  // fixed point) but one that steps as the one-pixel loop does.
  const int mmag = tex.mmag, mmin = tex.mmin;
  tex.mmag = 1, tex.mmin = 1;
  const SpanFn linear = PickBilinearSpan(d);
  tex.mmag = mmag, tex.mmin = mmin;
  const SpanFn nearest = d.wide ? PickNearestSpan8(d) : PickNearestSpan4(d);
  if (!linear || !nearest) return oneAtATime;
  d.linearSpan = reinterpret_cast<void (*)()>(linear);
  d.nearestSpan = reinterpret_cast<void (*)()>(nearest);
  d.mixedSpan = reinterpret_cast<void (*)()>(oneAtATime);
  return &MixedFilterSpan;
}

void MixedFilterSpan(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  // A fixed level of detail settles the span at once.
  if (d.tex.lcm) {
    reinterpret_cast<SpanFn>(FilterAt(d.tex, 0.0f) == 1 ? d.linearSpan : d.nearestSpan)(d, y, x0, x1, start, dx);
    return;
  }
  // Q as the loops step it, pixel by pixel, to the span's last pixel. Float
  // adds of one step move monotonically and the level of detail follows |Q|
  // monotonically, so ends of one sign and one filter settle every pixel.
  float qLast = start.q;
  for (int x = x0 + 1; x < x1; ++x) qLast += dx.q;
  int filter = -1;
  if ((start.q > 0.0f && qLast > 0.0f) || (start.q < 0.0f && qLast < 0.0f)) {
    const int first = FilterAt(d.tex, start.q);
    if (first == FilterAt(d.tex, qLast)) filter = first;
  }
  void (*fn)() = filter == 1 ? d.linearSpan : filter == 0 ? d.nearestSpan : d.mixedSpan;
  reinterpret_cast<SpanFn>(fn)(d, y, x0, x1, start, dx);
}

SpanRowsFn PickBilinearRows(const DrawState& d, SpanFn span) {
  if (const SpanRowsFn mip = MipRows8Of(span)) return mip;
  const bool copies = !d.fge && d.fbmsk == 0 && d.fbBits == 32 && (!d.zte || (d.ztst == 1 && d.zmsk));
  const bool fourPixel32 = d.vector && !AlphaTested(d) && BilinearAtLevel0(d.tex) && FullFormat(d.tex.psm) == 32;
  return copies && fourPixel32 && span && span == PickBilinearSpan(d) ? &BilinearCopyRows : nullptr;
}

void BilinearCopyRows(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  const SpanFn span = reinterpret_cast<SpanFn>(d.fastSpan);
  UniformRows& buf = UniformRowsBuffer();
  const UniformSetup& s = buf.setup;
  const SpanRow* const end = rows + count;
  for (const SpanRow* row = rows; row != end;) {
    const SpanRow* const lead = row++;
    span(d, lead->y, lead->x0, lead->x1, lead->a, dx);  // keys the setup for the lead row
    if (!s.uniform || !s.plainCopy) continue;
    const CopyRows copy(d, s);
    const SpanRow* same = row;
    while (same != end && SameSetupButT(*same, *lead)) ++same;
    while (row != same) {
      const int paired = copy.Pairs(row, static_cast<int>(same - row));
      if (paired != 0) {
        buf.kept = false;
        row += paired;
        continue;
      }
      if (copy.Row(row->y, row->a)) {
        buf.kept = false;
      } else {  // texel rows the groups cannot be read from straight: the loop's other stages
        span(d, row->y, row->x0, row->x1, row->a, dx);
      }
      ++row;
    }
  }
}

}  // namespace console::gs::raster
