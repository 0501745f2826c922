// Fill rate of the GS rasteriser at 640 x 448: textured, depth-tested
// triangles and sprites, against a plain memory fill of the same pixels and
// a tight scalar rasteriser of the same triangles and sprites in two builds
// (the project's flags, and -O3 for the host); the summary checks that the
// GS and both builds draw the same pixels, then prints the GS's speed over
// the faster build's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GsBenchUtil.h"
#include "GsPlainReference.h"
#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

namespace {

using namespace console::gs;
using namespace gsbench;

using gsplain::kH;
using gsplain::kW;

// Frame 640 wide at page 0, Z32 at page 150, a 256 x 256 CT32 texture at block 0x2800;
// depth GEQUAL with writes, modulate, nearest.
// The texture's 256 x 256 texels, two to a word.
std::vector<uint64_t> Texels() {
  std::vector<uint64_t> texels(256 * 256 / 2);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x8040201080402010ull ^ (i * 0x0001000100010001ull);
  return texels;
}

void Setup(bool blend) {
  SetupTextured(0 | (10ull << 16), 150, kW, kH, (1ull << 16) | (2ull << 17), 0 | (1 << 2) | (0 << 4) | (1 << 6),
                Texels());
  (void)blend;
}

// A screen of textured triangles, 32 x 32 pixel cells split in two, rising in depth.
std::vector<uint64_t> TrianglePacket(bool blend) {
  Builder b;
  int cells = (kW / 32) * (kH / 32);
  b.Tag(static_cast<uint32_t>(1 + cells * 18));
  b.Ad(PRIM, 3 | (1 << 3) | (1 << 4) | (1 << 8) | (blend ? (1 << 6) : 0));
  uint32_t z = 1;
  for (int cy = 0; cy < kH; cy += 32)
    for (int cx = 0; cx < kW; cx += 32, ++z) {
      // Texel (u, v) at pixel (u + cx - cx % 256, ...): the texture repeats every 256 pixels.
      auto vertex = [&](int x, int y) {
        b.Ad(RGBAQ, 0x80808080u | (0x3F800000ull << 32));
        b.Ad(UV, Uv((x - (cx & ~255)) * 16, (y - (cy & ~255)) * 16));
        b.Ad(XYZ2, Xyz(x, y, z));
      };
      vertex(cx, cy), vertex(cx + 32, cy), vertex(cx, cy + 32);
      vertex(cx + 32, cy), vertex(cx + 32, cy + 32), vertex(cx, cy + 32);
    }
  return b.q;
}

std::vector<uint64_t> SpritePacket(bool blend) {
  Builder b;
  int cells = (kW / 64) * (kH / 64);
  b.Tag(static_cast<uint32_t>(1 + cells * 5));
  b.Ad(PRIM, 6 | (1 << 4) | (1 << 8) | (blend ? (1 << 6) : 0));
  uint32_t z = 1;
  for (int cy = 0; cy < kH; cy += 64)
    for (int cx = 0; cx < kW; cx += 64, ++z) {
      b.Ad(RGBAQ, 0x80808080u | (0x3F800000ull << 32));
      b.Ad(UV, 0);
      b.Ad(XYZ2, Xyz(cx, cy, z));
      b.Ad(UV, Uv(64 * 16, 64 * 16));
      b.Ad(XYZ2, Xyz(cx + 64, cy + 64, z));
    }
  return b.q;
}

void Run(benchmark::State& state, const std::vector<uint64_t>& packet) {
  uint64_t pixels = 0;
  uint64_t before = GetStats().pixels;
  for (auto _ : state) {
    std::memset(LocalMemory() + 150 * 8192, 0, kW * kH * 4);  // depth back to 0 so every pixel passes
    GifTransfer(kPath3, packet.data(), packet.size() / 2);
    pixels += kW * kH;
  }
  state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
  // Pixels the rasteriser visited per pass (the screen is 286720).
  state.counters["px/pass"] = static_cast<double>(GetStats().pixels - before) / static_cast<double>(state.iterations());
}

void BM_TexturedDepthTriangles(benchmark::State& state) {
  Setup(false);
  Run(state, TrianglePacket(false));
}
BENCHMARK(BM_TexturedDepthTriangles);

// ---------------------------------------------------------------------------
// The plain scalar rasteriser of the same triangles and sprites
// (GsPlainReference.h), in its two builds.
using gsplain::Vertex;

struct PlainTarget {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kW * kH), depth = std::vector<uint32_t>(kW * kH);
  std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256);
  gsplain::Target View() { return {frame.data(), depth.data(), texture.data()}; }
};

