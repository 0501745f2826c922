// The helper threads that draw parts of posted primitives. They are plain
// host threads (made with pthread_create: the console layer never takes the
// program's heap), started on first use: one fewer than half the CPUs the
// process may use (none when it is pinned to one).
//
// Jobs go in a ring of kRing slots; job n (from 1) has one task per part,
// and tasks are claimed one at a time by whichever thread comes first. The
// drawing thread posts and goes on (the program's own work runs beside the
// drawing), and claims tasks itself only while it waits for a slot or for
// the drawing to finish. So a helper that is slow to wake (or not scheduled
// at all on a busy host) leaves its parts to the others, and a forked
// process, which has no helpers, draws everything itself when it waits. A thread
// first asks for the part it drew last in the next job (its rows are still
// in its caches, and it drew the part before), else for a part of the oldest
// job that has one left. Either way part p of job n is claimed only once
// part p of job n - 1 was, and a task waits until that one is drawn.
//
// Every wait spins for a few microseconds only (a frame's primitives come in
// runs, and a part is drawn in about that time), then sleeps on a futex: a
// thread that spins longer takes the CPU from the very threads it waits for
// when the host has other work. A poster wakes one sleeping helper, and a
// helper that claims a task while others are left wakes the next, so that
// the drawing thread makes at most one system call per job. The exception:
// while the drawing thread runs a transfer to the GS (SetFeeding), batches
// keep coming a few microseconds apart, and a helper waits for the next one
// awake (up to kFeedSpinFor): waking a sleeping thread costs about as long
// as those gaps, and several times more on some virtual machines, where
// helpers that sleep between batches make the drawing slower than one
// thread alone. A paused helper never spins so (see g_paused).
//
// Only the drawing thread (holding the GS lock) posts, finishes and counts
// jobs.
#include "console/gs/internal/Bands.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>

#include <immintrin.h>

namespace console::gs::raster {
namespace {

using Clock = std::chrono::steady_clock;

// How long a waiting thread spins before it sleeps, and how long a helper
// spins at most while the drawing thread feeds the GS.
constexpr auto kSpinFor = std::chrono::microseconds(4);
constexpr auto kFeedSpinFor = std::chrono::microseconds(500);

// Whether the drawing thread is running a transfer to the GS with the
// helpers on (not paused).
std::atomic<bool> g_feeding{false};
thread_local bool t_helper = false;
constexpr int kRing = 4;
constexpr uint64_t kParts = kMaxParts;

// Spins until ready() holds (true) or for kSpinFor, a helper for up to
// kFeedSpinFor while the GS is fed (false).
template <typename Ready>
bool Spin(Ready ready) {
  const auto start = Clock::now();
  for (int i = 0;; ++i) {
    if (ready()) return true;
    _mm_pause();
    if ((i & 15) != 15) continue;
    const auto spun = Clock::now() - start;
    if (spun > kSpinFor && !(t_helper && g_feeding.load(std::memory_order_relaxed) && spun < kFeedSpinFor)) return false;
  }
}

// A condition threads sleep on: a waiter counts itself in, reads the
// sequence number, looks at its condition once more and sleeps unless the
// number moved; a notifier changes the condition, bumps the number and makes
// the system call only when someone sleeps. The counts and the number are
// sequentially consistent, so either the waiter sees the change or the
// notifier sees the waiter.
struct alignas(64) Event {
  std::atomic<uint32_t> seq{0};
  std::atomic<uint32_t> sleepers{0};

