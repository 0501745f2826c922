// Time per pixel of the GS rasteriser in the two states a game frame spends
// most of its drawing in: a full-screen clear (an untextured sprite, depth
// ALWAYS with writes, no blending, into a 32-bit frame and 24-bit depth) and
// world triangles (a 32-bit texture sampled with S/T/Q, depth GEQUAL,
// Gouraud colours, spans of about 40 pixels), the latter with a blending
// form that leaves the fragment as it is (A = B, D = Cs) and with the usual
// transparency. All on one core: the GS's helper threads stay off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "GsBenchUtil.h"
#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

namespace {

using namespace console::gs;
using namespace gsbench;

constexpr int kW = 512, kH = 448;
constexpr uint32_t kZbp = 150;  // depth buffer page

// Frame 512 wide at page 0 (32-bit), Z24 at page 150, a 256 x 256 CT32
// texture at block 0x2800; `test` and `alpha` as given.
void Setup(uint64_t test, uint64_t alpha) {
  std::vector<uint64_t> texels(256 * 256 / 2);
  for (uint64_t i = 0; i < texels.size(); ++i) texels[i] = 0x8040201080402010ull ^ (i * 0x0001000300050007ull);
  SetupTextured(0 | (uint64_t(kW / 64) << 16), kZbp | (uint64_t(PSMZ24 & 15) << 24), kW, kH, test, alpha, texels);
}

// Cold (range(0) = 1): each pass starts with the buffers and texture out of
// the core's own caches, as in a game frame, where the rest of the frame's
// work passes through them between draws; a walk over 4 MiB of other memory,
// untimed, sends them out.
void Run(benchmark::State& state, const std::vector<uint64_t>& packet) {
  static std::vector<uint64_t> other(4u << 17);
  const bool cold = state.range(0) != 0;
  const uint64_t before = GetStats().pixels;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (size_t i = 0; i < other.size(); i += 8) other[i] += i;
      benchmark::DoNotOptimize(other.data());
      state.ResumeTiming();
    }
    GifTransfer(kPath3, packet.data(), packet.size() / 2);
  }
  const double pixels = static_cast<double>(GetStats().pixels - before);
  // Seconds per pixel drawn, shown as ns.
  state.counters["px"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["px/pass"] = pixels / static_cast<double>(state.iterations());
}

// The clear: one untextured sprite over the whole screen; `wide` 0 keeps
// the fill to its SSE2 stores.
void BM_ClearSprite(benchmark::State& state) {
  Setup((1ull << 16) | (1ull << 17), 0);
  Builder b;
  b.Tag(4);
  b.Ad(PRIM, 6);
  b.Ad(RGBAQ, 0x40302010u | (0x3F800000ull << 32));
  b.Ad(XYZ2, Xyz(0, 0, 0x123456));
  b.Ad(XYZ2, Xyz(kW, kH, 0x123456));
  SetWideSpans(state.range(1) != 0);
  Run(state, b.q);
  SetWideSpans(true);
}
BENCHMARK(BM_ClearSprite)->ArgNames({"cold", "wide"})->ArgsProduct({{0, 1}, {0, 1}});

// World triangles: 40 x 40 pixel cells split in two, S/T/Q with Q changing
// across each, colours changing from vertex to vertex, depth rising cell by
// cell (every pixel passes GEQUAL against what the last pass left); blending
// on, its form set by ALPHA.
// Cells `cw` pixels wide: 40 gives spans of about 20 pixels, 4 the spans of
// a few pixels that make up many of a game frame's (the slivers at the edges
// of its triangles).
std::vector<uint64_t> WorldPacket(int cw = 40) {
  Builder b;
  const int cells = (kW / cw) * (kH / 40);
  b.Tag(static_cast<uint32_t>(1 + cells * 18));
  b.Ad(PRIM, 3 | (1 << 3) | (1 << 4) | (1 << 6));
  uint32_t z = 1000;
  for (int cy = 0; cy + 40 <= kH; cy += 40)
    for (int cx = 0; cx + cw <= kW; cx += cw, z += 50) {
      auto vertex = [&](int x, int y) {
        const float q = 1.0f + static_cast<float>((x + 2 * y) % 97) / 97.0f;
        const float s = static_cast<float>(x % 256) / 256.0f * q, t = static_cast<float>(y % 256) / 256.0f * q;
        const uint32_t rgba = 0x80000000u | uint32_t(0x60 + x % 64) | (uint32_t(0x70 + y % 48) << 8) | (0x50u << 16);
        b.Ad(RGBAQ, rgba | (FloatBits(q) << 32));
        b.Ad(ST, FloatBits(s) | (FloatBits(t) << 32));
        b.Ad(XYZ2, Xyz(x, y, z));
      };
      vertex(cx, cy), vertex(cx + cw, cy), vertex(cx, cy + 40);
      vertex(cx + cw, cy), vertex(cx + cw, cy + 40), vertex(cx, cy + 40);
    }
  return b.q;
}

// Depth GEQUAL; blending on with A = B = Cs, D = Cs (leaves the fragment).
void BM_WorldTriangles(benchmark::State& state) {
  Setup((1ull << 16) | (2ull << 17), 0);
  Run(state, WorldPacket());
}
BENCHMARK(BM_WorldTriangles)->ArgName("cold")->Arg(0)->Arg(1);

// The same in cells 4 pixels wide: spans of 0 to 4 pixels.
void BM_WorldSlivers(benchmark::State& state) {
  Setup((1ull << 16) | (2ull << 17), 0);
  Run(state, WorldPacket(4));
}
BENCHMARK(BM_WorldSlivers)->ArgName("cold")->Arg(0);

// The same with (Cs - Cd) * As + Cd.
void BM_WorldTrianglesBlended(benchmark::State& state) {
  Setup((1ull << 16) | (2ull << 17), 0 | (1 << 2) | (0 << 4) | (1 << 6));
  Run(state, WorldPacket());
}
BENCHMARK(BM_WorldTrianglesBlended)->ArgName("cold")->Arg(0)->Arg(1);

// A sprite over the screen from a mipmapped 8-bit indexed 64 x 64 texture
// whose level of detail picks level 0, nearest (the loop for mip levels
// draws it), a quarter texel a pixel, depth ALWAYS with writes, blended with
// (Cs - Cd) * As + Cd.
void BM_MipSprite(benchmark::State& state) {
  Setup((1ull << 16) | (1ull << 17), 0 | (1 << 2) | (0 << 4) | (1 << 6));
  Builder b;
  b.Tag(9);
  b.Ad(TEX0_1, 0x2800 | (1ull << 14) | (0x13ull << 20) | (6ull << 26) | (6ull << 30) | (1ull << 34) | (0x2F00ull << 37));
  b.Ad(MIPTBP1_1, 0x2C00 | (1ull << 14));
  b.Ad(TEX1_1, (1ull << 2) | (2ull << 6));
  b.Ad(PRIM, 6 | (1 << 4) | (1 << 6) | (1 << 8));
  b.Ad(RGBAQ, 0x80808080u | (0x3F800000ull << 32));
  b.Ad(UV, 0);
  b.Ad(XYZ2, Xyz(0, 0, 0x1234));
  b.Ad(UV, Uv(kW * 4, kH * 4));
  b.Ad(XYZ2, Xyz(kW, kH, 0x1234));
  Run(state, b.q);
}
BENCHMARK(BM_MipSprite)->ArgName("cold")->Arg(0);

}  // namespace

int main(int argc, char** argv) { return gsbench::RunOnOneCore(argc, argv); }
