// The helper threads that draw bands of large primitives. They are plain
// host threads (made with pthread_create: the console layer never takes the
// program's heap), started on first use.
//
// A primitive's parts are claimed one at a time by whichever thread comes
// first, the drawing thread included, so a helper that is slow to wake (or
// not scheduled at all on a busy host) leaves its parts to the others
// instead of holding the primitive up. Between primitives a helper spins a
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
constexpr auto kSpinFor = std::chrono::microseconds(1000);

struct alignas(64) Helper {
  std::atomic<uint32_t> posted{0};  // the generation of the last job posted
  std::atomic<bool> sleeping{false};
};

// The job of the moment, written before its generation is published.
struct Job {
  void (*draw)(void*, int) = nullptr;
  void* ctx = nullptr;
};

// The claim word: generation << 32 | parts << 16 | next part to claim. A
// claim succeeds only while its generation is current, and the job stays
// current until every part is done, so a claimed part's job is still there.
constexpr uint64_t Claim(uint32_t gen, int parts, int next) {
  return uint64_t{gen} << 32 | uint64_t(parts) << 16 | uint64_t(next);
}

Helper g_helpers[kMaxThreads];  // [0] unused: the drawing thread
Job g_job;
alignas(64) std::atomic<uint64_t> g_claim{0};
alignas(64) std::atomic<int> g_done{0};  // parts of the current job drawn
uint32_t g_generation = 0;               // written by the drawing thread only
std::atomic<bool> g_on{true};
std::atomic<int> g_threads{0};  // 0: helpers not started yet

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

// Claims and draws parts of generation `gen` until none is left.
void DrawClaimed(uint32_t gen) {
  uint64_t c = g_claim.load(std::memory_order_acquire);
  for (;;) {
    const int parts = static_cast<int>((c >> 16) & 0xFFFF), next = static_cast<int>(c & 0xFFFF);
    if (static_cast<uint32_t>(c >> 32) != gen || next >= parts) return;
    if (!g_claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    g_job.draw(g_job.ctx, next);
    g_done.fetch_add(1, std::memory_order_release);
    c = g_claim.load(std::memory_order_acquire);
  }
}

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
    DrawClaimed(seen);
  }
  return nullptr;
}

// Starts the helpers once; returns the number of drawing threads (1: none).
int StartHelpers() {
  int threads = g_threads.load(std::memory_order_acquire);
  if (threads != 0) return threads;
  // Drawing runs under the GS lock, so one caller at a time gets here.
  const int want = std::min(CPU_COUNT(&g_processCpus), kMaxThreads);
  threads = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setaffinity_np(&attr, sizeof g_processCpus, &g_processCpus);
  for (int p = 1; p < want; ++p) {
    pthread_t t;
    if (pthread_create(&t, &attr, &HelperMain, &g_helpers[p]) != 0) break;
    pthread_setname_np(t, "gs-band");
    threads = p + 1;
  }
  pthread_attr_destroy(&attr);
  g_threads.store(threads, std::memory_order_release);
  return threads;
}

}  // namespace

int DrawParts() { return g_on.load(std::memory_order_relaxed) && StartHelpers() > 1 ? kMaxParts : 1; }

void SetBands(bool on) { g_on.store(on, std::memory_order_relaxed); }

void DrawBands(void (*draw)(void* ctx, int part), void* ctx) {
  const int parts = DrawParts();
  const int threads = g_threads.load(std::memory_order_relaxed);
  const uint32_t gen = ++g_generation;
  g_job.draw = draw, g_job.ctx = ctx;
  g_done.store(0, std::memory_order_relaxed);
  g_claim.store(Claim(gen, parts, 0), std::memory_order_seq_cst);
  for (int p = 1; p < threads; ++p) {
    Helper& h = g_helpers[p];
    h.posted.store(gen, std::memory_order_seq_cst);
    if (h.sleeping.load(std::memory_order_seq_cst)) {
      h.sleeping.store(false, std::memory_order_relaxed);
      h.posted.notify_one();
    }
  }
  DrawClaimed(gen);
  // What is left was claimed by helpers that are drawing it now: spin, and
  // give the CPU away only when one is late (descheduled mid-part).
  for (int i = 0; g_done.load(std::memory_order_acquire) != parts; ++i) {
    if (i < 4000) {
      _mm_pause();
    } else {
      sched_yield();
    }
  }
}

}  // namespace console::gs::raster
