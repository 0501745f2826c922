// Fill rate of the GS rasteriser at 640 x 448: textured, depth-tested
// triangles and sprites, against a plain memory fill of the same pixels and
// a tight scalar rasteriser of the same triangles and sprites; the summary
// checks that the GS and the plain rasteriser draw the same pixels, then
// prints the ratio of their speeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GsBenchUtil.h"
#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

namespace {

using namespace console::gs;
using namespace gsbench;

constexpr int kW = 640, kH = 448;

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
// A plain scalar rasteriser of the same triangles and sprites, for
// comparison, written tight: edge functions in 12.4 fixed point over each
// triangle's bounding box, stepped by adds per pixel (left and top edges
// inclusive, as the GS: their bias folds into the start values, so one sign
// test of the three tells inside), UV in 16.16 fixed point and depth in
// float stepped per pixel, a texel from a linear 256 x 256 texture,
// modulate, depth GEQUAL with writes, into linear 640 x 448 frame and depth
// arrays.
struct PlainVertex {
  int x, y;     // 12.4
  float u, v;   // texels
  uint32_t z;
  uint32_t rgba;
};

struct PlainTarget {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kW * kH), depth = std::vector<uint32_t>(kW * kH);
  std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256);
};

// The triangles of TrianglePacket(false), as the plain rasteriser takes them.
std::vector<PlainVertex> PlainTriangles() {
  std::vector<PlainVertex> out;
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
std::vector<PlainVertex> PlainSprites() {
  std::vector<PlainVertex> out;
  uint32_t z = 1;
  for (int cy = 0; cy < kH; cy += 64)
    for (int cx = 0; cx < kW; cx += 64, ++z) {
      out.push_back({cx * 16, cy * 16, 0.0f, 0.0f, z, 0x80808080u});
      out.push_back({(cx + 64) * 16, (cy + 64) * 16, 64.0f, 64.0f, z, 0x80808080u});
    }
  return out;
}

// Modulate: (colour * texel) >> 7 per channel, at most 255.
inline uint32_t Modulate(uint32_t rgba, uint32_t texel) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const uint32_t m = (((rgba >> sh) & 255) * ((texel >> sh) & 255)) >> 7;
    out |= (m > 255 ? 255 : m) << sh;
  }
  return out;
}

inline int32_t Fixed(float v) { return static_cast<int32_t>(v * 65536.0f); }

void PlainTriangle(PlainTarget& t, PlainVertex a, PlainVertex b, PlainVertex c) {
  const int32_t area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (area == 0) return;
  if (area < 0) std::swap(b, c);  // the inside on the positive side of each edge
  const PlainVertex* v[3] = {&a, &b, &c};
  // Plane gradients per pixel.
  const float ex1 = static_cast<float>(b.x - a.x) / 16.0f, ey1 = static_cast<float>(b.y - a.y) / 16.0f;
  const float ex2 = static_cast<float>(c.x - a.x) / 16.0f, ey2 = static_cast<float>(c.y - a.y) / 16.0f;
  const float inv = 1.0f / (ex1 * ey2 - ex2 * ey1);
  auto gradients = [&](float fa, float fb, float fc, float& ddx, float& ddy) {
    ddx = ((fb - fa) * ey2 - (fc - fa) * ey1) * inv;
    ddy = ((fc - fa) * ex1 - (fb - fa) * ex2) * inv;
  };
  float dudx, dudy, dvdx, dvdy, dzdx, dzdy;
  gradients(a.u, b.u, c.u, dudx, dudy);
  gradients(a.v, b.v, c.v, dvdx, dvdy);
  gradients(static_cast<float>(a.z), static_cast<float>(b.z), static_cast<float>(c.z), dzdx, dzdy);
  const int minX = std::max(0, (std::min({a.x, b.x, c.x}) + 15) >> 4), maxX = std::min(kW - 1, std::max({a.x, b.x, c.x}) >> 4);
  const int minY = std::max(0, (std::min({a.y, b.y, c.y}) + 15) >> 4), maxY = std::min(kH - 1, std::max({a.y, b.y, c.y}) >> 4);
  if (minX > maxX || minY > maxY) return;
  // Edge i from v[i] to v[i + 1] at the box's first pixel, less 1 where the
  // edge is not a top or left one (inside: every value >= 0).
  int32_t rowE[3], stepX[3], stepY[3];
  for (int i = 0; i < 3; ++i) {
    const PlainVertex& p = *v[i];
    const PlainVertex& q = *v[(i + 1) % 3];
    const bool topLeft = q.y < p.y || (q.y == p.y && q.x > p.x);
    rowE[i] = (q.x - p.x) * (minY * 16 - p.y) - (q.y - p.y) * (minX * 16 - p.x) - (topLeft ? 0 : 1);
    stepX[i] = -(q.y - p.y) * 16;
    stepY[i] = (q.x - p.x) * 16;
  }
  const float ox = static_cast<float>(minX) - static_cast<float>(a.x) / 16.0f;
  const int32_t du = Fixed(dudx), dv = Fixed(dvdx);
  const uint32_t* const tex = t.texture.data();
  for (int y = minY; y <= maxY; ++y) {
    const float oy = static_cast<float>(y) - static_cast<float>(a.y) / 16.0f;
    int32_t e0 = rowE[0], e1 = rowE[1], e2 = rowE[2];
    int32_t u = Fixed(a.u + dudx * ox + dudy * oy), tv = Fixed(a.v + dvdx * ox + dvdy * oy);
    float z = static_cast<float>(a.z) + dzdx * ox + dzdy * oy;
    uint32_t* const frame = t.frame.data() + y * kW;
    uint32_t* const depth = t.depth.data() + y * kW;
    for (int x = minX; x <= maxX; ++x, e0 += stepX[0], e1 += stepX[1], e2 += stepX[2], u += du, tv += dv, z += dzdx) {
      if ((e0 | e1 | e2) < 0) continue;
      const auto zi = static_cast<uint32_t>(z);
      if (zi < depth[x]) continue;
      depth[x] = zi;
      frame[x] = Modulate(a.rgba, tex[((tv >> 16) & 255) * 256 + ((u >> 16) & 255)]);
    }
    for (int i = 0; i < 3; ++i) rowE[i] += stepY[i];
  }
}

