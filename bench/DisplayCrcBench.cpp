// What --frame-crc costs a VBlank: the display read out of local memory into
// a picture, and the CRC-32 of the picture's bytes, on the frame the
// programs show (a 512 x 447 24-bit buffer, circuit 1 at fixed alpha 255,
// five clocks a pixel). The reference does the least the same result needs
// in this process: a plain memcpy of the picture's bytes, then zlib's
// crc32 over them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GsBenchUtil.h"
#include "console/gs/Gs.h"
#include "console/host/Crc32.h"
#include "BenchMain.h"

namespace {

using namespace console::gs;

// The render device's display set-up over local memory full of noise.
void ShowNoise() {
  Reset();
  uint8_t* mem = LocalMemory();
  uint32_t seed = 7;
  for (size_t i = 0; i < kLocalBytes; i += 4) {
    seed = seed * 1664525u + 1013904223u;
    std::memcpy(mem + i, &seed, 4);
  }
  WritePriv(Priv::PMODE, 0xFFA1);
  WritePriv(Priv::SMODE2, 1);
  WritePriv(Priv::DISPFB1, 0x9000);                // page 0, 512 wide, PSMCT24
  WritePriv(Priv::DISPLAY1, 0x1BE9FF0203227Cull);  // 636, 50; MAGH 5; 2560 x 447
  WritePriv(Priv::BGCOLOR, 0);
}

void BM_Capture(benchmark::State& state) {
  ShowNoise();
  size_t bytes = 0;
  for (auto _ : state) {
    Image img = CaptureDisplay();
    benchmark::DoNotOptimize(img.pixels.data());
    bytes = img.pixels.size() * 4;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Crc(benchmark::State& state) {
  ShowNoise();
  const Image img = CaptureDisplay();
  for (auto _ : state) benchmark::DoNotOptimize(console::host::ImageCrc32(img));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.pixels.size() * 4));
}

void BM_CaptureAndCrc(benchmark::State& state) {
  ShowNoise();
  size_t bytes = 0;
  for (auto _ : state) {
    Image img = CaptureDisplay();
    benchmark::DoNotOptimize(console::host::ImageCrc32(img));
    bytes = img.pixels.size() * 4;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The reference: the same bytes copied out and summed by zlib.
void BM_ReferenceMemcpyAndZlibCrc(benchmark::State& state) {
  ShowNoise();
  const Image img = CaptureDisplay();
  const size_t bytes = img.pixels.size() * 4;
  std::vector<uint8_t> copy(bytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), img.pixels.data(), bytes);
    benchmark::DoNotOptimize(crc32(0, copy.data(), static_cast<uInt>(bytes)));
  }
  // The two sums agree, or the comparison means nothing.
  if (crc32(0, copy.data(), static_cast<uInt>(bytes)) != console::host::ImageCrc32(img))
    state.SkipWithError("zlib's CRC differs from the frame CRC");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureAndCrc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceMemcpyAndZlibCrc)->Unit(benchmark::kMicrosecond);

// The read-out and CRC of a frame over the reference's time for the same
// bytes, timed in alternating runs (thread CPU time); the median of five.
void Summary() {
  ShowNoise();
  const Image shown = CaptureDisplay();
  const size_t bytes = shown.pixels.size() * 4;
  std::vector<uint8_t> copy(bytes);
  std::vector<double> ours, ratios;
  for (int i = 0; i < 5; ++i) {
    const double frame = gsbench::BestSeconds([&] {
      Image img = CaptureDisplay();
      benchmark::DoNotOptimize(console::host::ImageCrc32(img));
    });
    const double reference = gsbench::BestSeconds([&] {
      std::memcpy(copy.data(), shown.pixels.data(), bytes);
      benchmark::DoNotOptimize(crc32(0, copy.data(), static_cast<uInt>(bytes)));
    });
    ours.push_back(frame);
    ratios.push_back(frame / reference);
  }
  std::sort(ours.begin(), ours.end());
  std::sort(ratios.begin(), ratios.end());
  std::printf("frame CRC: a frame's read-out and CRC-32 %.0f us, %.2f x memcpy and zlib's crc32 of its %zu bytes\n",
              ours[2] * 1e6, ratios[2], bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (!RunBenchmarks(argc, argv)) return 1;
  Summary();
  return 0;
}