// The triangles of TrianglePacket(false), as the plain rasteriser takes them.
std::vector<Vertex> PlainTriangles() {
  std::vector<Vertex> out;
  uint32_t z = 1;
  for (int cy = 0; cy < kH; cy += 32)
    for (int cx = 0; cx < kW; cx += 32, ++z) {
      auto vertex = [&](int x, int y) {
        out.push_back({x * 16, y * 16, static_cast<float>(x - (cx & ~255)), static_cast<float>(y - (cy & ~255)), z, 0x80808080u});
      };
      vertex(cx, cy), vertex(cx + 32, cy), vertex(cx, cy + 32);
      vertex(cx + 32, cy), vertex(cx + 32, cy + 32), vertex(cx, cy + 32);
    }
  return out;
}

// The sprites of SpritePacket(false): top-left and bottom-right corners.
std::vector<Vertex> PlainSprites() {
  std::vector<Vertex> out;
  uint32_t z = 1;
  for (int cy = 0; cy < kH; cy += 64)
    for (int cx = 0; cx < kW; cx += 64, ++z) {
      out.push_back({cx * 16, cy * 16, 0.0f, 0.0f, z, 0x80808080u});
      out.push_back({(cx + 64) * 16, (cy + 64) * 16, 64.0f, 64.0f, z, 0x80808080u});
    }
  return out;
}

PlainTarget MakePlainTarget() {
  PlainTarget t;
  std::vector<uint64_t> texels = Texels();
  std::memcpy(t.texture.data(), texels.data(), t.texture.size() * 4);
  return t;
}

using PlainPassFn = void (*)(const gsplain::Target&, const Vertex*, size_t);

