// The sample level's screen copy: a 512 x 448 32-bit buffer blended over the
// frame as 16 sprite strips 32 pixels wide (or strips of the second
// argument's width: narrow strips show the fixed cost of a span), bilinear with texel centres half
// a texel below the pixels' (every pixel averages two texel rows), depth
// ALWAYS with writes off (argument 0) or on (1), alpha from the texture
// (third argument 1) or, as the sample level has it, the sprite's alpha of
// 0x80 (0: the blend then leaves the filtered texels as they are). Drawn on
// one core: the figure is the spans' cost, not how the bands of rows share
// the host. The clear before it, too, and memcpy of the copy's bytes, whose
// bandwidth the summary sets the copy against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GsBenchUtil.h"
#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "BenchMain.h"

namespace {

using namespace console::gs;
using gsbench::BestSeconds;
using gsbench::Builder;
using gsbench::Uv;
using gsbench::Xyz;

constexpr int kW = 512, kH = 448;
constexpr uint64_t kFramePage = 0, kTexBlock = 120 * 32, kZPage = 240;

// The strip copy's packet over memory filled with noise (frame, source and
// depth), on one core.
std::vector<uint64_t> StripCopyPacket(bool zwrite, int width, bool tcc) {
  Reset();
  SetDrawInBands(false);
  uint8_t* mem = LocalMemory();
  uint32_t seed = 7;
  for (size_t i = 0; i < 256 * 8192; i += 4) {  // frame, source and depth: noise
    seed = seed * 1664525u + 1013904223u;
    std::memcpy(mem + i, &seed, 4);
  }
  Builder b;
  const int strips = kW / width;
  b.Tag(static_cast<uint32_t>(9 + strips * 6));
  b.Ad(FRAME_1, kFramePage | (uint64_t(kW / 64) << 16));
  b.Ad(ZBUF_1, kZPage | (1ull << 24) | (zwrite ? 0 : 1ull << 32));  // Z24
  b.Ad(SCISSOR_1, uint64_t(kW - 1) << 16 | (uint64_t(kH - 1) << 48));
  b.Ad(XYOFFSET_1, 0);
  b.Ad(TEST_1, (1ull << 16) | (1ull << 17));  // depth ALWAYS
  b.Ad(TEX0_1, kTexBlock | (uint64_t(kW / 64) << 14) | (9ull << 26) | (9ull << 30) | (uint64_t(tcc) << 34));
  b.Ad(TEX1_1, (1ull << 5) | (1ull << 6));
  b.Ad(CLAMP_1, 0 | (2ull << 2) | (0ull << 24) | (uint64_t(kH - 1) << 34));  // U REPEAT, V REGION_CLAMP 0..447
  b.Ad(ALPHA_1, 0 | (1 << 2) | (0 << 4) | (1 << 6));
  for (int s = 0; s < strips; ++s) {
    const int x = width * s;
    b.Ad(PRIM, 6 | (1 << 4) | (1 << 6) | (1 << 8));
    b.Ad(RGBAQ, 0x80808080u | (0x3F800000ull << 32));
    b.Ad(UV, Uv(x * 16 + 8, 0));
    b.Ad(XYZ2, Xyz(x, 0, 0));
    b.Ad(UV, Uv((x + width) * 16 + 8, kH * 16));
    b.Ad(XYZ2, Xyz(x + width, kH, 0));
  }
  return b.q;
}

void BM_StripScreenCopy(benchmark::State& state) {
  const int width = static_cast<int>(state.range(1));
  const std::vector<uint64_t> packet = StripCopyPacket(state.range(0) != 0, width, state.range(2) != 0);
  uint64_t pixels = 0;
  const uint64_t before = GetStats().pixels;
  for (auto _ : state) {
    GifTransfer(kPath3, packet.data(), packet.size() / 2);
    pixels += kW * kH;
  }
  SetDrawInBands(true);
  state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns/span"] = benchmark::Counter(static_cast<double>(pixels / width) * 1e-9,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Pixels the rasteriser visited per pass (the screen is 229376).
  state.counters["px/pass"] = static_cast<double>(GetStats().pixels - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StripScreenCopy)->Args({0, 32, 0})->Args({0, 8, 0})->Args({0, 32, 1})->Args({1, 32, 1})->Args({0, 8, 1});

// The sample level's clear: one untextured sprite over the 512 x 448 frame
// writing colour and depth (24-bit, argument 1, as the sample has it, whose
// top bytes stay; or 32-bit, 0), depth ALWAYS. On one core.
void BM_ScreenClear(benchmark::State& state) {
  const bool z24 = state.range(0) != 0;
  Reset();
  SetDrawInBands(false);
  uint8_t* mem = LocalMemory();
  uint32_t seed = 11;
  for (size_t i = 0; i < 256 * 8192; i += 4) {
    seed = seed * 1664525u + 1013904223u;
    std::memcpy(mem + i, &seed, 4);
  }
  Builder b;
  b.Tag(9);
  b.Ad(FRAME_1, kFramePage | (uint64_t(kW / 64) << 16));
  b.Ad(ZBUF_1, kZPage | (uint64_t(z24 ? 1 : 0) << 24));
  b.Ad(SCISSOR_1, uint64_t(kW - 1) << 16 | (uint64_t(kH - 1) << 48));
  b.Ad(XYOFFSET_1, 0);
  b.Ad(TEST_1, (1ull << 16) | (1ull << 17));  // depth ALWAYS
  b.Ad(PRIM, 6);
  b.Ad(RGBAQ, 0x005A6E8Cu | (0x3F800000ull << 32));
  b.Ad(XYZ2, Xyz(0, 0, 0));
  b.Ad(XYZ2, Xyz(kW, kH, 0));
  for (auto _ : state) GifTransfer(kPath3, b.q.data(), b.q.size() / 2);
  SetDrawInBands(true);
  state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kW * kH * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScreenClear)->Arg(1)->Arg(0);

// The host's copy of the same bytes (the 512 x 448 source onto a frame of
// the same size), the bandwidth the screen copy is judged against.
constexpr size_t kScreenBytes = size_t{kW} * kH * 4;

void BM_MemcpySameSize(benchmark::State& state) {
  std::vector<uint8_t> from(kScreenBytes, 1), to(kScreenBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kScreenBytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kW * kH * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemcpySameSize);

// The sample level's screen copy (32-pixel strips, depth writes off, the
// sprite's alpha) as a share of memcpy's bandwidth over the same bytes,
// timed in alternating runs (thread CPU time); the median of five.
void Summary() {
  const std::vector<uint64_t> packet = StripCopyPacket(false, 32, false);
  std::vector<uint8_t> from(kScreenBytes, 1), to(kScreenBytes);
  std::vector<double> shares;
  for (int i = 0; i < 5; ++i) {
    const double copy = BestSeconds([&] { GifTransfer(kPath3, packet.data(), packet.size() / 2); });
    const double host = BestSeconds([&] {
      std::memcpy(to.data(), from.data(), kScreenBytes);
      benchmark::DoNotOptimize(to.data());
    });
    shares.push_back(host / copy);
  }
  SetDrawInBands(true);
  std::sort(shares.begin(), shares.end());
  std::printf("screen copy: %.2f of memcpy's bandwidth over the same %zu bytes (GS on one core; mark at least 0.5)\n",
              shares[2], kScreenBytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (!RunBenchmarks(argc, argv)) return 1;
  Summary();
  return 0;
}
