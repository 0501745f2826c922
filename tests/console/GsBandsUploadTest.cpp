// Image uploads while primitives are still being drawn in bands: an upload
// that lies apart from them goes on beside them, one over what they read or
// write waits for them, and memory ends up exactly as drawing alone leaves
// it either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

constexpr uint32_t kTexture = 0x3800;  // 128 x 128, 32-bit, 2 units wide

uint64_t BltTo(uint32_t bp, uint32_t bw, uint32_t psm) {
  return (uint64_t(bp) << 32) | (uint64_t(bw) << 48) | (uint64_t(psm) << 56);
}

// A textured, depth-tested, blended triangle over much of the frame; a
// `large` one has a corner at each of three corners of the frame, in front.
void Triangle(uint32_t& seed, bool large = false) {
  static constexpr uint32_t kCorners[3][2] = {{0, 0}, {4000, 0}, {0, 3500}};
  Packet p;
  p.Ad({{PRIM, uint64_t(kTri | kIip | kTme | kAbe)}});
  for (int v = 0; v < 3; ++v) {
    seed = seed * 1664525u + 1013904223u;
    const float q = 0.5f + static_cast<float>(seed % 97) / 60.0f;
    const uint32_t x = large ? kCorners[v][0] : seed % 4000, y = large ? kCorners[v][1] : (seed >> 12) % 3500;
    p.Ad({{RGBAQ, (seed & 0xFFFFFFFFull) | (FloatBits(q) << 32)},
          {ST, FloatBits((0.1f + 0.35f * static_cast<float>(v)) * q) |
                   (FloatBits((0.1f + 0.3f * static_cast<float>((v + 1) % 3)) * q) << 32)},
          {XYZ2, uint64_t(x) | (uint64_t(y) << 16) | (uint64_t(large ? 0xFFFFFFu : seed >> 4) << 32)}});
  }
  p.Send();
}

// An upload of w x h pixels fed one HWREG word at a time, with a large
// triangle (which reads the texture, and goes to the helpers) kicked halfway
// through the data.
void UploadAroundTriangle(uint32_t& seed, int x, int y, int w, int h) {
  Packet()
      .Ad({{BITBLTBUF, BltTo(kTexture, 2, PSMCT32)},
           {TRXPOS, (uint64_t(x) << 32) | (uint64_t(y) << 48)},
           {TRXREG, uint64_t(w) | (uint64_t(h) << 32)},
           {TRXDIR, 0}})
      .Send();
  const int words = w * h / 2;
  for (int i = 0; i < words; ++i) {
    if (i == words / 2) Triangle(seed, true);
    seed = seed * 1664525u + 1013904223u;
    Packet().Ad({{HWREG, seed | (uint64_t(~seed) << 32)}}).Send();
  }
}

// Large triangles textured from kTexture, with uploads in between: far from
// every buffer, over the texture, into the frame being drawn, over the
// texture in another format, past the edge of the coordinates (which wrap),
// and one the triangles interrupt.
std::vector<uint8_t> DrawWithUploads() {
  ResetGs();
  uint32_t seed = FillNoise(LocalMemory(), 7);
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(256, PSMZ24, false), Scissor(0, 255, 0, 223), TestReg(true, 2))
      .Ad({{TEX0_1, Tex0(kTexture, 2, PSMCT32, 7, 7, true, 0)}, {TEX1_1, 0}, {ALPHA_1, Alpha(0, 1, 0, 1, 0)}})
      .Send();
  for (int tri = 0; tri < 48; ++tri) {
    switch (tri) {
      case 8: Upload(0x3000, 1, PSMCT32, 0, 0, 64, 32, std::vector<uint32_t>(64 * 32, 0x11223344u)); break;
      case 16: Upload(kTexture, 2, PSMCT32, 8, 40, 64, 48, std::vector<uint32_t>(64 * 48, 0x80402010u + seed)); break;
      case 24: Upload(0, 4, PSMCT32, 100, 60, 40, 30, std::vector<uint32_t>(40 * 30, 0xFF00FF00u)); break;
      case 32: Upload(kTexture, 2, PSMT8, 0, 0, 64, 16, std::vector<uint32_t>(64 * 16, seed & 0xFF)); break;
      case 36: Upload(0x3400, 1, PSMCT32, 2040, 0, 16, 8, std::vector<uint32_t>(16 * 8, 0x01020304u)); break;
      case 40: UploadAroundTriangle(seed, 48, 44, 16, 16); break;
      default: break;
    }
    Triangle(seed);
  }
  return LocalMemoryCopy();
}

TEST(GsBandsUploadTest, UploadsBesidePrimitivesInFlightMatchDrawingAlone) {
  SetBandsPausable(false);  // the helpers draw even on a busy host
  SetDrawInBands(false);
  const std::vector<uint8_t> alone = DrawWithUploads();
  SetDrawInBands(true);
  for (int run = 0; run < 4; ++run) {
    const std::vector<uint8_t> banded = DrawWithUploads();
    EXPECT_TRUE(banded == alone) << "run " << run << ": first difference at byte " << FirstDifference(banded, alone);
  }
  SetBandsPausable(true);
}

}  // namespace
}  // namespace console::gs::test