void RunPlain(benchmark::State& state, const std::vector<Vertex>& prims, PlainPassFn pass) {
  PlainTarget t = MakePlainTarget();
  const gsplain::Target view = t.View();
  uint64_t pixels = 0;
  for (auto _ : state) {
    pass(view, prims.data(), prims.size());
    benchmark::DoNotOptimize(t.frame.data());
    pixels += kW * kH;
  }
  state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_TexturedDepthTrianglesPlain(benchmark::State& state) {
  RunPlain(state, PlainTriangles(), gsplain::plain::TrianglePass);
}
BENCHMARK(BM_TexturedDepthTrianglesPlain);

void BM_TexturedDepthSpritesPlain(benchmark::State& state) { RunPlain(state, PlainSprites(), gsplain::plain::SpritePass); }
BENCHMARK(BM_TexturedDepthSpritesPlain);

// The same at -O3 for the host's instruction set.
void NativeOrSkip(benchmark::State& state, const std::vector<Vertex>& prims, PlainPassFn pass) {
  if (!gsplain::NativeReferenceRuns()) {
    state.SkipWithError("this host lacks an extension the native build was compiled for");
    return;
  }
  RunPlain(state, prims, pass);
}
void BM_TexturedDepthTrianglesPlainNative(benchmark::State& state) {
  NativeOrSkip(state, PlainTriangles(), gsplain::native::TrianglePass);
}
BENCHMARK(BM_TexturedDepthTrianglesPlainNative);

void BM_TexturedDepthSpritesPlainNative(benchmark::State& state) {
  NativeOrSkip(state, PlainSprites(), gsplain::native::SpritePass);
}
BENCHMARK(BM_TexturedDepthSpritesPlainNative);

// The same with the span loops one pixel at a time, for comparison.
void BM_TexturedDepthTrianglesScalar(benchmark::State& state) {
  SetVectorSpans(false);
  Setup(false);
  Run(state, TrianglePacket(false));
  SetVectorSpans(true);
}
BENCHMARK(BM_TexturedDepthTrianglesScalar);

// The same with the 4-pixel (SSE2) loops in place of the 8-pixel ones.
void BM_TexturedDepthTriangles4(benchmark::State& state) {
  SetWideSpans(false);
  Setup(false);
  Run(state, TrianglePacket(false));
  SetWideSpans(true);
}
BENCHMARK(BM_TexturedDepthTriangles4);

void BM_TexturedDepthSprites4(benchmark::State& state) {
  SetWideSpans(false);
  Setup(false);
  Run(state, SpritePacket(false));
  SetWideSpans(true);
}
BENCHMARK(BM_TexturedDepthSprites4);

void BM_TexturedDepthTrianglesBlended(benchmark::State& state) {
  Setup(true);
  Run(state, TrianglePacket(true));
}
BENCHMARK(BM_TexturedDepthTrianglesBlended);

void BM_TexturedDepthSprites(benchmark::State& state) {
  Setup(false);
  Run(state, SpritePacket(false));
}
BENCHMARK(BM_TexturedDepthSprites);

// The same triangles with a mipmapped 8-bit indexed texture, filtered
// between two levels (TEX1: MXL 2, MMAG linear, MMIN 5, K 1.5).
void BM_MipmappedIndexedTriangles(benchmark::State& state) {
  Setup(false);
  Builder b;
  b.Tag(3);
  b.Ad(TEX0_1, 0x2800 | (4ull << 14) | (0x13ull << 20) | (8ull << 26) | (8ull << 30) | (1ull << 34));
  b.Ad(MIPTBP1_1, 0x2C00 | (2ull << 14) | (0x2D00ull << 20) | (1ull << 34));
  b.Ad(TEX1_1, (2ull << 2) | (1ull << 5) | (5ull << 6) | (uint64_t(24) << 32));
  GifTransfer(kPath3, b.q.data(), b.q.size() / 2);
  Run(state, TrianglePacket(false));
}
BENCHMARK(BM_MipmappedIndexedTriangles);

// The sample level's commonest state off the nearest-texel path: a bilinear,
// alpha-blended screen-sized sprite, depth test ALWAYS without writes, from
// UV (u0, v0) to (u1, v1) in 1/16 texel.
void BilinearBlendedSprite(benchmark::State& state, int u0, int v0, int u1, int v1) {
  Setup(true);
  Builder b;
  b.Tag(9);
  b.Ad(TEX1_1, (1ull << 5) | (1ull << 6));
  b.Ad(TEST_1, (1ull << 16) | (1ull << 17));
  b.Ad(ZBUF_1, 150 | (1ull << 32));
  b.Ad(PRIM, 6 | (1 << 4) | (1 << 6) | (1 << 8));
  b.Ad(RGBAQ, 0x80808080u | (0x3F800000ull << 32));
  b.Ad(UV, Uv(u0, v0));
  b.Ad(XYZ2, Xyz(0, 0, 0));
  b.Ad(UV, Uv(u1, v1));
  b.Ad(XYZ2, Xyz(kW, kH, 0));
  Run(state, b.q);
}
void BM_BilinearBlendedSprite(benchmark::State& state) {
  BilinearBlendedSprite(state, 8, 0, kW * 16 / 3, kH * 16 / 2);
}
BENCHMARK(BM_BilinearBlendedSprite);
// The display copy: one texel a pixel, texel centres on pixel centres
// (argument 8) or half a texel off them (0).
void BM_DisplayCopySprite(benchmark::State& state) {
  const int offset = static_cast<int>(state.range(0));
  BilinearBlendedSprite(state, offset, offset, offset + kW * 16, offset + kH * 16);
}
BENCHMARK(BM_DisplayCopySprite)->Arg(8)->Arg(0);

// The same pixels written by a plain loop (and the depth clear the others do).
void BM_PlainMemoryFill(benchmark::State& state) {
  std::vector<uint32_t> frame(kW * kH), depth(kW * kH);
  uint64_t pixels = 0;
  uint32_t v = 0;
  for (auto _ : state) {
    std::memset(depth.data(), 0, depth.size() * 4);
    for (uint32_t& p : frame) p = v;
    ++v;
    benchmark::DoNotOptimize(frame.data());
    pixels += kW * kH;
  }
  state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMemoryFill);

// Whether the plain build's pixels are the GS's; prints the first that is
// not.
bool SamePixels(const char* what, const char* build, const PlainTarget& t) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (ReadPixel(0, 10, PSMCT32, x, y) != t.frame[y * kW + x]) {
        std::printf("%s: pixel (%d, %d) of the %s build differs from the GS's\n", what, x, y, build);
        return false;
      }
  return true;
}

