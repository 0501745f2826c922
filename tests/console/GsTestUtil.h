// Helpers of the GS tests: a GIF packet builder, local memory filled with
// noise, the run that draws a scene through every span loop and compares,
// and a fixture that starts each test from a reset GS with cleared local
// memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

namespace console::gs::test {

struct Q {
  uint64_t lo = 0, hi = 0;
};

// Builds GIF packets quadword by quadword.
class Packet {
 public:
  Packet& Tag(uint32_t nloop, GifFormat flg, uint32_t nreg, uint64_t regs, bool eop = true, int prim = -1) {
    GifTag t;
    t.nloop = nloop;
    t.eop = eop;
    t.pre = prim >= 0;
    t.prim = static_cast<uint16_t>(prim >= 0 ? prim : 0);
    t.flg = flg;
    t.nreg = nreg & 15;
    t.regs = regs;
    Q q;
    EncodeGifTag(t, &q);
    q_.push_back(q);
    return *this;
  }
  Packet& Raw(uint64_t lo, uint64_t hi) {
    q_.push_back({lo, hi});
    return *this;
  }
  // A run of A+D writes, with their tag.
  Packet& Ad(std::initializer_list<std::pair<uint8_t, uint64_t>> writes, bool eop = true) {
    Tag(static_cast<uint32_t>(writes.size()), GifFormat::Packed, 1, kGifAd, eop);
    for (auto [reg, value] : writes) Raw(value, reg);
    return *this;
  }
  // Context 1's frame, depth buffer, scissor and TEST, with XYOFFSET_1 at 0
  // and PRMODECONT on: where every drawing test's register set-up starts.
  Packet& Target(uint64_t frame, uint64_t zbuf, uint64_t scissor, uint64_t test) {
    return Ad({{FRAME_1, frame},
               {ZBUF_1, zbuf},
               {SCISSOR_1, scissor},
               {XYOFFSET_1, 0},
               {PRMODECONT, 1},
               {TEST_1, test}},
              false);
  }
  // Image data: 64-bit words, padded to whole quadwords.
  Packet& Image(const std::vector<uint64_t>& words, bool eop = true) {
    uint32_t n = static_cast<uint32_t>((words.size() + 1) / 2);
    Tag(n, GifFormat::Image, 0, 0, eop);
    for (uint32_t i = 0; i < n; ++i) Raw(words[2 * i], 2 * i + 1 < words.size() ? words[2 * i + 1] : 0);
    return *this;
  }
  void Send(int path = kPath3) const { GifTransfer(path, q_.data(), q_.size()); }
  const std::vector<Q>& data() const { return q_; }

 private:
  std::vector<Q> q_;
};

inline uint64_t Xyz(int x, int y, uint32_t z) {  // whole pixels, offset (0, 0)
  return static_cast<uint64_t>(x * 16) | (static_cast<uint64_t>(y * 16) << 16) | (static_cast<uint64_t>(z) << 32);
}
inline uint64_t Rgbaq(int r, int g, int b, int a) {
  return static_cast<uint64_t>(r) | (static_cast<uint64_t>(g) << 8) | (static_cast<uint64_t>(b) << 16) |
         (static_cast<uint64_t>(a) << 24) | (0x3F800000ull << 32);
}
inline uint64_t Uv(int u16, int v16) { return static_cast<uint64_t>(u16) | (static_cast<uint64_t>(v16) << 16); }
inline uint64_t Frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t mask = 0) {
  return fbp | (uint64_t(fbw) << 16) | (uint64_t(psm) << 24) | (uint64_t(mask) << 32);
}
inline uint64_t Zbuf(uint32_t zbp, uint32_t psm, bool zmsk) {
  return zbp | (uint64_t(psm & 15) << 24) | (uint64_t(zmsk) << 32);
}
inline uint64_t Scissor(int x0, int x1, int y0, int y1) {
  return uint64_t(x0) | (uint64_t(x1) << 16) | (uint64_t(y0) << 32) | (uint64_t(y1) << 48);
}
inline uint64_t TestReg(bool zte, int ztst, bool ate = false, int atst = 1, int aref = 0, int afail = 0) {
  return uint64_t(ate) | (uint64_t(atst) << 1) | (uint64_t(aref) << 4) | (uint64_t(afail) << 12) |
         (uint64_t(zte) << 16) | (uint64_t(ztst) << 17);
}
inline uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, int tw, int th, bool tcc, int tfx, uint32_t cbp = 0,
                     uint32_t cpsm = 0, uint32_t csa = 0, int cld = 0) {
  return tbp | (uint64_t(tbw) << 14) | (uint64_t(psm) << 20) | (uint64_t(tw) << 26) | (uint64_t(th) << 30) |
         (uint64_t(tcc) << 34) | (uint64_t(tfx) << 35) | (uint64_t(cbp) << 37) | (uint64_t(cpsm) << 51) |
         (uint64_t(csa) << 56) | (uint64_t(cld) << 61);
}
inline uint64_t Alpha(int a, int b, int c, int d, int fix) {
  return uint64_t(a) | (uint64_t(b) << 2) | (uint64_t(c) << 4) | (uint64_t(d) << 6) | (uint64_t(fix) << 32);
}
// A float's bits, as ST, RGBAQ's Q and the other float fields take them.
inline uint64_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
// PRIM bits.
inline constexpr int kPoint = 0, kLine = 1, kLineStrip = 2, kTri = 3, kTriStrip = 4, kTriFan = 5, kSprite = 6;
inline constexpr int kIip = 1 << 3, kTme = 1 << 4, kFge = 1 << 5, kAbe = 1 << 6, kFst = 1 << 8, kCtxt2 = 1 << 9;

