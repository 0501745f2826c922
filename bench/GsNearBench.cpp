// Time per pixel of the nearest-texel 4-pixel loops and of flat fills, in
// the states the sample frame spends them in: a full-screen pass of
// Gouraud triangles over a 16-bit texture, blended (Cs - Cd) * As + Cd,
// under an alpha test NEVER that writes the frame only, with its S/T fixed
// on one texel or stepping across a repeating texture (the full-screen
// clear is timed by bench_gs_span). All on one core; `wide` 0 keeps to the
// SSE2 loops.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "GsBenchUtil.h"
#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

namespace {

using namespace console::gs;
using namespace gsbench;

constexpr int kW = 512, kH = 448;
constexpr uint64_t kOver = 0 | (1 << 2) | (0 << 4) | (1 << 6);
// Alpha test NEVER, FB_ONLY; depth ALWAYS.
constexpr uint64_t kNeverFbOnly = 1 | (1 << 12) | (1ull << 16) | (1ull << 17);

// Frame 512 wide at page 0 (32-bit), Z24 at page 150, a size x size 16-bit
// texture at block 0x2800 (modulate, alpha from the texture), nearest,
// wrapped by `clamp`.
void Setup(int log2Size, uint64_t clamp) {
  Reset();
  const int size = 1 << log2Size;
  Builder b;
  b.Tag(13);
  b.Ad(FRAME_1, 0 | (uint64_t(kW / 64) << 16));
  b.Ad(ZBUF_1, 150 | (uint64_t(PSMZ24 & 15) << 24));
  b.Ad(SCISSOR_1, uint64_t(kW - 1) << 16 | (uint64_t(kH - 1) << 48));
  b.Ad(XYOFFSET_1, 0);
  b.Ad(PRMODECONT, 1);
  b.Ad(TEST_1, kNeverFbOnly);
  b.Ad(TEX0_1, 0x2800 | (1ull << 14) | (uint64_t(PSMCT16) << 20) | (uint64_t(log2Size) << 26) |
                   (uint64_t(log2Size) << 30) | (1ull << 34));
  b.Ad(TEX1_1, 0);
  b.Ad(CLAMP_1, clamp);
  b.Ad(ALPHA_1, kOver);
  b.Ad(BITBLTBUF, (0x2800ull << 32) | (1ull << 48) | (uint64_t(PSMCT16) << 56));
  b.Ad(TRXREG, uint64_t(size) | (uint64_t(size) << 32));
  b.Ad(TRXDIR, 0);
  b.Send();
  std::vector<uint64_t> img(2);
  GifTag t;
  t.nloop = static_cast<uint32_t>(size * size / 8);
  t.eop = true;
  t.flg = GifFormat::Image;
  EncodeGifTag(t, img.data());
  for (int i = 0; i < size * size / 4; ++i) img.push_back(0x8421C631F0E17BDEull ^ (uint64_t(i) * 0x0001000300050007ull));
  GifTransfer(kPath3, img.data(), img.size() / 2);
}

void Run(benchmark::State& state, const std::vector<uint64_t>& packet) {
  SetWideSpans(state.range(0) != 0);
  const uint64_t before = GetStats().pixels;
  for (auto _ : state) GifTransfer(kPath3, packet.data(), packet.size() / 2);
  const double pixels = static_cast<double>(GetStats().pixels - before);
  state.counters["px"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SetWideSpans(true);
}

// Two triangles over the screen, colours differing at each corner, S/T/Q
// from `st` at each corner.
template <typename St>
std::vector<uint64_t> ScreenPacket(St st) {
  Builder b;
  b.Tag(1 + 6 * 3);
  b.Ad(PRIM, 3 | (1 << 3) | (1 << 4) | (1 << 6));
  const int xs[6] = {0, kW, 0, kW, kW, 0}, ys[6] = {0, 0, kH, 0, kH, kH};
  for (int i = 0; i < 6; ++i) {
    const uint32_t rgba = uint32_t(0x40 + xs[i] / 8) | (uint32_t(0x30 + ys[i] / 8) << 8) | (0x60u << 16) |
                          (uint32_t(0x20 + (xs[i] + ys[i]) / 16) << 24);
    b.Ad(RGBAQ, rgba | (FloatBits(1.0f) << 32));
    b.Ad(ST, st(xs[i], ys[i]));
    b.Ad(XYZ2, Xyz(xs[i], ys[i], 0x1234));
  }
  return b.q;
}

// S/T on one texel of an 8 x 8 clamped texture (the sample's screen tint).
void BM_NearestFixedTexel(benchmark::State& state) {
  Setup(3, 1 | (1 << 2));
  Run(state, ScreenPacket([](int, int) { return FloatBits(0.0f) | (FloatBits(1.0f) << 32); }));
}
BENCHMARK(BM_NearestFixedTexel)->ArgName("wide")->Arg(0)->Arg(1);

// S/T stepping about a texel a pixel over a 64 x 64 repeating texture.
void BM_NearestStepping(benchmark::State& state) {
  Setup(6, 0);
  Run(state, ScreenPacket([](int x, int y) {
    return FloatBits(static_cast<float>(x) / 61.0f) | (FloatBits(static_cast<float>(y) / 67.0f) << 32);
  }));
}
BENCHMARK(BM_NearestStepping)->ArgName("wide")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return gsbench::RunOnOneCore(argc, argv); }
