// Flat fills stored 32 bytes at a time (hosts with AVX2) give the same
// bits as the 16-byte stores and as the pixel-by-pixel loops.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

struct WideFillCase {
  const char* name;
  uint32_t fpsm, zpsm;
  bool zte, zmsk;
  uint32_t fbmsk;
};

// Depth kept in part (Z24's top byte) or whole, frames masked or not.
const WideFillCase kCases[] = {
    {"ct32-z24", PSMCT32, PSMZ24, true, false, 0},
    {"ct32-z32", PSMCT32, PSMZ32, true, false, 0},
    {"ct24-z32-fbmsk", PSMCT24, PSMZ32, true, false, 0x00FF0000},
    {"ct32-no-depth-fbmsk", PSMCT32, PSMZ32, false, false, 0x0F0F0F0F},
    {"ct32-zmsk", PSMCT32, PSMZ24, true, true, 0},
};

// Sprites over noise: the whole scissor, ragged edges, odd rows, a block
// exactly, one narrower than a column.
std::vector<uint8_t> DrawFills(const WideFillCase& c, const std::vector<uint8_t>& noise) {
  ResetGs(noise);
  Packet().Target(Frame(0, 4, c.fpsm, c.fbmsk), Zbuf(300, c.zpsm, c.zmsk), Scissor(1, 254, 0, 250), TestReg(c.zte, 1)).Send();
  struct Rect {
    int x0, y0, x1, y1;
  } rects[] = {{0, 0, 256, 256}, {3, 5, 77, 66}, {8, 8, 16, 16}, {40, 101, 200, 102}, {64, 33, 70, 90}, {9, 130, 250, 251}};
  uint32_t seed = 17;
  for (const Rect& r : rects) {
    seed = seed * 1664525u + 1013904223u;
    Packet()
        .Ad({{PRIM, uint64_t(kSprite)},
             {RGBAQ, seed | (FloatBits(1.0f) << 32)},
             {XYZ2, Xyz(r.x0, r.y0, 0)},
             {XYZ2, Xyz(r.x1, r.y1, seed ^ 0x5A5A5A5Au)}})
        .Send();
  }
  return LocalMemoryCopy();
}

TEST(GsFillWideTest, WideFillsMatchNarrowFillsAndThePixelLoop) {
  const std::vector<uint8_t> noise = Noise(99);
  for (const WideFillCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SetWideSpans(false);
    const std::vector<uint8_t> reference = ExpectEveryLoopMatches(noise, [&] { return DrawFills(c, noise); });
    SetWideSpans(true);
    const std::vector<uint8_t> wide = DrawFills(c, noise);
    EXPECT_EQ(FirstDifference(reference, wide), reference.size());
  }
  SetWideSpans(true);
}

}  // namespace
}  // namespace console::gs::test