  void Notify(int threads) {
    seq.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) != 0)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq), FUTEX_WAKE_PRIVATE, threads, nullptr, nullptr, 0);
  }
  bool HasSleepers() const { return sleepers.load(std::memory_order_seq_cst) != 0; }
  // Returns once ready() holds: spins kSpinFor (a helper, while the GS is
  // fed, up to kFeedSpinFor), then sleeps until notified.
  template <typename Ready>
  void Wait(Ready ready) {
    if (Spin(ready)) return;
    for (;;) {
      sleepers.fetch_add(1, std::memory_order_seq_cst);
      const uint32_t seen = seq.load(std::memory_order_seq_cst);
      if (ready()) {
        sleepers.fetch_sub(1, std::memory_order_relaxed);
        return;
      }
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
      sleepers.fetch_sub(1, std::memory_order_relaxed);
      if (ready()) return;
    }
  }
};

constexpr uint32_t kAllParts = (1u << kMaxParts) - 1;

// A job is a batch of primitives, drawn in order within each part: each
// entry is an EntryHead and its rows object, at 16-byte boundaries.
struct EntryHead {
  RowsFn draw;
  uint64_t primitive;
  uint32_t next;  // offset of the next entry
  int y0, y1;     // the rows it may draw: parts with none there skip it
};
constexpr size_t kHeadBytes = (sizeof(EntryHead) + 15) & ~size_t{15};
constexpr size_t kBatchBytes = 16384;
static_assert(kHeadBytes + kJobBytes <= kBatchBytes);
// A batch is posted once its primitives reach this many pixels (or it is
// full, or someone waits for it): jobs of a few pixels each would cost more
// in claims and wake-ups than their parts save.
constexpr int64_t kBatchPixels = 8192;

struct alignas(64) Job {
  std::atomic<uint64_t> claimed{0};  // the job's number << 32 | the parts claimed
  uint32_t used = 0;                 // bytes of entries
  alignas(16) unsigned char entries[kBatchBytes];
  alignas(64) std::atomic<int> done{0};  // parts drawn
  uint64_t drawn[kMaxParts] = {};        // pixels per part
};

struct alignas(64) PartDone {
  std::atomic<uint64_t> job{0};  // the last job whose part this is was drawn
};

Event g_work;  // tasks posted: helpers wait here for them
// Parts drawn: a thread waits for the part before its task on that part's
// event, and for jobs to finish on g_jobDone, so that a drawn part wakes only
// those who wait for it.
Event g_partReady[kMaxParts];
Event g_jobDone;
Job g_ring[kRing];
PartDone g_partDone[kMaxParts];
alignas(64) std::atomic<uint64_t> g_postedJobs{0};
std::atomic<uint64_t> g_oldest{1};  // no job before it has a part left to claim
alignas(64) std::atomic<uint64_t> g_postedTasks{0};
alignas(64) std::atomic<uint64_t> g_claimedTasks{0};
alignas(64) std::atomic<uint64_t> g_finished{0};  // jobs wholly drawn
// The task this thread drew last.
thread_local uint64_t t_lastJob = 0;
thread_local int t_lastPart = -1;

// Helpers help only while the host has idle CPUs: on a host busy with
// other work each would only take its CPU time from another thread (often
// the drawing thread itself, where the scheduler queues it), and one may be
// descheduled in the middle of a part the drawing thread then waits for. So
// they pause (primitives are drawn whole on the drawing thread, the helpers
// sleep) while other work leaves them fewer than two CPUs, which is looked
// at every kBusyWindowJobs batches, and are tried again kPauseFor later.
constexpr uint64_t kBusyWindowJobs = 16;
constexpr auto kPauseFor = std::chrono::milliseconds(100);
uint64_t g_windowStart = 0;
// The drawing thread pauses and resumes the helpers; SetFeeding, on the
// thread that runs a transfer, reads it.
std::atomic<bool> g_paused{false};
std::atomic<bool> g_pausable{true};
Clock::time_point g_pausedUntil;
int g_pauseChecks = 0;
// Jobs posted (any thread may read it), and the drawing thread's own count
// of jobs whose pixels were counted.
std::atomic<uint64_t> g_jobs{0};
uint64_t g_counted = 0, g_pixels = 0;
// The batch being filled (job g_jobs, not posted yet) and its pixels.
bool g_open = false;
int64_t g_openPixels = 0;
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

