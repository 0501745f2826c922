// Node search on a large plan: 80 x 80 nodes 200 apart, searched corner
// to corner and between near nodes, and nearest-node queries.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/ResourceInput.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "support/EeRunner.h"
#include "tools/PlanInfoWriter.h"

namespace {

constexpr int kSide = 80;  // 25280 links: link indices are 16-bit

PlanRegion* LargePlan() {
  const std::vector<uint8_t> bytes = tools::WritePlanInfo(tools::BuildPlanGrid({kSide, kSide, 0, 0, 0, 200}));
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  PlanRegion* plan = new PlanRegion();
  plan->AddRef();
  plan->Load(input);
  return plan;
}

// Searches from node 0 to goal until the benchmark has enough samples.
void Search(benchmark::State& state, int goal) {
  console::test::RunOnEe([&] {
    PlanRegion* plan = LargePlan();
    PlanNodeDatabase& db = *plan->GetDatabase();
    vrk::List<int16_t> route(vrk::kMemPlanner);
    for (auto _ : state) {
      benchmark::DoNotOptimize(FindNodePath(db, 0, goal, route, nullptr, 0, 0));
    }
    state.counters["route"] = static_cast<double>(route.size());
    plan->Release();
  });
}

void BM_SearchCornerToCorner(benchmark::State& state) { Search(state, kSide * kSide - 1); }
void BM_SearchNearby(benchmark::State& state) { Search(state, 5 * kSide + 5); }

void BM_NearestNodes(benchmark::State& state) {
  console::test::RunOnEe([&] {
    PlanRegion* plan = LargePlan();
    vrk::Array<int16_t> out(vrk::kMemPlanner);
    float x = 0.0f;
    for (auto _ : state) {
      FindCandidateNodes(*plan->GetDatabase(), out, vrk::Vector3(x, 5000.0f, 0.0f), 5, 0, false, 300.0f);
      x = x > 19000.0f ? 0.0f : x + 37.0f;
    }
    plan->Release();
  });
}

}  // namespace

BENCHMARK(BM_SearchCornerToCorner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchNearby)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestNodes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
