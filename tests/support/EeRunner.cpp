#include "support/EeRunner.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "console/machine/Boot.h"
#include "console/ee/Kernel.h"
#include "console/core/Console.h"

namespace console::test {
namespace {

struct Runner {
  std::mutex mu;
  std::condition_variable cv;
  const std::function<void()>* job = nullptr;
  std::atomic<bool> done{false};
};

Runner& TheRunner() {
  static Runner* r = new Runner;  // the EE main thread waits on it until the process ends
  return *r;
}

// The EE main thread: runs jobs as they come. Between jobs it waits on the
// host while keeping its CPU, so the console stands still between tests.
void EeMainLoop() {
  Runner& r = TheRunner();
  for (;;) {
    const std::function<void()>* job;
    {
      std::unique_lock<std::mutex> lock(r.mu);
      r.cv.wait(lock, [&] { return r.job != nullptr; });
      job = r.job;
      r.job = nullptr;
    }
    ChangeThreadPriority(0, kEeMainPriority);
    EI();
    (*job)();
    r.done = true;
    WakeHostWaiters();
  }
}

}  // namespace

void RunOnEe(const std::function<void()>& fn) {
  if (OnEeThread()) {
    fn();
    return;
  }
  static std::once_flag once;
  std::call_once(once, [] {
    BootConsole(/*realtime=*/false);
    if (!StartEeMainThread(EeMainLoop)) {
      std::fprintf(stderr, "RunOnEe: cannot start the EE main thread\n");
      std::abort();
    }
  });
  Runner& r = TheRunner();
  r.done = false;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    r.job = &fn;
  }
  r.cv.notify_one();
  if (std::optional<int> code = WaitForStopOr([&] { return r.done.load(); })) {
    std::fflush(nullptr);
    std::exit(*code);
  }
}

}  // namespace console::test