// Uploads a rectangle of pixels (raw values) through an IMAGE packet.
void Upload(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h, const std::vector<uint32_t>& pixels);
// Reads a rectangle back through a local-to-host transfer.
std::vector<uint32_t> Download(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h);

// Fills `mem` (local memory's size) with 32-bit words from a linear
// congruential generator started at `seed`; returns the generator's state,
// for tests that draw from the same sequence afterwards.
uint32_t FillNoise(uint8_t* mem, uint32_t seed);
// Local memory's worth of that noise.
std::vector<uint8_t> Noise(uint32_t seed);
// A reset GS with its GIF paths reset; with `memory`, that as local memory.
void ResetGs();
void ResetGs(const std::vector<uint8_t>& memory);
// Local memory as it is now.
std::vector<uint8_t> LocalMemoryCopy();
// The offset of the first byte where `a` and `b` differ; a.size() where none does.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// `draw` (which returns local memory afterwards) by the one-pixel reference
// loop (specialised and 4-pixel loops off), then by the specialised loops one pixel and 4 pixels at a time:
// something is drawn over `before`, and local memory ends up the same each
// time. Leaves both kinds of loop on; returns the reference image.
template <typename DrawFn>
std::vector<uint8_t> ExpectEveryLoopMatches(const std::vector<uint8_t>& before, DrawFn&& draw) {
  SetFullSpans(false);
  SetVectorSpans(false);  // else the 4-pixel loops would draw their own states' reference
  std::vector<uint8_t> reference = draw();
  SetFullSpans(true);
  EXPECT_NE(FirstDifference(before, reference), before.size()) << "nothing drawn";
  // The one-pixel loops, the 4-pixel loops, and the 8-pixel ones where the host has them.
  for (int lanes : {1, 4, 8}) {
    if (lanes == 8 && !HostHasWideSpans()) continue;
    SetVectorSpans(lanes > 1);
    SetWideSpans(lanes == 8);
    const std::vector<uint8_t> image = draw();
    const size_t at = FirstDifference(reference, image);
    EXPECT_EQ(at, reference.size()) << lanes << "-pixel loop differs at byte " << at;
  }
  SetVectorSpans(true);
  SetWideSpans(true);
  return reference;
}

class GsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGs();
    std::memset(LocalMemory(), 0, kLocalBytes);
  }
  // Context 1 drawing into a 32-bit frame at 0 (width 640), 32-bit depth at
  // page 300, scissor the whole frame, depth test off.
  void SetupFrame(uint32_t fpsm = PSMCT32, uint32_t zpsm = PSMZ32) {
    Packet()
        .Target(Frame(0, 10, fpsm), Zbuf(300, zpsm, false), Scissor(0, 639, 0, 447), TestReg(false, 1))
        .Ad({{COLCLAMP, 1}})
        .Send();
  }
  uint32_t Pixel(int x, int y, uint32_t psm = PSMCT32) { return ReadPixel(0, 10, psm, x, y); }
};

}  // namespace console::gs::test