void RunTask(uint64_t n, int part) {
  Job& j = g_ring[n % kRing];
  std::atomic<uint64_t>& before = g_partDone[part].job;
  if (before.load(std::memory_order_acquire) + 1 < n)
    g_partReady[part].Wait([&] { return before.load(std::memory_order_acquire) + 1 >= n; });
  uint64_t drawn = 0;
  for (uint32_t at = 0; at < j.used;) {
    const auto* head = reinterpret_cast<const EntryHead*>(j.entries + at);
    if (PartMeets(part, kMaxParts, head->y0, head->y1)) {
      SetCurrentPrimitive(head->primitive);
      drawn += head->draw(j.entries + at + kHeadBytes, part, kMaxParts);
    }
    at = head->next;
  }
  j.drawn[part] = drawn;
  t_lastJob = n, t_lastPart = part;
  // The job's count before the part's: once a job is wholly drawn, so is
  // every job before it (each part of it waited for the same part before),
  // so g_finished >= k means jobs 1..k are drawn and their slots are free.
  const bool finished = j.done.fetch_add(1, std::memory_order_acq_rel) + 1 == kMaxParts;
  if (finished) g_finished.fetch_add(1, std::memory_order_release);
  g_partDone[part].job.store(n, std::memory_order_release);
  g_partReady[part].Notify(INT_MAX);
  if (finished) g_jobDone.Notify(INT_MAX);
}

bool Unclaimed() {
  return g_claimedTasks.load(std::memory_order_acquire) < g_postedTasks.load(std::memory_order_acquire);
}

// Claims part p of job n if the job is in its slot and the part is free.
bool TryClaim(uint64_t n, int part) {
  Job& j = g_ring[n % kRing];
  const uint64_t bit = uint64_t{1} << part;
  uint64_t c = j.claimed.load(std::memory_order_acquire);
  do {
    if ((c >> 32) != n || (c & bit)) return false;
  } while (!j.claimed.compare_exchange_weak(c, c | bit, std::memory_order_acq_rel, std::memory_order_acquire));
  g_claimedTasks.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

// Claims a task: the part this thread drew last in the next job, else the
// first free part of the oldest job with one.
bool Claim(uint64_t& n, int& part) {
  const uint64_t posted = g_postedJobs.load(std::memory_order_acquire);
  if (t_lastPart >= 0 && t_lastJob + 1 <= posted && TryClaim(t_lastJob + 1, t_lastPart)) {
    n = t_lastJob + 1, part = t_lastPart;
    return true;
  }
  for (uint64_t m = g_oldest.load(std::memory_order_acquire); m <= posted; ++m) {
    const Job& j = g_ring[m % kRing];
    for (uint64_t c = j.claimed.load(std::memory_order_acquire); (c >> 32) == m && (c & kAllParts) != kAllParts;
         c = j.claimed.load(std::memory_order_acquire)) {
      const int free = __builtin_ctz(~static_cast<uint32_t>(c) & kAllParts);
      if (TryClaim(m, free)) {
        n = m, part = free;
        return true;
      }
    }
    uint64_t expected = m;  // every part of m is claimed (or m is long done)
    g_oldest.compare_exchange_strong(expected, m + 1, std::memory_order_acq_rel);
  }
  return false;
}

// Claims and draws one task; false when none is unclaimed.
bool DrawOne() {
  uint64_t n = 0;
  int part = 0;
  if (!Claim(n, part)) return false;
  RunTask(n, part);
  return true;
}

void* HelperMain(void*) {
  t_helper = true;
  for (;;) {
    uint64_t n = 0;
    int part = 0;
    if (!Claim(n, part)) {
      g_work.Wait(Unclaimed);
      continue;
    }
    if (Unclaimed() && g_work.HasSleepers()) g_work.Notify(1);  // the next helper takes the next task
    RunTask(n, part);
  }
  return nullptr;
}

// Draws tasks until done() holds; with none left to claim, sleeps until a
// part is drawn.
template <typename Done>
void DrawUntil(Done done) {
  while (!done())
    if (!DrawOne()) g_jobDone.Wait([&] { return done() || Unclaimed(); });
}

// A forked process has no helpers: what they would draw must be drawn
// before the fork.
void DrainBeforeFork() {
  g_jobDone.Wait([] { return g_finished.load(std::memory_order_acquire) == g_postedJobs.load(std::memory_order_acquire); });
}

// Starts the helpers once; returns the number of drawing threads (1: none).
int StartHelpers() {
  int threads = g_threads.load(std::memory_order_acquire);
  if (threads != 0) return threads;
  // Drawing runs under the GS lock, so one caller at a time gets here.
  // Half the CPUs the process may use: the console's own threads (the IOP,
  // the sound mixer) run beside the drawing thread, and helpers waiting
  // awake while the GS is fed must not take their CPUs. Measured on the
  // sample level with 8 CPUs, 4 drawing threads beat 7 by a tenth of the
  // frame's wall time, at two thirds of the CPU time.
  const int want = std::min((CPU_COUNT(&g_processCpus) + 1) / 2, kMaxThreads);
  threads = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setaffinity_np(&attr, sizeof g_processCpus, &g_processCpus);
  for (int p = 1; p < want; ++p) {
    pthread_t t;
    if (pthread_create(&t, &attr, &HelperMain, nullptr) != 0) break;
    pthread_setname_np(t, "gs-band");
    threads = p + 1;
  }
  pthread_attr_destroy(&attr);
  if (threads > 1) pthread_atfork(&DrainBeforeFork, nullptr, nullptr);
  g_threads.store(threads, std::memory_order_release);
  return threads;
}

// Counts the pixels of finished jobs not counted yet (their parts' writes
// are seen through the acquire of g_finished).
void CountFinished() {
  const uint64_t finished = g_finished.load(std::memory_order_acquire);
  for (; g_counted < finished; ++g_counted) {
    const Job& j = g_ring[(g_counted + 1) % kRing];
    for (uint64_t px : j.drawn) g_pixels += px;
  }
}

}  // namespace