// The GS's pass (the depth cleared first) and the plain rasteriser's of the
// same primitives in both its builds: 1 when a pixel differs, else prints
// the GS's speed over the faster build's, timed in alternating runs (thread CPU time) so
// that the host's load falls on all three.
int Compare(const char* what, const std::vector<uint64_t>& packet, const std::vector<Vertex>& prims, PlainPassFn plain,
            PlainPassFn native) {
  Setup(false);
  auto gsPass = [&] {
    std::memset(LocalMemory() + 150 * 8192, 0, kW * kH * 4);
    GifTransfer(kPath3, packet.data(), packet.size() / 2);
  };
  const bool withNative = gsplain::NativeReferenceRuns();
  PlainTarget t = MakePlainTarget(), tn = MakePlainTarget();
  std::memset(LocalMemory(), 0, kW * kH * 4);
  gsPass();
  plain(t.View(), prims.data(), prims.size());
  if (!SamePixels(what, "-O2", t)) return 1;
  if (withNative) {
    native(tn.View(), prims.data(), prims.size());
    if (!SamePixels(what, "-O3 native", tn)) return 1;
  }
  std::vector<double> overPlain, overNative, overBest;
  for (int i = 0; i < 5; ++i) {
    const double gs = BestSeconds(gsPass);
    const double p = BestSeconds([&] { plain(t.View(), prims.data(), prims.size()); });
    const double n = withNative ? BestSeconds([&] { native(tn.View(), prims.data(), prims.size()); }) : p;
    overPlain.push_back(p / gs);
    overNative.push_back(n / gs);
    overBest.push_back(std::min(p, n) / gs);
  }
  for (auto* v : {&overPlain, &overNative, &overBest}) std::sort(v->begin(), v->end());
  std::printf("%s: %.2f x the faster plain build (tight scalar rasteriser, same pixels; GS on one core; mark 2); "
              "over -O2 %.2f x, over -O3 for the host (%s) %s%.2f x\n",
              what, overBest[2], overPlain[2], withNative ? gsplain::NativeReferenceTarget() + 1 : "not run here",
              withNative ? "" : "-O2 ", overNative[2]);
  return 0;
}

int Summary() {
  return Compare("textured depth-tested triangles", TrianglePacket(false), PlainTriangles(),
                 gsplain::plain::TrianglePass, gsplain::native::TrianglePass) |
         Compare("textured depth-tested sprites", SpritePacket(false), PlainSprites(), gsplain::plain::SpritePass,
                 gsplain::native::SpritePass);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The GS on one core, as the plain rasteriser it is compared with.
  console::gs::SetDrawInBands(false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return Summary();
}
