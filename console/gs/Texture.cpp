#include "console/gs/Texture.h"

#include <algorithm>
#include <cmath>

#include "console/gs/Gs.h"
#include "console/gs/internal/State.h"

namespace console::gs {

void Surface::Set(uint32_t psm_, uint32_t bp_, uint32_t bw_) {
  psm = psm_;
  bp = bp_;
  bw = bw_;
  l = &LayoutOf(psm);
  perBlock = 2048u / l->bits;
  perPage = 65536u / l->bits;
  pagesPerRow = PagesPerRow(*l, bw);
  mask = (4u << 20) * 8u / l->bits - 1;
}

namespace {

bool IsIndexed(uint32_t psm) {
  return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

// Index of CLUT entry i inside the 16-bit halves of the CLUT buffer.
uint32_t ClutSlot(bool ct32, uint32_t csa, uint32_t i) {
  return ct32 ? (((csa & 15) * 16 + i) & 255) : ((csa * 16 + i) & 511);
}

}  // namespace

void LoadClutLocked(uint64_t tex0) {
  GsState& g = G();
  uint32_t psm = static_cast<uint32_t>(Bits(tex0, 20, 6));
  uint32_t cbp = static_cast<uint32_t>(Bits(tex0, 37, 14));
  uint32_t cpsm = static_cast<uint32_t>(Bits(tex0, 51, 4));
  bool csm2 = Bits(tex0, 55, 1);
  uint32_t csa = static_cast<uint32_t>(Bits(tex0, 56, 5));
  bool ct32 = cpsm == PSMCT32 || cpsm == PSMCT24;
  uint32_t clutPsm = ct32 ? PSMCT32 : (cpsm == PSMCT16S ? PSMCT16S : PSMCT16);
  uint32_t entries = (psm == PSMT8 || psm == PSMT8H) ? 256 : 16;
  uint64_t texclut = g.regs[TEXCLUT];
  for (uint32_t i = 0; i < entries; ++i) {
    int x, y;
    uint32_t bw;
    if (csm2) {  // a row of the buffer TEXCLUT names
      bw = static_cast<uint32_t>(Bits(texclut, 0, 6));
      x = static_cast<int>(Bits(texclut, 6, 6) * 16 + i);
      y = static_cast<int>(Bits(texclut, 12, 10));
    } else if (entries == 256) {  // 16 x 16, with index bits 3 and 4 swapped
      uint32_t j = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1);
      bw = 1;
      x = static_cast<int>(j & 15);
      y = static_cast<int>(j >> 4);
    } else {  // 8 x 2
      bw = 1;
      x = static_cast<int>(i & 7);
      y = static_cast<int>(i >> 3);
    }
    uint32_t v = ReadPixelLocked(cbp, bw, clutPsm, x & 2047, y & 2047);
    uint32_t slot = ClutSlot(ct32, csa, i);
    g.clut[slot] = static_cast<uint16_t>(v);
    if (ct32) g.clut[slot + 256] = static_cast<uint16_t>(v >> 16);
  }
}

void BuildTextureState(TextureState& ts, uint64_t tex0, uint64_t tex1, uint64_t clamp, uint64_t mip1, uint64_t mip2,
                       uint64_t texa, const uint16_t* clut) {
  ts.psm = static_cast<uint32_t>(Bits(tex0, 20, 6));
  ts.tcc = Bits(tex0, 34, 1);
  ts.tfx = static_cast<int>(Bits(tex0, 35, 2));
  ts.ta0 = static_cast<uint8_t>(Bits(texa, 0, 8));
  ts.aem = Bits(texa, 15, 1);
  ts.ta1 = static_cast<uint8_t>(Bits(texa, 32, 8));
  ts.wms = static_cast<int>(Bits(clamp, 0, 2));
  ts.wmt = static_cast<int>(Bits(clamp, 2, 2));
  ts.lcm = Bits(tex1, 0, 1);
  ts.mxl = std::min<int>(static_cast<int>(Bits(tex1, 2, 3)), 6);
  ts.mmag = static_cast<int>(Bits(tex1, 5, 1));
  ts.mmin = static_cast<int>(Bits(tex1, 6, 3));
  if (ts.mmin > 5) ts.mmin = 0;
  bool mtba = Bits(tex1, 9, 1);
  ts.l = static_cast<int>(Bits(tex1, 19, 2));
  int32_t k = static_cast<int32_t>(Bits(tex1, 32, 12));
  if (k & 0x800) k -= 0x1000;  // signed, 4 fractional bits
  ts.k = static_cast<float>(k) / 16.0f;

  int tw = 1 << std::min<int>(static_cast<int>(Bits(tex0, 26, 4)), 10);
  int th = 1 << std::min<int>(static_cast<int>(Bits(tex0, 30, 4)), 10);
  uint32_t bps[7], bws[7];
  bps[0] = static_cast<uint32_t>(Bits(tex0, 0, 14));
  bws[0] = static_cast<uint32_t>(Bits(tex0, 14, 6));
  if (mtba && ts.mxl > 0) {
    // Levels follow each other from the base, each a quarter of the last.
    for (int n = 1; n <= 3; ++n) {
      int w = std::max(tw >> (n - 1), 1), h = std::max(th >> (n - 1), 1);
      uint32_t bytes = static_cast<uint32_t>(w * h * PsmBits(ts.psm) / 8);
      bps[n] = bps[n - 1] + std::max<uint32_t>(bytes / 256, 1);
      bws[n] = std::max<uint32_t>(bws[n - 1] / 2, 1);
    }
  } else {
    for (int n = 1; n <= 3; ++n) {
      bps[n] = static_cast<uint32_t>(Bits(mip1, 20 * (n - 1), 14));
      bws[n] = static_cast<uint32_t>(Bits(mip1, 20 * (n - 1) + 14, 6));
    }
  }
  for (int n = 4; n <= 6; ++n) {
    bps[n] = static_cast<uint32_t>(Bits(mip2, 20 * (n - 4), 14));
    bws[n] = static_cast<uint32_t>(Bits(mip2, 20 * (n - 4) + 14, 6));
  }
  int minu = static_cast<int>(Bits(clamp, 4, 10)), maxu = static_cast<int>(Bits(clamp, 14, 10));
  int minv = static_cast<int>(Bits(clamp, 24, 10)), maxv = static_cast<int>(Bits(clamp, 34, 10));
  for (int n = 0; n <= 6; ++n) {
    TexLevel& lv = ts.level[n];
    lv.surf.Set(ts.psm, bps[n], bws[n]);
    lv.w = std::max(tw >> n, 1);
    lv.h = std::max(th >> n, 1);
    if (ts.wms == 3) {  // REGION_REPEAT: MINU is the mask, MAXU the fixed bits
      lv.minu = minu, lv.maxu = maxu;
    } else {
      lv.minu = minu >> n, lv.maxu = maxu >> n;
    }
    if (ts.wmt == 3) {
      lv.minv = minv, lv.maxv = maxv;
    } else {
      lv.minv = minv >> n, lv.maxv = maxv >> n;
    }
  }

  ts.indexed = IsIndexed(ts.psm);
  if (ts.indexed) {
    uint32_t cpsm = static_cast<uint32_t>(Bits(tex0, 51, 4));
    uint32_t csa = static_cast<uint32_t>(Bits(tex0, 56, 5));
    bool ct32 = cpsm == PSMCT32 || cpsm == PSMCT24;
    uint32_t n = (ts.psm == PSMT8 || ts.psm == PSMT8H) ? 256 : 16;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t slot = ClutSlot(ct32, csa, i);
      ts.palette[i] = ct32 ? (clut[slot] | (static_cast<uint32_t>(clut[slot + 256]) << 16))
                           : Expand16(clut[slot], ts.ta0, ts.ta1, ts.aem);
    }
  }
}

uint32_t TextureState::Fetch(int lv, int x, int y) const {
  const Surface& s = level[lv].surf;
  uint32_t e = s.Element(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  uint32_t v = ReadElement(*s.l, psm, e);
  switch (psm) {
    case PSMCT32: case PSMZ32: return v;
    case PSMCT24: case PSMZ24: return v | (static_cast<uint32_t>((aem && v == 0) ? 0 : ta0) << 24);
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return Expand16(v, ta0, ta1, aem);
    default: return palette[v & 255];  // indexed
  }
}

uint32_t TextureState::Sample(float u, float v, float lod) const {
  return SampleWith(*this, u, v, lod, [this](int lv, int x, int y) { return Fetch(lv, x, y); });
}

}  // namespace console::gs
