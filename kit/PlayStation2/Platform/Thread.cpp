#include "kit/Core/Thread.h"

#include "console/core/Clock.h"
#include "console/ee/Kernel.h"
#include "kit/Core/Semaphore.h"
#include "kit/Core/ThreadVariable.h"

namespace Kit {

uint8_t g_useThreads = 1;
uint8_t g_threadSafeOperation = 1;

namespace {

// An alarm's longest delay is 65535 horizontal-blank ticks (about 4.1 s):
// longer waits run in rounds of this many cycles at most.
constexpr uint16_t kMaxAlarmTicks = 0xFFFF;

// The fewest ticks whose span covers cycles.
uint16_t TicksCovering(uint64_t cycles) {
  uint64_t ticks = console::HblankCount(cycles);
  while (ticks < kMaxAlarmTicks && console::HblankTicksToCycles(ticks) < cycles) ++ticks;
  if (ticks == 0) ticks = 1;
  return static_cast<uint16_t>(ticks > kMaxAlarmTicks ? kMaxAlarmTicks : ticks);
}

void SignalOnAlarm(int, uint16_t, void* sema) { iSignalSema(static_cast<int>(reinterpret_cast<intptr_t>(sema))); }

}  // namespace

Thread::Thread(const char* name) : name_(name) {}

Thread::~Thread() {
  if (id_ >= 0) DeleteThread(id_);
  MemoryManager::Free(nullptr, stack_, kAllocBuffer);
}

bool Thread::Launch(Entry entry, void* arg) {
  if (id_ >= 0) return false;
  entry_ = entry;
  arg_ = arg;
  // The console gives host code a deeper stack of its own; this one is the
  // thread object's as the kernel sees it.
  stack_ = MemoryManager::Allocate(nullptr, kStackSize, __FILE__, __LINE__, kAllocBuffer);
  ThreadParam p{};
  p.func = &Thread::Body;
  p.stack = stack_;
  p.stackSize = static_cast<int>(kStackSize);
  p.initPriority = kBasePriority;
  id_ = CreateThread(&p);
  if (id_ < 0) return false;
  if (StartThread(id_, this) < 0) {
    DeleteThread(id_);
    id_ = -1;
    return false;
  }
  return true;
}

void Thread::Body(void* self) {
  auto* t = static_cast<Thread*>(self);
  t->kitThreadId_ = GetThreadId();
  t->entry_(t->arg_);
}

bool Thread::HasFinished() const { return id_ < 0 || ReferThreadStatus(id_, nullptr) == kEeThreadDormant; }

bool Thread::SetPriority(int priority) { return id_ >= 0 && ChangeThreadPriority(id_, priority) >= 0; }

bool Thread::IsCurrent() const { return id_ >= 0 && ::GetThreadId() == id_; }

int Thread::GetPriority() const {
  ThreadParam p{};
  if (id_ < 0 || ReferThreadStatus(id_, &p) < 0) return -1;
  return p.currentPriority;
}

void Thread::Sleep(uint32_t ms) {
  if (ms == 0) {
    ThreadParam self{};
    ReferThreadStatus(0, &self);
    RotateThreadReadyQueue(self.currentPriority);
    return;
  }
  Semaphore wake(0);
  WaitFor(wake, ms);
}

bool Thread::WaitFor(Semaphore& semaphore, uint32_t ms) {
  if (ms == kInfinite) return semaphore.Wait();
  const int sema = semaphore.GetId();
  const uint64_t deadline = console::ClockCycles() + console::MicrosecondsToCycles(uint64_t{ms} * 1000);
  for (;;) {
    const uint64_t now = console::ClockCycles();
    if (now >= deadline) return semaphore.TryWait();
    const int alarm = SetAlarm(TicksCovering(deadline - now), &SignalOnAlarm, reinterpret_cast<void*>(static_cast<intptr_t>(sema)));
    if (alarm < 0) return semaphore.TryWait();  // no alarm free: look once
    WaitSema(sema);
    if (ReleaseAlarm(alarm) >= 0) return true;  // a signal came before the alarm
    // The alarm's own signal woke us; a real one may be waiting beside it.
    if (PollSema(sema) >= 0) return true;
  }
}

}  // namespace Kit
