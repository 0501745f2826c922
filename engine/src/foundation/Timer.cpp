#include "foundation/Timer.h"

#include <atomic>
#include <new>

#include "console/core/Clock.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"

namespace vrk {
namespace {

constexpr float kSecondsPerCycle = 3.390842e-9f;  // 1 / 294,912,000
constexpr MemCategory kCategoryDebug = kMemDebug;

// The 64-bit extension of the counter, shared by every timer.
uint64_t s_cycles64 = 0;
uint32_t s_lastCount = 0;
int s_liveTimers = 0;

}  // namespace

uint32_t GetCycleCount() {
  uint32_t count = console::ReadCycleCounter();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return count;
}

uint32_t PeekCycleCount() {
  auto count = static_cast<uint32_t>(console::ClockCycles());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return count;
}

uint32_t GetCyclesPerMicrosecond() { return kCyclesPerMicrosecond; }

uint32_t ElapsedMicroseconds(uint32_t start, uint32_t now) {
  return (now - start) / kCyclesPerMicrosecond;  // unsigned: wraps correctly
}

uint32_t GetElapsedMicroseconds(uint32_t start) { return ElapsedMicroseconds(start, GetCycleCount()); }

uint64_t ExtendCycleCount(uint32_t counter) {
  // The modular difference covers a wrap (counter below the last reading)
  // and an unchanged counter alike.
  s_cycles64 += static_cast<uint32_t>(counter - s_lastCount);
  s_lastCount = counter;
  return s_cycles64;
}

uint64_t GetCycles64() { return ExtendCycleCount(PeekCycleCount()); }

float CyclesToSeconds(uint64_t cycles) { return static_cast<float>(cycles) * kSecondsPerCycle; }

uint32_t CyclesToMilliseconds(uint64_t cycles) {
  float ms = CyclesToSeconds(cycles) * 1000.0f + 0.5f;
  if (!(ms < 4294967296.0f)) return 0xFFFFFFFFu;  // beyond 49 days of cycles
  return static_cast<uint32_t>(ms);
}

// ---- Timer ----

Timer::Timer() {
  if (++s_liveTimers == 1) {
    s_cycles64 = 0;
    s_lastCount = PeekCycleCount();
  }
  Lap();
}

Timer::Timer(const Timer& other) : value_(other.value_) { ++s_liveTimers; }

Timer::~Timer() { --s_liveTimers; }

uint64_t Timer::Lap() {
  uint64_t now = GetCycles64();
  uint64_t elapsed = now - value_;
  value_ = now;
  return elapsed;
}

int Timer::GetLiveCount() { return s_liveTimers; }

// ---- timing service and display ----

TimingService* TimingService::s_instance = nullptr;
TimerDisplay* TimerDisplay::s_instance = nullptr;

TimingService::~TimingService() = default;

int TimerDisplay::ModeFromShowType(int showType) {
  return showType >= 0 && showType <= 2 ? showType : 3;
}

TimerDisplay::TimerDisplay() {
  int showType = kDefaultShowType;
  if (CommandLine* options = CommandLine::s_instance) {
    showType = options->GetInt(Symbol("TimerShowType", false), kDefaultShowType);
  }
  mode_ = ModeFromShowType(showType);
}

int TimerDisplay::AddTimer(const Symbol& name) {
  if (count_ >= kMaxTimers) return -1;
  names_[count_] = name;
  return count_++;
}

Symbol TimerDisplay::GetTimerName(int i) const {
  if (i < 0 || i >= count_) return Symbol();
  return names_[i];
}

namespace {
// Where the running timed section's own time starts: sections nested in it
// move it on by their length.
uint32_t g_sectionMark = 0;
}  // namespace

TimedSection::TimedSection(int timer) : timer_(timer), saved_(g_sectionMark), start_(PeekCycleCount()) {
  g_sectionMark = start_;
}

TimedSection::~TimedSection() {
  const uint32_t end = PeekCycleCount();
  if (TimerDisplay* display = TimerDisplay::Get()) display->AddToTotal(timer_, end - g_sectionMark);
  g_sectionMark = saved_ + (end - start_);
}

void TimerDisplay::Create() {
  Destroy();
  Alloc::EnsureInit();
  if (void* p = Alloc::s_defAllocator->Alloc(sizeof(TimingService), kCategoryDebug)) {
    TimingService::s_instance = new (p) TimingService();
  }
  s_instance = new TimerDisplay();
}

void TimerDisplay::Destroy() {
  delete s_instance;
  s_instance = nullptr;
  if (TimingService* service = TimingService::s_instance) {
    service->~TimingService();
    Alloc::s_defAllocator->Free(service);
    TimingService::s_instance = nullptr;
  }
}

}  // namespace vrk
