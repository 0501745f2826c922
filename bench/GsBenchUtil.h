// What the GS benchmarks share: a builder of A+D packets, vertex fields, and
// the set-up of a frame, depth buffer and 256 x 256 32-bit texture.
#pragma once
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

namespace gsbench {

using namespace console::gs;

// A+D register writes under packed tags, as quadwords of two 64-bit halves.
struct Builder {
  std::vector<uint64_t> q;  // pairs of 64-bit halves
  void Ad(uint8_t reg, uint64_t v) { q.push_back(v), q.push_back(reg); }
  void Tag(uint32_t nloop) {
    GifTag t;
    t.nloop = nloop;
    t.eop = true;
    t.flg = GifFormat::Packed;
    t.nreg = 1;
    t.regs = kGifAd;
    uint64_t raw[2];
    EncodeGifTag(t, raw);
    q.push_back(raw[0]), q.push_back(raw[1]);
  }
  void Send() { GifTransfer(kPath3, q.data(), q.size() / 2); }
};

// Whole pixels, offset (0, 0).
inline uint64_t Xyz(int x, int y, uint32_t z) {
  return uint64_t(x * 16) | (uint64_t(y * 16) << 16) | (uint64_t(z) << 32);
}
// UV in 1/16 texel.
inline uint64_t Uv(int u16, int v16) { return uint64_t(u16) | (uint64_t(v16) << 16); }
// A float's bits, for ST and RGBAQ's Q.
inline uint64_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A reset GS drawing through context 1 into `frame` and `zbuf`, scissored to
// w x h, with `test` and `alpha`; the 256 x 256 32-bit texture at block
// 0x2800 (modulate, nearest) uploaded from `texels`, two to a word.
inline void SetupTextured(uint64_t frame, uint64_t zbuf, int w, int h, uint64_t test, uint64_t alpha,
                          const std::vector<uint64_t>& texels) {
  Reset();
  Builder b;
  b.Tag(11);
  b.Ad(FRAME_1, frame);
  b.Ad(ZBUF_1, zbuf);
  b.Ad(SCISSOR_1, uint64_t(w - 1) << 16 | (uint64_t(h - 1) << 48));
  b.Ad(XYOFFSET_1, 0);
  b.Ad(TEST_1, test);
  b.Ad(TEX0_1, 0x2800 | (4ull << 14) | (8ull << 26) | (8ull << 30) | (1ull << 34));
  b.Ad(TEX1_1, 0);
  b.Ad(ALPHA_1, alpha);
  b.Ad(BITBLTBUF, (0x2800ull << 32) | (4ull << 48));
  b.Ad(TRXREG, 256 | (256ull << 32));
  b.Ad(TRXDIR, 0);
  b.Send();
  std::vector<uint64_t> img(2);
  GifTag t;
  t.nloop = static_cast<uint32_t>(texels.size() / 2);
  t.eop = true;
  t.flg = GifFormat::Image;
  EncodeGifTag(t, img.data());
  img.insert(img.end(), texels.begin(), texels.end());
  GifTransfer(kPath3, img.data(), img.size() / 2);
}

// A GS benchmark program's main: the benchmarks given on the command line,
// the GS drawing on one core (its helper threads off).
inline int RunOnOneCore(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SetDrawInBands(false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Seconds per pass of `pass` in this thread's CPU time (the host is shared,
// and the GS draws on this thread alone), the best of three runs of 20.
template <typename Fn>
double BestSeconds(Fn&& pass) {
  const auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const double t0 = now();
    for (int i = 0; i < 20; ++i) pass();
    best = std::min(best, (now() - t0) / 20);
  }
  return best;
}

}  // namespace gsbench
