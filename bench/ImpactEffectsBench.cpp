// The impact-effect manager's tracers: the streak quads of a full ring of
// 63 tracers built for one frame's draw.
#include <benchmark/benchmark.h>

#include "game/support/ImpactEffectManager.h"
#include "support/EeRunner.h"

namespace {

void BuildTracerQuads63(benchmark::State& state) {
  console::test::RunOnEe([&] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    TracerRecord record{};
    record.speed = 1000.0f;
    record.width = 2.0f;
    record.streakLength = 40.0f;
    for (int i = 0; i < 63; ++i) {
      const float y = static_cast<float>(i) * 4.0f - 126.0f;
      manager->AddTracer(record, vrk::Vector3(50, y, 0), vrk::Vector3(1500, y * 2.0f, 30));
    }
    ImpactEffectManager::Update(0.3f);
    TracerVertex vertices[4 * TracerRing::kSize];
    const vrk::Vector3 eye(0, 0, 10), forward(1, 0, 0);
    uint32_t quads = 0;
    for (auto _ : state) {
      quads = manager->BuildTracerQuads(0, eye, forward, vertices, TracerRing::kSize);
      benchmark::DoNotOptimize(vertices);
    }
    state.counters["quads"] = quads;
    ImpactEffectManager::Destroy();
  });
}
BENCHMARK(BuildTracerQuads63);

}  // namespace

BENCHMARK_MAIN();
