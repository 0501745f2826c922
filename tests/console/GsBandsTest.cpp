// Primitives drawn in bands of rows on several threads at once (the drawing
// thread and helpers, several primitives in flight, still drawing after the
// GS calls return) leave local memory exactly as drawing them alone does,
// with an image upload over the texture in between.
#include <gtest/gtest.h>

#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "GsTestUtil.h"

namespace console::gs::test {
namespace {

// A frame's worth of work: a clear, big depth-tested blended triangles with
// a perspective texture, and a bilinear blended copy of the frame into a
// second buffer in 32-pixel strips, as the game's screen effects draw it.
// `scissorX1` past the buffers' width makes rows share memory. Every fourth
// triangle is small; halfway through, new texels are uploaded; two indexed
// triangles load their CLUT, one from the frame being drawn.
std::vector<uint8_t> DrawScene(int scissorX1) {
  ResetGs();
  uint32_t seed = FillNoise(LocalMemory(), 99);
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(256, PSMZ24, false), Scissor(0, scissorX1, 0, 223), TestReg(true, 1))
      .Ad({{PRIM, kSprite},
           {RGBAQ, Rgbaq(10, 20, 30, 40)},
           {XYZ2, Xyz(0, 0, 0x100)},
           {XYZ2, Xyz(256, 224, 0x100)}})
      .Send();
  // Triangles over most of the frame, textured from noise far from the buffers.
  Packet()
      .Ad({{TEST_1, TestReg(true, 2)},
           {TEX0_1, Tex0(0x3800, 2, PSMCT32, 7, 7, true, 0)},
           {TEX1_1, 0},
           {ALPHA_1, Alpha(0, 1, 0, 1, 0)}})
      .Send();
  for (int tri = 0; tri < 60; ++tri) {
    if (tri == 30) Upload(0x3800, 2, PSMCT32, 16, 64, 64, 48, std::vector<uint32_t>(64 * 48, 0x80402010u + seed));
    Packet p;
    p.Ad({{PRIM, uint64_t(kTri | kIip | kTme | kAbe)}});
    const int reach = tri % 4 == 3 ? 300 : 4000;  // 12.4 units
    for (int v = 0; v < 3; ++v) {
      seed = seed * 1664525u + 1013904223u;
      const int x = static_cast<int>(seed % reach) + (reach < 4000 ? 1600 : 0);
      const int y = static_cast<int>((seed >> 12) % (reach < 4000 ? reach : 3500)) + (reach < 4000 ? 1200 : 0);
      const float q = 0.5f + static_cast<float>(seed % 97) / 60.0f;
      p.Ad({{RGBAQ, (seed & 0xFFFFFFFFull) | (FloatBits(q) << 32)},
            {ST, FloatBits(0.3f * q * static_cast<float>(v)) | (FloatBits(0.7f * q) << 32)},
            {XYZ2, uint64_t(x) | (uint64_t(y) << 16) | (uint64_t(seed >> 4) << 32)}});
    }
    p.Send();
  }
  // While those may still be drawing: a new state whose only primitive has
  // no area (it draws nothing), then, rebuilt in place, one that draws over
  // the texture the triangles read (its rows from 64, whose row 89, the one
  // they read, is in an early part of the new frame). It must wait for them.
  Packet last;
  last.Ad({{PRIM, uint64_t(kTri | kTme)}, {RGBAQ, Rgbaq(128, 128, 128, 128)}});
  for (int v = 0; v < 3; ++v)
    last.Ad({{ST, FloatBits(0.3f * static_cast<float>(v)) | (FloatBits(0.7f) << 32)},
             {XYZ2, Xyz(v == 1 ? 255 : 0, v == 2 ? 223 : 0, 0xFFFFFF)}});
  last.Send();
  Packet()
      .Ad({{FRAME_1, Frame(0x2800 / 32, 4, PSMCT32)},
           {PRIM, kTri},
           {XYZ2, Xyz(10, 10, 0x100)},
           {XYZ2, Xyz(10, 10, 0x100)},
           {XYZ2, Xyz(10, 10, 0x100)}})
      .Send();
  Packet()
      .Ad({{FRAME_1, Frame((0x3800 + 2 * 2 * 32) / 32, 2, PSMCT32)},
           {TEST_1, TestReg(false, 1)},
           {PRIM, kSprite},
           {RGBAQ, Rgbaq(200, 100, 50, 25)},
           {XYZ2, Xyz(0, 0, 0x100)},
           {XYZ2, Xyz(128, 64, 0x100)}})
      .Send();
  Packet().Ad({{FRAME_1, Frame(0, 4, PSMCT32)}, {TEST_1, TestReg(true, 2)}}).Send();
  // Indexed triangles whose CLUT is loaded from the frame the triangles
  // above draw (block 40), then from a block far from every buffer drawn.
  for (uint32_t cbp : {40u, 0x3000u}) {
    Packet p;
    p.Ad({{TEX0_1, Tex0(0x3800, 2, PSMT8, 7, 7, true, 0, cbp, PSMCT32, 0, 1)}, {PRIM, uint64_t(kTri | kTme)}});
    for (int v = 0; v < 3; ++v) {
      seed = seed * 1664525u + 1013904223u;
      p.Ad({{ST, FloatBits(0.3f * static_cast<float>(v)) | (FloatBits(0.6f) << 32)},
            {XYZ2, uint64_t(seed % 4000) | (uint64_t((seed >> 12) % 3500) << 16) | (uint64_t(0xFFFFFF) << 32)}});
    }
    p.Send();
  }
  // The copy: the frame read as a texture, drawn half a texel off into the
  // buffer at block 0x1000, strip by strip.
  Packet()
      .Ad({{FRAME_1, Frame(0x1000 / 32, 4, PSMCT32)},
           {TEST_1, TestReg(true, 1)},
           {ZBUF_1, Zbuf(256, PSMZ24, true)},
           {TEX0_1, Tex0(0, 4, PSMCT32, 8, 8, true, 0)},
           {TEX1_1, (1ull << 5) | (1ull << 6)},
           {CLAMP_1, 1 | (1 << 2)}})
      .Send();
  for (int strip = 0; strip < 8; ++strip) {
    const int x0 = strip * 32, x1 = x0 + 32;
    Packet()
        .Ad({{PRIM, uint64_t(kSprite | kTme | kAbe | kFst)},
             {RGBAQ, Rgbaq(128, 128, 128, 64)},
             {UV, Uv(x0 * 16, 0)},
             {XYZ2, Xyz(x0, 0, 0)},
             {UV, Uv(x1 * 16, 224 * 16)},
             {XYZ2, Xyz(x1, 224, 0)}})
        .Send();
  }
  return LocalMemoryCopy();
}

TEST(GsBandsTest, PrimitivesDrawnInBandsMatchDrawingAlone) {
  SetBandsPausable(false);  // the helpers draw even on a busy host
  for (int scissorX1 : {255, 400}) {  // within the buffers' width, and past it
    SCOPED_TRACE(scissorX1);
    SetDrawInBands(false);
    const std::vector<uint8_t> alone = DrawScene(scissorX1);
    SetDrawInBands(true);
    for (int run = 0; run < 3; ++run) EXPECT_TRUE(DrawScene(scissorX1) == alone) << "run " << run;
    // As a DMA transfer sends it: the helpers wait for work awake and take
    // parts as soon as they are posted.
    BeginFeeding();
    for (int run = 0; run < 3; ++run) EXPECT_TRUE(DrawScene(scissorX1) == alone) << "fed, run " << run;
    EndFeeding();
  }
  SetBandsPausable(true);
}

// The helper threads' CPU time so far (user and system), in seconds, and
// how many there are.
double HelperCpuSeconds(int* helpers) {
  namespace fs = std::filesystem;
  double seconds = 0;
  *helpers = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(gs-band)") == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));  // from the state, field 3
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stoull(f);
      if (i == 15) stime = std::stoull(f);
    }
    seconds += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    ++*helpers;
  }
  return seconds;
}

