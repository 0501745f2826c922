// One frame (1/60 s, four sub-steps) of a ten-point rope hanging between two
// anchors that sway.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/core/RopeChain.h"

static void BM_TenPointRopeFrame(benchmark::State& state) {
  std::vector<vrk::Vector3> points;
  for (int i = 0; i < 10; ++i) points.emplace_back(static_cast<float>(i) * 4.0f, 0.0f, 0.0f);
  game::RopeChain chain;
  chain.Init(points.data(), 10, {1.0f, 0.5f, 0.2f, 0.1f});
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    const float sway = std::sin(t);
    benchmark::DoNotOptimize(
        chain.Update(vrk::Vector3(sway, 0.0f, 0.0f), vrk::Vector3(36.0f + sway, 0.0f, 0.0f), 1.0f / 60.0f));
    benchmark::DoNotOptimize(chain.GetPoint(5).position.z);
  }
}
BENCHMARK(BM_TenPointRopeFrame);

BENCHMARK_MAIN();