namespace {
// Whether the host leaves fewer than two CPUs to the helpers: the kernel's
// count of runnable threads in /proc/loadavg ("... 3/900 1234"), less this
// process's drawing thread and helpers that are not asleep, is the other
// work; the helpers have the CPUs it leaves beside the drawing thread.
bool HostBusy() {
  static const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return false;
  const char* p = slash;
  while (p > text && p[-1] >= '0' && p[-1] <= '9') --p;
  long running = 0;
  for (; p < slash; ++p) running = running * 10 + (*p - '0');
  const long helpers = g_threads.load(std::memory_order_relaxed) - 1;
  long sleepers = g_work.sleepers.load(std::memory_order_relaxed);
  for (const Event& e : g_partReady) sleepers += e.sleepers.load(std::memory_order_relaxed);
  const long asleep = std::min<long>(helpers, sleepers);
  const long others = running - 1 - (helpers - asleep);
  return cpus - 1 - others < 2;
}

void Pause() {
  g_paused.store(true, std::memory_order_relaxed);
  if (g_pausable.load(std::memory_order_relaxed)) g_feeding.store(false, std::memory_order_relaxed);
  g_pausedUntil = Clock::now() + kPauseFor;
}

// Whether the helpers are paused (see kBusyWindowJobs); the clock is read only
// now and then.
bool Paused() {
  if (!g_pausable.load(std::memory_order_relaxed)) return false;
  const bool paused = g_paused.load(std::memory_order_relaxed);
  if (!paused || (++g_pauseChecks & 63) != 0) return paused;
  if (Clock::now() < g_pausedUntil) return true;
  if (HostBusy()) {
    Pause();
    return true;
  }
  g_paused.store(false, std::memory_order_relaxed);
  g_windowStart = g_jobs.load(std::memory_order_relaxed);
  return false;
}

// After each window of posted batches: pauses the helpers when the host has
// become busy.
void JudgeWindow(uint64_t n) {
  if (n < g_windowStart + kBusyWindowJobs) return;
  g_windowStart = n;
  if (HostBusy()) Pause();
}
}  // namespace

