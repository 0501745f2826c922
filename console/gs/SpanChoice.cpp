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

namespace {

// Rows m0..m1-1 of a sprite (m0 even, whole pairs) that pair as CopyPairs8
// would pair them: pair y's upper texel row is y + toTexel, in lines as
// `even` says.
struct SpritePairRun {
  int m0 = 0, m1 = 0, toTexel = 0;
  bool even = false;
};

// Whether rows y0 + 1..y1 - 1 of a sprite hold such a run, worked out once
// for them all. Row y's T is then exactly ta + (y - top): UV (multiples of
// 1/16), one texel a row, and values far inside a float's 24 bits; so each
// row's texel rows are the lead row's moved by the rows between, with the
// same weight. Where the wrap leaves those texel rows alone, the pair test
// comes down to the lines the texel and frame rows start at.
bool SpritePairs(const DrawState& d, const UniformSetup& s, const SpriteRows& r, const Attrs& lead, int y0, int y1,
                 SpritePairRun& run) {
  if (!s.fst || r.dtdy != 1.0f || (r.clipped && r.dtClip != 0.0f) || y0 < 0 || y1 > 4096) return false;
  auto sixteenths = [](float v) {
    const float w = v * 16.0f;
    return std::fabs(v) <= 32768.0f && w == std::floor(w);
  };
  if (!sixteenths(r.ta) || !sixteenths(r.top)) return false;
  const UniformRowV first(s, lead);
  if (first.wv != 128) return false;
  const int toTexel = first.iv - y0;
  Attrs last = r.same;
  last.t = r.T(y1 - 1);
  const UniformRowV check(s, last);  // what the reasoning above says of the last row, seen
  if (check.wv != 128 || check.iv != y1 - 1 + toTexel) return false;
  // Texel rows lo..hi, which the wrap leaves as they are.
  int lo = 0, hi = 0;
  if (s.clampV) {
    lo = s.va, hi = s.vb;
  } else if (s.vb == 0 && (s.va & (s.va + 1)) == 0) {
    lo = 0, hi = s.va;
  } else {
    return false;
  }
  lo = std::max(lo, 0), hi = std::min(hi, 1023);
  // Row y reads texel rows y + toTexel and the one after.
  int m0 = std::max(y0 + 1, lo - toTexel), m1 = std::min(y1, hi - toTexel);
  m0 += m0 & 1;
  if (m1 - m0 < 2) return false;
  m1 = m0 + (m1 - m0) / 2 * 2;
  const bool even = ((m0 + toTexel) & 1) == 0;
  run.m0 = m0, run.m1 = m1, run.toTexel = toTexel, run.even = even;
  // Texel rows and frame rows that come in whole lines throughout (the
  // 32-bit layouts, the frame's base on a line) pass the test below for
  // every row: texel rows m0 + toTexel..m1 + toTexel lie within 0..1023.
  if (d.texRowPairs && d.fbPairs8 && (d.fb.bp * d.fb.perBlock) % 16 == 0) return true;
  for (int y = m0; y < m1; y += 2) {
    const int a = y + toTexel;
    const uint32_t texA = d.texRow[a], texB = d.texRow[a + 1], texC = d.texRow[a + 2];
    if (even ? !(texA % 16 == 0 && texB == texA + 2 && texC % 16 == 0)
             : !(texB % 16 == 0 && texC == texB + 2 && texA % 16 == 2))
      return false;
    const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(y));
    if (fbRow % 16 != 0 || d.fb.RowBase(static_cast<uint32_t>(y + 1)) != fbRow + 2) return false;
  }
  return true;
}

}  // namespace

uint64_t BilinearCopySprite(const DrawState& d, const SpriteRows& r, const Attrs& dx, int y0, int y1) {
  if (y0 >= y1) return 0;
  auto rowAt = [&r](SpanRow& row, int y) {
    row.y = y, row.x0 = r.x0, row.x1 = r.x1;
    row.a = r.same;
    row.a.t = r.T(y);
  };
  auto batches = [&](int from, int to) {
    SpanRow rows[32];
    while (from < to) {
      int n = 0;
      for (; n < 32 && from < to; ++n, ++from) rowAt(rows[n], from);
      BilinearCopyRows(d, rows, n, dx);
    }
  };
  SpanRow lead;
  rowAt(lead, y0);
  reinterpret_cast<SpanFn>(d.fastSpan)(d, y0, r.x0, r.x1, lead.a, dx);  // keys the setup for the sprite
  UniformRows& buf = UniformRowsBuffer();
  const UniformSetup& s = buf.setup;
  SpritePairRun run;
  if (s.uniform && s.plainCopy && CopyRows(d, s).CanPair() && SpritePairs(d, s, r, lead.a, y0, y1, run)) {
    batches(y0 + 1, run.m0);
    CopyRows(d, s).PairRows(run.m0, run.m1, run.toTexel, run.even);
    buf.kept = false;
    batches(run.m1, y1);
  } else {
    batches(y0 + 1, y1);
  }
  return static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(r.x1 - r.x0);
}

}  // namespace console::gs::raster
