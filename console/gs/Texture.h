// Texture state of a draw: where the texture lies, how texels become colours
// (formats, CLUT, TEXA), and how coordinates wrap, filter and pick mip levels.
#pragma once
#include <cstdint>

#include "console/gs/Local.h"

namespace console::gs {

struct Surface {
  const Layout* l = nullptr;
  uint32_t psm = 0, bp = 0, bw = 0;
  uint32_t perBlock = 0, perPage = 0, pagesPerRow = 0, mask = 0;

  void Set(uint32_t psm_, uint32_t bp_, uint32_t bw_);
  // Element address = RowBase(y) + ColOffset(x), wrapped with `mask`; only for
  // separable layouts (32- and 16-bit formats).
  uint32_t RowBase(uint32_t y) const {
    return bp * perBlock + (y >> l->shiftH) * pagesPerRow * perPage + l->rowPart[y & (l->pageH - 1)];
  }
  uint32_t ColOffset(uint32_t x) const { return (x >> l->shiftW) * perPage + l->colPart[x & (l->pageW - 1)]; }
  uint32_t Element(uint32_t x, uint32_t y) const { return ElementAddress(*l, bp, bw, x, y); }
};

struct TexLevel {
  Surface surf;
  int w = 1, h = 1;  // in texels
  int minu = 0, maxu = 0, minv = 0, maxv = 0;
};

struct TextureState {
  uint32_t psm = 0;
  int wms = 0, wmt = 0;  // CLAMP modes
  bool tcc = false;
  int tfx = 0;
  bool indexed = false;
  uint32_t palette[256] = {};  // CLUT as RGBA8 for indexed formats
  uint8_t ta0 = 0, ta1 = 0;
  bool aem = false;
  // Filtering and mip levels.
  bool lcm = false;
  int mxl = 0, mmag = 0, mmin = 0, l = 0;
  float k = 0;
  TexLevel level[7];

  // One texel of a level, coordinates already wrapped; RGBA8 (0xAABBGGRR).
  uint32_t Fetch(int lv, int x, int y) const;
  // Wraps a coordinate per CLAMP for a level.
  int WrapU(int lv, int x) const;
  int WrapV(int lv, int y) const;
  // The colour at texel coordinates (u, v) (texel units, level 0), with the
  // filters and mip levels of TEX1 for that level of detail.
  uint32_t Sample(float u, float v, float lod) const;
  bool MipActive() const { return mxl > 0 && mmin >= 2; }
  bool AnyLinear() const { return mmag == 1 || mmin == 1 || mmin >= 3; }
};

// Builds a draw's texture state from TEX0, TEX1, CLAMP, MIPTBP1/2 and TEXA,
// with the palette from the CLUT buffer.
void BuildTextureState(TextureState& ts, uint64_t tex0, uint64_t tex1, uint64_t clamp, uint64_t mip1, uint64_t mip2,
                       uint64_t texa, const uint16_t* clut);

// Texel coordinates on their way to integers. Coordinates from packets may be
// NaN, infinite or huge (or divided by a Q near zero): they are held within
// +-2^30 texels, far outside every texture, so that the conversion and the
// neighbour of bilinear filtering stay in range; NaN goes to the upper bound.
// Coordinates inside that range pass unchanged.
inline float BoundTexel(float v) {
  constexpr float kLimit = 1073741824.0f;
  v = v < kLimit ? v : kLimit;
  return v > -kLimit ? v : -kLimit;
}

// RGBA8 from a 16-bit texel or CLUT entry under TEXA.
inline uint32_t Expand16(uint32_t v, uint8_t ta0, uint8_t ta1, bool aem) {
  uint32_t r = (v & 31) << 3, g = ((v >> 5) & 31) << 3, b = ((v >> 10) & 31) << 3;
  uint32_t a = (v & 0x8000) ? ta1 : ((aem && (v & 0x7FFF) == 0) ? 0 : ta0);
  return r | (g << 8) | (b << 16) | (a << 24);
}

}  // namespace console::gs
