// The choice of a fast span loop for a draw state, and the step vectors the
// 4-pixel loops share.
#include "console/gs/internal/Span.h"

namespace console::gs::raster {

const SpanSteps& MakeSteps(const Attrs& dx) {
  SpanSteps& c = StepsCache();
  c.dx = dx;
  c.valid = true;
  const float f[6] = {dx.r, dx.g, dx.b, dx.a, dx.s, dx.t};
  for (int i = 0; i < 6; ++i) {
    uint32_t step = static_cast<uint32_t>(Fixed16(f[i]));
    c.fixedStep[i] = static_cast<int32_t>(step);
    c.lanes[i] = _mm_set_epi32(static_cast<int32_t>(3 * step), static_cast<int32_t>(2 * step), static_cast<int32_t>(step), 0);
    c.step4[i] = _mm_set1_epi32(static_cast<int32_t>(4 * step));
  }
  return c;
}

namespace {

// A family's loop: 8 pixels at a time where the state and family allow, else
// 4 or 1. Perspective spans have 8-pixel loops under MODULATE only, which
// keeps their units' compile times down.
template <int kTexBits, bool kStq>
SpanFn PickFamily(const DrawState& d, bool wide, int z, bool blend, SpanRowsFn* rows) {
  const int tfx = d.tme ? d.tex.tfx : 0;
  if constexpr (kTexBits == 32 || kTexBits == 24) {
    if (wide && (!kStq || tfx == 0)) {
      const SpanLoops loops = PickWideZ<kTexBits, kStq>(z, blend, tfx);
      if (rows) *rows = loops.rows;
      return loops.span;
    }
  }
  const SpanLoops loops = PickZ<kTexBits, kStq>(z, blend, d.vector, tfx);
  if (rows) *rows = loops.rows;
  return loops.span;
}

}  // namespace

// The fast span function for a draw state.
SpanFn PickFastSpan(const DrawState& d, bool wide, SpanRowsFn* rows) {
  if (rows) *rows = nullptr;
  int z = !d.zte ? 0 : d.ztst == 0 ? -1 : d.ztst == 1 ? 1 : d.ztst;
  if (z < 0) return nullptr;  // NEVER: nothing to draw
  bool stq = d.tme && !d.fst;
  const bool blend = BlendChanges(d);
  if (!d.tme) return PickFamily<0, false>(d, wide, z, blend, rows);
  int bits = d.tex.psm == PSMT8 ? 8 : d.tex.psm == PSMT4 ? 4 : d.tex.level[0].surf.l->bits == 16 ? 16
           : (d.tex.psm == PSMCT24 || d.tex.psm == PSMZ24) ? 24 : 32;
  switch (bits) {
    case 8: return stq ? PickFamily<8, true>(d, wide, z, blend, rows) : PickFamily<8, false>(d, wide, z, blend, rows);
    case 4: return stq ? PickFamily<4, true>(d, wide, z, blend, rows) : PickFamily<4, false>(d, wide, z, blend, rows);
    case 16: return stq ? PickFamily<16, true>(d, wide, z, blend, rows) : PickFamily<16, false>(d, wide, z, blend, rows);
    case 24: return stq ? PickFamily<24, true>(d, wide, z, blend, rows) : PickFamily<24, false>(d, wide, z, blend, rows);
    default: return stq ? PickFamily<32, true>(d, wide, z, blend, rows) : PickFamily<32, false>(d, wide, z, blend, rows);
  }
}

}  // namespace console::gs::raster