// A sprite: pixels from the first corner to before the second, UV stepped
// from the first corner's.
void PlainSprite(PlainTarget& t, const PlainVertex& a, const PlainVertex& b) {
  const int x0 = std::max(0, (a.x + 15) >> 4), x1 = std::min(kW, (b.x + 15) >> 4);
  const int y0 = std::max(0, (a.y + 15) >> 4), y1 = std::min(kH, (b.y + 15) >> 4);
  const float w = static_cast<float>(b.x - a.x) / 16.0f, h = static_cast<float>(b.y - a.y) / 16.0f;
  const float dudx = (b.u - a.u) / w, dvdy = (b.v - a.v) / h;
  const int32_t du = Fixed(dudx);
  const uint32_t* const tex = t.texture.data();
  for (int y = y0; y < y1; ++y) {
    const int32_t tv = Fixed(a.v + dvdy * (static_cast<float>(y) - static_cast<float>(a.y) / 16.0f));
    const uint32_t* const texRow = tex + ((tv >> 16) & 255) * 256;
    int32_t u = Fixed(a.u + dudx * (static_cast<float>(x0) - static_cast<float>(a.x) / 16.0f));
    uint32_t* const frame = t.frame.data() + y * kW;
    uint32_t* const depth = t.depth.data() + y * kW;
    for (int x = x0; x < x1; ++x, u += du) {
      if (a.z < depth[x]) continue;
      depth[x] = a.z;
      frame[x] = Modulate(a.rgba, texRow[(u >> 16) & 255]);
    }
  }
}

PlainTarget MakePlainTarget() {
  PlainTarget t;
  std::vector<uint64_t> texels = Texels();
  std::memcpy(t.texture.data(), texels.data(), t.texture.size() * 4);
  return t;
}

void PlainPass(PlainTarget& t, const std::vector<PlainVertex>& tris) {
  std::memset(t.depth.data(), 0, t.depth.size() * 4);
  for (size_t i = 0; i + 2 < tris.size(); i += 3) PlainTriangle(t, tris[i], tris[i + 1], tris[i + 2]);
}

void PlainSpritePass(PlainTarget& t, const std::vector<PlainVertex>& sprites) {
  std::memset(t.depth.data(), 0, t.depth.size() * 4);
  for (size_t i = 0; i + 1 < sprites.size(); i += 2) PlainSprite(t, sprites[i], sprites[i + 1]);
}

template <typename Pass>
void RunPlain(benchmark::State& state, const std::vector<PlainVertex>& prims, Pass pass) {
  PlainTarget t = MakePlainTarget();
  uint64_t pixels = 0;
  for (auto _ : state) {
    pass(t, prims);
    benchmark::DoNotOptimize(t.frame.data());
    pixels += kW * kH;
  }
  state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_TexturedDepthTrianglesPlain(benchmark::State& state) { RunPlain(state, PlainTriangles(), PlainPass); }
BENCHMARK(BM_TexturedDepthTrianglesPlain);

void BM_TexturedDepthSpritesPlain(benchmark::State& state) { RunPlain(state, PlainSprites(), PlainSpritePass); }
BENCHMARK(BM_TexturedDepthSpritesPlain);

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

// Seconds per pass of `pass`, the best of three runs of 20 passes.
template <typename Fn>
double BestSeconds(Fn&& pass) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) pass();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count() / 20);
  }
  return best;
}

// The GS's pass (the depth cleared first) and the plain rasteriser's of the
// same primitives: 1 when a pixel differs, else prints the ratio of their
// speeds, timed in alternating runs so that the host's load falls on both.
template <typename PlainFn>
int Compare(const char* what, const std::vector<uint64_t>& packet, const std::vector<PlainVertex>& prims, PlainFn plainPass) {
  Setup(false);
  auto gsPass = [&] {
    std::memset(LocalMemory() + 150 * 8192, 0, kW * kH * 4);
    GifTransfer(kPath3, packet.data(), packet.size() / 2);
  };
  PlainTarget t = MakePlainTarget();
  std::memset(LocalMemory(), 0, kW * kH * 4);
  gsPass();
  plainPass(t, prims);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (ReadPixel(0, 10, PSMCT32, x, y) != t.frame[y * kW + x]) {
        std::printf("%s: pixel (%d, %d) differs from the plain rasteriser's\n", what, x, y);
        return 1;
      }
  std::vector<double> ratios;
  for (int i = 0; i < 5; ++i) {
    const double gs = BestSeconds(gsPass), plain = BestSeconds([&] { plainPass(t, prims); });
    ratios.push_back(plain / gs);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s: %.2f x plain rasteriser (tight scalar one, same pixels; GS on one core; mark 3)\n", what, ratios[2]);
  return 0;
}

int Summary() {
  return Compare("textured depth-tested triangles", TrianglePacket(false), PlainTriangles(), PlainPass) |
         Compare("textured depth-tested sprites", SpritePacket(false), PlainSprites(), PlainSpritePass);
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