int DrawParts() {
  return g_on.load(std::memory_order_relaxed) && !Paused() && StartHelpers() > 1 ? kMaxParts : 1;
}

void SetBands(bool on) { g_on.store(on, std::memory_order_relaxed); }

void SetPausable(bool on) { g_pausable.store(on, std::memory_order_relaxed); }

void SetFeeding(bool on) {
  const bool paused = g_paused.load(std::memory_order_relaxed) && g_pausable.load(std::memory_order_relaxed);
  g_feeding.store(on && g_threads.load(std::memory_order_relaxed) > 1 && g_on.load(std::memory_order_relaxed) && !paused,
                  std::memory_order_relaxed);
}

bool JobsInFlight() { return g_finished.load(std::memory_order_acquire) != g_jobs.load(std::memory_order_acquire); }

namespace {
// Opens job g_jobs + 1 as a batch to fill, once its slot is free.
void OpenBatch() {
  const uint64_t n = g_jobs.load(std::memory_order_relaxed) + 1;
  g_jobs.store(n, std::memory_order_release);
  // The slot's last job must be drawn (and counted) before it is reused.
  if (n > kRing) DrawUntil([n] { return g_finished.load(std::memory_order_acquire) >= n - kRing; });
  CountFinished();
  Job& j = g_ring[n % kRing];
  j.used = 0;
  std::fill(std::begin(j.drawn), std::end(j.drawn), 0);
  j.done.store(0, std::memory_order_relaxed);
  g_open = true, g_openPixels = 0;
}

// Posts the open batch: its tasks may be claimed from now on.
void PostBatch() {
  if (!g_open) return;
  g_open = false;
  const uint64_t n = g_jobs.load(std::memory_order_relaxed);
  g_ring[n % kRing].claimed.store(n << 32, std::memory_order_release);
  g_postedJobs.store(n, std::memory_order_release);
  g_postedTasks.store(n * kParts, std::memory_order_seq_cst);
  g_work.Notify(1);
  JudgeWindow(n);
}
}  // namespace

uint64_t PostJob(RowsFn draw, const void* rows, size_t bytes, uint64_t primitive, int64_t pixels, int y0, int y1) {
  const size_t need = kHeadBytes + ((bytes + 15) & ~size_t{15});
  if (g_open && g_ring[g_jobs.load(std::memory_order_relaxed) % kRing].used + need > kBatchBytes) PostBatch();
  if (!g_open) OpenBatch();
  const uint64_t n = g_jobs.load(std::memory_order_relaxed);
  Job& j = g_ring[n % kRing];
  EntryHead head{draw, primitive, static_cast<uint32_t>(j.used + need), y0, y1};
  std::memcpy(j.entries + j.used, &head, sizeof head);
  std::memcpy(j.entries + j.used + kHeadBytes, rows, bytes);
  j.used += static_cast<uint32_t>(need);
  g_openPixels += pixels;
  if (g_openPixels >= kBatchPixels) PostBatch();
  return n;
}

bool JobDrawn(uint64_t n) { return g_finished.load(std::memory_order_acquire) >= n; }

void FinishJob(uint64_t n) {
  if (g_open && n >= g_jobs.load(std::memory_order_relaxed)) PostBatch();
  DrawUntil([n] { return JobDrawn(n); });
}

uint64_t FinishBands() {
  PostBatch();
  DrawUntil([] { return !JobsInFlight(); });
  CountFinished();
  const uint64_t pixels = g_pixels;
  g_pixels = 0;
  return pixels;
}

}  // namespace console::gs::raster
