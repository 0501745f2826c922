// One pass of the kit's per-frame service with 1,000 jobs queued, the kit
// started as skirmish starts it (no threads, locks bypassed).
#include <benchmark/benchmark.h>

#include "kit/Core/Job.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/Plugins/RootTransport.h"
#include "kit/Product/KitGlue.h"
#include "support/EeRunner.h"

namespace {

class NopJob : public Kit::Job {
 public:
  NopJob() : Job("nop") {}
  void Execute() override {}
};

void BM_ServicePass(benchmark::State& state) {
  const auto jobs = static_cast<int>(state.range(0));
  console::test::RunOnEe([&] {
    Kit::g_useThreads = 0;
    Kit::g_threadSafeOperation = 0;
    if (!NetKitGlue::StartKit()) {
      state.SkipWithError("the kit did not start");
      return;
    }
    Kit::Scheduler* s = Kit::Scheduler::GetInstance();
    for (auto _ : state) {
      state.PauseTiming();
      for (int i = 0; i < jobs; ++i) {
        auto* j = new NopJob;
        s->Queue(j);
        j->ReleaseRef();
      }
      state.ResumeTiming();
      NetKitGlue::Service(0);
    }
    NetKitGlue::StopKit();
    Kit::g_useThreads = 1;
    Kit::g_threadSafeOperation = 1;
    Kit::RootTransport::UseThreads(true);
  });
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_ServicePass)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
