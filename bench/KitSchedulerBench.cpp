// The kit scheduler on the EE: queueing n ready jobs and dispatching them in
// one pass, and a waiting job's round through the time-ordered queue, with
// the scheduler lock taken (thread-safe) and skipped (bypass switch).
#include <benchmark/benchmark.h>

#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/Job.h"
#include "kit/Core/Scheduler.h"
#include "support/EeRunner.h"

namespace {

class NopJob : public Kit::Job {
 public:
  NopJob() : Job("nop") {}
  void Execute() override {}
};

void BM_QueueAndDispatch(benchmark::State& state) {
  const auto jobs = static_cast<int>(state.range(0));
  const bool bypass = state.range(1) != 0;
  console::test::RunOnEe([&] {
    Kit::g_lockBypass = bypass ? 1 : 0;
    Kit::Core* core = Kit::Core::Acquire();
    Kit::Scheduler* s = core->GetScheduler();
    for (auto _ : state) {
      for (int i = 0; i < jobs; ++i) {
        auto* j = new NopJob;
        s->Queue(j);
        j->ReleaseRef();
      }
      Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    }
    Kit::Core::Release();
    Kit::g_lockBypass = 0;
  });
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_QueueAndDispatch)->Args({1, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMicrosecond);

// Jobs queued Waiting (due now) among many waiting far ahead: the cost of
// the time-ordered queue.
void BM_WaitingQueue(benchmark::State& state) {
  const auto parked = static_cast<int>(state.range(0));
  console::test::RunOnEe([&] {
    Kit::Core* core = Kit::Core::Acquire();
    Kit::Scheduler* s = core->GetScheduler();
    for (int i = 0; i < parked; ++i) {
      auto* j = new NopJob;
      j->SetState(Kit::Job::kWaiting);
      j->SetDelay(1000000 + i);
      s->Queue(j);
      j->ReleaseRef();
    }
    for (auto _ : state) {
      auto* j = new NopJob;
      j->SetState(Kit::Job::kWaiting);
      j->SetDelay(0);
      s->Queue(j);
      j->ReleaseRef();
      Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    }
    Kit::Core::Release();
  });
}
BENCHMARK(BM_WaitingQueue)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
