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

// The fast span function for a draw state.
SpanFn PickFastSpan(const DrawState& d) {
  int z = !d.zte ? 0 : d.ztst == 0 ? -1 : d.ztst == 1 ? 1 : d.ztst;
  if (z < 0) return nullptr;  // NEVER: nothing to draw
  bool stq = d.tme && !d.fst;
  bool v = d.vector;
  int tfx = d.tex.tfx;
  const bool blend = BlendChanges(d);
  if (!d.tme) return PickZ<0, false>(z, blend, v, 0);
  int bits = d.tex.psm == PSMT8 ? 8 : d.tex.psm == PSMT4 ? 4 : d.tex.level[0].surf.l->bits == 16 ? 16
           : (d.tex.psm == PSMCT24 || d.tex.psm == PSMZ24) ? 24 : 32;
  switch (bits) {
    case 8: return stq ? PickZ<8, true>(z, blend, v, tfx) : PickZ<8, false>(z, blend, v, tfx);
    case 4: return stq ? PickZ<4, true>(z, blend, v, tfx) : PickZ<4, false>(z, blend, v, tfx);
    case 16: return stq ? PickZ<16, true>(z, blend, v, tfx) : PickZ<16, false>(z, blend, v, tfx);
    case 24: return stq ? PickZ<24, true>(z, blend, v, tfx) : PickZ<24, false>(z, blend, v, tfx);
    default: return stq ? PickZ<32, true>(z, blend, v, tfx) : PickZ<32, false>(z, blend, v, tfx);
  }
}

}  // namespace console::gs::raster
