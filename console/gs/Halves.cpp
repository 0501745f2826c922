// The helper thread that draws the second half of large primitives. It is a
// plain host thread (made with pthread_create: the console layer never takes
// the program's heap), started on first use. Between primitives it spins a
// short while, since a frame's large primitives come in runs, then sleeps on
// a futex until the next one is posted.
#include "console/gs/internal/Halves.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <immintrin.h>

namespace console::gs::raster {
namespace {

using Clock = std::chrono::steady_clock;

// How long the helper spins for the next primitive before it sleeps.
constexpr auto kSpinFor = std::chrono::microseconds(300);

struct Helper {
  std::atomic<uint32_t> posted{0};    // number of the last job posted
  std::atomic<uint32_t> finished{0};  // number of the last job done
  std::atomic<bool> sleeping{false};
  void (*draw)(void*, int) = nullptr;
  void* ctx = nullptr;
};

Helper g_helper;
std::atomic<bool> g_on{true};
std::atomic<int> g_state{0};  // 0 not started, 1 running, 2 could not start

// Waits until posted differs from `seen`: spins, then sleeps. Sleeping sets
// the flag before its last look, and the poster stores before it looks at
// the flag, so one of the two always sees the other.
uint32_t WaitForJob(Helper& h, uint32_t seen) {
  const auto until = Clock::now() + kSpinFor;
  for (int i = 0;; ++i) {
    const uint32_t p = h.posted.load(std::memory_order_acquire);
    if (p != seen) return p;
    _mm_pause();
    if ((i & 63) == 63 && Clock::now() > until) break;
  }
  for (;;) {
    h.sleeping.store(true, std::memory_order_seq_cst);
    const uint32_t p = h.posted.load(std::memory_order_seq_cst);
    if (p != seen) {
      h.sleeping.store(false, std::memory_order_relaxed);
      return p;
    }
    h.posted.wait(seen, std::memory_order_acquire);
  }
}

void* HelperMain(void*) {
  Helper& h = g_helper;
  uint32_t seen = 0;
  for (;;) {
    seen = WaitForJob(h, seen);
    h.draw(h.ctx, 1);
    h.finished.store(seen, std::memory_order_release);
  }
  return nullptr;
}

// The CPUs the process may use, read at load time: a drawing thread may be
// pinned to one CPU for a moment later on, and a new thread inherits that.
const cpu_set_t g_processCpus = [] {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < n && i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
  }
  return set;
}();

// Starts the helper once; false when it cannot run.
bool HelperReady() {
  int s = g_state.load(std::memory_order_acquire);
  if (s != 0) return s == 1;
  // Drawing runs under the GS lock, so one caller at a time gets here.
  pthread_t t;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setaffinity_np(&attr, sizeof g_processCpus, &g_processCpus);
  s = CPU_COUNT(&g_processCpus) >= 2 && pthread_create(&t, &attr, &HelperMain, nullptr) == 0 ? 1 : 2;
  pthread_attr_destroy(&attr);
  if (s == 1) pthread_setname_np(t, "gs-half");
  g_state.store(s, std::memory_order_release);
  return s == 1;
}

}  // namespace

bool HalvesOn() { return g_on.load(std::memory_order_relaxed) && HelperReady(); }

void SetHalves(bool on) { g_on.store(on, std::memory_order_relaxed); }

void DrawHalves(void (*draw)(void* ctx, int half), void* ctx) {
  if (!HalvesOn()) {
    draw(ctx, 0);
    draw(ctx, 1);
    return;
  }
  Helper& h = g_helper;
  h.draw = draw, h.ctx = ctx;
  const uint32_t job = h.posted.load(std::memory_order_relaxed) + 1;
  h.posted.store(job, std::memory_order_seq_cst);
  if (h.sleeping.load(std::memory_order_seq_cst)) {
    h.sleeping.store(false, std::memory_order_relaxed);
    h.posted.notify_one();
  }
  draw(ctx, 0);
  // The helper's half takes about as long as ours: spin, and give the CPU
  // away only when it is late (descheduled, or still waking).
  for (int i = 0; h.finished.load(std::memory_order_acquire) != job; ++i) {
    if (i < 4000) {
      _mm_pause();
    } else {
      sched_yield();
    }
  }
}

}  // namespace console::gs::raster
