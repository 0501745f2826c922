// Texture state of a draw: where the texture lies, how texels become colours
// (formats, CLUT, TEXA), and how coordinates wrap, filter and pick mip levels.
#pragma once
#include <algorithm>
#include <cmath>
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
  // Wraps a coordinate per CLAMP for a level (inline: the span loops sample
// through them).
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

inline int TextureState::WrapU(int lv, int x) const {
  const TexLevel& t = level[lv];
  switch (wms) {
    case 0: return x & (t.w - 1);
    case 1: return std::clamp(x, 0, t.w - 1);
    case 2: return std::max(t.minu, std::min(x, t.maxu));  // MINU above MAXU: MINU wins
    default: return ((x & t.minu) | t.maxu) & 1023;
  }
}

inline int TextureState::WrapV(int lv, int y) const {
  const TexLevel& t = level[lv];
  switch (wmt) {
    case 0: return y & (t.h - 1);
    case 1: return std::clamp(y, 0, t.h - 1);
    case 2: return std::max(t.minv, std::min(y, t.maxv));
    default: return ((y & t.minv) | t.maxv) & 1023;
  }
}

// Blends two RGBA8 colours channel by channel, w in 0..256 (256ths of b).
inline uint32_t Lerp4(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int ca = (a >> sh) & 255, cb = (b >> sh) & 255;
    out |= static_cast<uint32_t>(ca + (((cb - ca) * w) >> 8)) << sh;
  }
  return out;
}

// TextureState::Sample with the texel reads of `fetch(level, x, y)` (x and y
// already wrapped): the span loops pass readers specialised on the format
// that give the same texels as Fetch.
template <typename FetchFn>
inline uint32_t SampleWith(const TextureState& ts, float u, float v, float lod, FetchFn&& fetch) {
  u = BoundTexel(u);
  v = BoundTexel(v);
  auto one = [&](int lv, bool linear) -> uint32_t {
    float scale = 1.0f / static_cast<float>(1 << lv);
    float lu = u * scale, lvv = v * scale;
    if (!linear) return fetch(lv, ts.WrapU(lv, static_cast<int>(std::floor(lu))), ts.WrapV(lv, static_cast<int>(std::floor(lvv))));
    // Bilinear: texel centres sit at half-texel positions; weights in 1/256.
    lu -= 0.5f;
    lvv -= 0.5f;
    float fu = std::floor(lu), fv = std::floor(lvv);
    int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
    int wu = static_cast<int>((lu - fu) * 256.0f), wv = static_cast<int>((lvv - fv) * 256.0f);
    int xa = ts.WrapU(lv, x0), xb = ts.WrapU(lv, x0 + 1), ya = ts.WrapV(lv, y0), yb = ts.WrapV(lv, y0 + 1);
    uint32_t top = Lerp4(fetch(lv, xa, ya), fetch(lv, xb, ya), wu);
    uint32_t bottom = Lerp4(fetch(lv, xa, yb), fetch(lv, xb, yb), wu);
    return Lerp4(top, bottom, wv);
  };
  if (lod < 0.0f || ts.mxl == 0) return one(0, lod < 0.0f ? ts.mmag == 1 : (ts.mmin == 1 || ts.mmin == 4 || ts.mmin == 5));
  switch (ts.mmin) {
    case 0: return one(0, false);
    case 1: return one(0, true);
    case 2:
    case 4: {
      int lv = std::min(static_cast<int>(lod + 0.5f), ts.mxl);
      return one(lv, ts.mmin == 4);
    }
    default: {  // 3, 5: between two levels
      int lv = std::min(static_cast<int>(lod), ts.mxl);
      int next = std::min(lv + 1, ts.mxl);
      int w = static_cast<int>((lod - static_cast<float>(static_cast<int>(lod))) * 256.0f);
      if (lv == next) w = 0;
      return Lerp4(one(lv, ts.mmin == 5), one(next, ts.mmin == 5), w);
    }
  }
}

}  // namespace console::gs
