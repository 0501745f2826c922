// The helper threads that draw bands of large primitives. They are plain
// host threads (made with pthread_create: the console layer never takes the
// program's heap), started on first use. Between primitives each spins a
// short while, since a frame's large primitives come in runs, then sleeps
// on a futex until the next one is posted.
#include "console/gs/internal/Bands.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <immintrin.h>

namespace console::gs::raster {
namespace {

using Clock = std::chrono::steady_clock;

// How long a helper spins for the next primitive before it sleeps.
constexpr auto kSpinFor = std::chrono::microseconds(300);

struct alignas(64) Helper {
  std::atomic<uint32_t> posted{0};    // number of the last job posted
  std::atomic<uint32_t> finished{0};  // number of the last job done
  std::atomic<bool> sleeping{false};
  int part = 0;
};

// The job of the moment, written before it is posted.
struct Job {
  void (*draw)(void*, int) = nullptr;
  void* ctx = nullptr;
};

Helper g_helpers[kMaxParts];  // [0] unused: part 0 is the drawing thread
Job g_job;
std::atomic<bool> g_on{true};
std::atomic<int> g_parts{0};  // 0: helpers not started yet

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

void* HelperMain(void* arg) {
  Helper& h = *static_cast<Helper*>(arg);
  uint32_t seen = 0;
  for (;;) {
    seen = WaitForJob(h, seen);
    g_job.draw(g_job.ctx, h.part);
    h.finished.store(seen, std::memory_order_release);
  }
  return nullptr;
}

// Starts the helpers once; returns the number of parts (1: none).
int StartHelpers() {
  int parts = g_parts.load(std::memory_order_acquire);
  if (parts != 0) return parts;
  // Drawing runs under the GS lock, so one caller at a time gets here.
  const int want = std::min(CPU_COUNT(&g_processCpus), kMaxParts);
  parts = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setaffinity_np(&attr, sizeof g_processCpus, &g_processCpus);
  for (int p = 1; p < want; ++p) {
    g_helpers[p].part = p;
    pthread_t t;
    if (pthread_create(&t, &attr, &HelperMain, &g_helpers[p]) != 0) break;
    pthread_setname_np(t, "gs-band");
    parts = p + 1;
  }
  pthread_attr_destroy(&attr);
  g_parts.store(parts, std::memory_order_release);
  return parts;
}

}  // namespace

int DrawParts() { return g_on.load(std::memory_order_relaxed) ? StartHelpers() : 1; }

void SetBands(bool on) { g_on.store(on, std::memory_order_relaxed); }

void DrawBands(void (*draw)(void* ctx, int part), void* ctx) {
  const int parts = DrawParts();
  g_job.draw = draw, g_job.ctx = ctx;
  uint32_t job[kMaxParts] = {};
  for (int p = 1; p < parts; ++p) {
    Helper& h = g_helpers[p];
    job[p] = h.posted.load(std::memory_order_relaxed) + 1;
    h.posted.store(job[p], std::memory_order_seq_cst);
    if (h.sleeping.load(std::memory_order_seq_cst)) {
      h.sleeping.store(false, std::memory_order_relaxed);
      h.posted.notify_one();
    }
  }
  draw(ctx, 0);
  // The helpers' parts take about as long as ours: spin, and give the CPU
  // away only when one is late (descheduled, or still waking).
  for (int p = 1; p < parts; ++p) {
    for (int i = 0; g_helpers[p].finished.load(std::memory_order_acquire) != job[p]; ++i) {
      if (i < 4000) {
        _mm_pause();
      } else {
        sched_yield();
      }
    }
  }
}

}  // namespace console::gs::raster