// This thread's CPU time so far, in seconds.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Between primitives that come a while apart the helpers sleep rather than
// spin: over a run of large triangles half a millisecond apart, their CPU
// time beyond the drawing stays a small part of the time they were up (a
// helper that spun would take all of it; waking takes a few percent, more
// on a host whose system calls are slow). The drawing is what the same
// triangles cost drawn on one thread: a few milliseconds in an optimised
// build, most of the helpers' time in one with sanitizers.
TEST(GsBandsTest, IdleHelpersSleep) {
  SetBandsPausable(false);
  SetDrawInBands(true);
  ResetGs();
  Packet()
      .Target(Frame(0, 4, PSMCT32), Zbuf(256, PSMZ24, false), Scissor(0, 255, 0, 223), TestReg(true, 1))
      .Send();
  auto triangle = [](int k) {
    Packet()
        .Ad({{PRIM, kTri},
             {RGBAQ, Rgbaq(k & 255, 20, 30, 40)},
             {XYZ2, Xyz(0, 0, 0x100)},
             {XYZ2, Xyz(250, 0, 0x100)},
             {XYZ2, Xyz(0, 220, 0x100)}})
        .Send();
  };
  SetDrawInBands(false);
  const double draw0 = ThreadCpuSeconds();
  for (int k = 1; k <= 200; ++k) triangle(k);
  const double drawing = ThreadCpuSeconds() - draw0;
  SetDrawInBands(true);
  // Starts the helpers, inside a transfer: while one lasts they wait for
  // work awake, and once it has ended they must sleep again.
  BeginFeeding();
  triangle(0);
  EndFeeding();
  int helpers = 0;
  const double cpu0 = HelperCpuSeconds(&helpers);
  if (helpers == 0) GTEST_SKIP() << "one CPU: no helper threads";
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 1; k <= 200; ++k) {
    triangle(k);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = HelperCpuSeconds(&helpers) - cpu0;
  EXPECT_LT(cpu, 0.25 * wall * helpers + 2 * drawing) << helpers << " helpers, " << wall << " s, drawing " << drawing << " s";
  SetBandsPausable(true);
}

}  // namespace
}  // namespace console::gs::test
