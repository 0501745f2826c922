// The choice of a full-pipeline or bilinear span loop, and the full loop
// that reads texels through Fetch (formats without a reader of their own,
// and no texture).
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

template void FullSpan<0>(const DrawState&, int, int, int, const Attrs&, const Attrs&);

SpanFn PickFullSpan(const DrawState& d) {
  switch (d.tme ? FullFormat(d.tex.psm) : 0) {
    case 32: return &FullSpan<32>;
    case 24: return &FullSpan<24>;
    case 16: return &FullSpan<16>;
    case 8: return &FullSpan<8>;
    case 4: return &FullSpan<4>;
    default: return &FullSpan<0>;
  }
}

SpanFn PickBilinearSpan(const DrawState& d) {
  int z = !d.zte ? 0 : d.ztst == 0 ? -1 : d.ztst == 1 ? 1 : d.ztst;
  if (z < 0) return nullptr;  // NEVER: nothing to draw
  const bool blend = BlendChanges(d);
  // Under an alpha test, the loops that take a pixel at a time, which have
  // that stage.
  const bool vector = d.vector && !AlphaTested(d);
  const bool anyFilter = !BilinearAtLevel0(d.tex);
  // Mipmapped 8-bit textures under MODULATE on wide states: the 8-pixel loop.
  if (FullFormat(d.tex.psm) == 8 && anyFilter && vector && d.wide && d.tex.tfx == 0) return PickMipSpan8(z, blend);
  switch (FullFormat(d.tex.psm)) {
    case 32: return PickBilinearZ<32>(z, blend, vector, d.tex.tfx, anyFilter);
    case 24: return PickBilinearZ<24>(z, blend, vector, d.tex.tfx, anyFilter);
    case 16: return PickBilinearZ<16>(z, blend, vector, d.tex.tfx, anyFilter);
    case 8: return PickBilinearZ<8>(z, blend, vector, d.tex.tfx, anyFilter);
    default: return PickBilinearZ<4>(z, blend, vector, d.tex.tfx, anyFilter);
  }
}

}  // namespace console::gs::raster
