#include "console/core/internal/KernelObjects.h"

#include <utility>

#include "console/core/Clock.h"
#include "console/core/internal/Events.h"

namespace console {
namespace {

// How a kernel numbers its objects: the EE reuses the lowest free number of a
// small table, the IOP counts up (so a stale id names nothing).
struct IdPolicy {
  bool reuseLowest;
  int limit;  // numbers stay below this
};

struct Numbering {
  IdPolicy threads;
  IdPolicy semas;
  int nextThread = 1;
  int nextSema = 1;
};

Numbering& NumberingOf(Cpu c) {
  static Numbering numbering[2] = {
      {IdPolicy{true, 256}, IdPolicy{true, 256}},
      {IdPolicy{false, 1 << 30}, IdPolicy{false, 1 << 30}},
  };
  return numbering[c == Cpu::Iop ? 1 : 0];
}

template <class Map>
int AllocId(const Map& used, const IdPolicy& policy, int& next) {
  if (policy.reuseLowest) {
    for (int id = 1; id < policy.limit; ++id)
      if (!used.count(id)) return id;
    return -1;
  }
  if (next >= policy.limit) return -1;
  return next++;
}

void InsertWaiter(VSema& s, VThread* t) {
  if (!s.priorityOrder) {
    s.waiters.push_back(t);
    return;
  }
  auto it = s.waiters.begin();
  while (it != s.waiters.end() && (*it)->priority <= t->priority) ++it;
  s.waiters.insert(it, t);
}

bool EraseWaiter(VSema& s, VThread* t) {
  for (auto it = s.waiters.begin(); it != s.waiters.end(); ++it) {
    if (*it == t) {
      s.waiters.erase(it);
      return true;
    }
  }
  return false;
}

void OnDelayDone(void* ctx, uintptr_t) {
  auto* t = static_cast<VThread*>(ctx);
  t->delayEvent = 0;
  if (t->state == ThreadState::Waiting && t->wait == WaitKind::Delay) WakeLocked(t, WaitResult::Ok);
}

}  // namespace

// ---------------------------------------------------------------------------
// Threads.

VThread* FindThreadLocked(Cpu c, int id) {
  if (id == 0) {
    VThread* self = Self();
    return self && self->cpu == c ? self : nullptr;
  }
  auto& threads = CpuState(c).threads;
  auto it = threads.find(id);
  return it == threads.end() ? nullptr : it->second;
}

int SelfIdLocked(Cpu c) {
  VThread* self = Self();
  return self && self->cpu == c ? self->id : -1;
}

KResult CreateThreadLocked(Cpu c, ThreadSpec spec, int* id) {
  ReapLocked();
  VCpu& cpu = CpuState(c);
  Numbering& n = NumberingOf(c);
  int newId = AllocId(cpu.threads, n.threads, n.nextThread);
  if (newId < 0) return KResult::NoMemory;
  auto* t = new VThread;
  t->cpu = c;
  t->id = newId;
  t->priority = t->initPriority = spec.priority;
  t->entry = spec.entry;
  t->body = std::move(spec.body);
  t->attr = spec.attr;
  t->option = spec.option;
  t->gp = spec.gp;
  t->userStack = spec.userStack;
  t->userStackSize = spec.userStackSize;
  if (!AllocateStack(t->host, c, spec.stackSize)) {
    delete t;
    return KResult::NoMemory;
  }
  cpu.threads[newId] = t;
  *id = newId;
  return KResult::Ok;
}

KResult StartThreadLocked(KernelLock& lock, Cpu c, int id, void* arg) {
  ReapLocked();
  VThread* t = FindThreadLocked(c, id);
  if (!t) return KResult::BadId;
  if (t->state != ThreadState::Dormant) return KResult::NotDormant;
  // A thread started again reuses its stack: its last pthread must be gone.
  RetireHostThreadLocked(lock, t);
  if (FindThreadLocked(c, id) != t || t->state != ThreadState::Dormant) return KResult::NotDormant;
  t->priority = t->initPriority;
  t->wakeupCount = 0;
  t->intrDisabled = false;
  t->killed = false;
  t->deleteWhenDone = false;
  t->hasBaton = false;
  t->pinnedCpu = -1;  // a new pthread may run anywhere
  t->arg = arg;
  if (!LaunchHostThread(t)) return KResult::NoMemory;
  MakeReadyLocked(t);
  return KResult::Ok;
}

KResult DeleteThreadLocked(KernelLock& lock, Cpu c, int id) {
  VThread* t = FindThreadLocked(c, id);
  if (!t) return KResult::BadId;
  if (t == Self()) return KResult::IllegalThread;
  if (t->state != ThreadState::Dormant) return KResult::NotDormant;
  RetireHostThreadLocked(lock, t);
  if (FindThreadLocked(c, id) != t) return KResult::BadId;
  CpuState(c).threads.erase(t->id);
  FreeStack(t->host, c);
  WaitForWakesLocked();
  delete t;
  return KResult::Ok;
}

KResult TerminateThreadLocked(KernelLock&, Cpu c, int id) {
  VThread* t = FindThreadLocked(c, id);
  if (!t) return KResult::BadId;
  if (t == Self()) return KResult::IllegalThread;
  if (t->state == ThreadState::Dormant) return KResult::Dormant;
  if (t->hasBaton) return KResult::IllegalContext;  // it runs: only a foreign host thread could ask
  UnlinkLocked(t);
  t->state = ThreadState::Dormant;
  t->wait = WaitKind::None;
  t->killed = true;  // its pthread wakes and leaves without running anything
  t->cv.notify_one();
  return KResult::Ok;
}

void UnlinkLocked(VThread* t) {
  if (t->state == ThreadState::Ready) {
    CpuState(t->cpu).ready.Remove(t);
    return;
  }
  if (t->state != ThreadState::Waiting) return;
  switch (t->wait) {
    case WaitKind::Sema:
      if (VSema* s = FindSemaLocked(t->cpu, t->waitId)) EraseWaiter(*s, t);
      break;
    case WaitKind::Delay:
      CancelEventLocked(t->delayEvent);
      t->delayEvent = 0;
      break;
    case WaitKind::IopIdle:
      if (K().iopRunCaller == t) K().iopRunCaller = nullptr;
      break;
    default:
      break;
  }
}

void ExitSelf(Cpu c, bool deleteAfter) {
  VThread* self = Self();
  {
    KernelSection k;
    if (!MayBlockLocked(c)) return;
    self->deleteWhenDone = deleteAfter;
  }
  LeaveThread(self);
}

KResult SleepSelfLocked(KernelLock& lock, Cpu c) {
  if (!MayBlockLocked(c)) return KResult::IllegalContext;
  VThread* self = Self();
  if (self->wakeupCount > 0) {
    --self->wakeupCount;
    return KResult::Ok;
  }
  BlockLocked(lock, WaitKind::Sleep, 0);
  return KResult::Ok;
}

KResult WakeupThreadLocked(Cpu c, int id) {
  VThread* t = FindThreadLocked(c, id);
  if (!t) return KResult::BadId;
  if (t == Self()) return KResult::IllegalThread;
  if (t->state == ThreadState::Dormant) return KResult::Dormant;
  if (t->state == ThreadState::Waiting && t->wait == WaitKind::Sleep)
    WakeLocked(t, WaitResult::Ok);
  else
    ++t->wakeupCount;
  return KResult::Ok;
}

KResult ChangePriorityLocked(Cpu c, int id, int priority, int* previous) {
  VThread* t = FindThreadLocked(c, id);
  if (!t) return KResult::BadId;
  if (t->state == ThreadState::Dormant) return KResult::Dormant;
  if (priority < 0 || priority >= kPriorityLevels) return KResult::BadPriority;
  if (previous) *previous = t->priority;
  if (t->state == ThreadState::Ready) {
    // It goes behind the threads already waiting at its new level.
    CpuState(c).ready.Remove(t);
    t->priority = priority;
    CpuState(c).ready.PushBack(t);
  } else if (t->state == ThreadState::Waiting && t->wait == WaitKind::Sema) {
    VSema* s = FindSemaLocked(c, t->waitId);
    bool queued = s && EraseWaiter(*s, t);
    t->priority = priority;
    if (queued) InsertWaiter(*s, t);
  } else {
    t->priority = priority;
  }
  return KResult::Ok;
}

KResult DelaySelfLocked(KernelLock& lock, Cpu c, uint64_t cycles) {
  if (!MayBlockLocked(c)) return KResult::IllegalContext;
  VThread* self = Self();
  self->delayEvent = ScheduleEventLocked(ClockCycles() + cycles, OnDelayDone, self, 0, EventWakes::Certain);
  BlockLocked(lock, WaitKind::Delay, 0);
  return KResult::Ok;
}

// ---------------------------------------------------------------------------
// Semaphores.

VSema* FindSemaLocked(Cpu c, int id) {
  auto& semas = CpuState(c).semas;
  auto it = semas.find(id);
  return it == semas.end() ? nullptr : it->second;
}

KResult CreateSemaLocked(Cpu c, const VSema& spec, int* id) {
  if (spec.init < 0 || spec.max < 1 || spec.init > spec.max) return KResult::BadArgument;
  VCpu& cpu = CpuState(c);
  Numbering& n = NumberingOf(c);
  int newId = AllocId(cpu.semas, n.semas, n.nextSema);
  if (newId < 0) return KResult::NoMemory;
  auto* s = new VSema(spec);
  s->id = newId;
  s->count = spec.init;
  s->waiters.clear();
  cpu.semas[newId] = s;
  *id = newId;
  return KResult::Ok;
}

KResult DeleteSemaLocked(Cpu c, int id) {
  VSema* s = FindSemaLocked(c, id);
  if (!s) return KResult::BadId;
  CpuState(c).semas.erase(id);
  for (VThread* t : s->waiters) WakeLocked(t, WaitResult::Deleted);
  delete s;
  return KResult::Ok;
}

KResult SignalSemaLocked(Cpu c, int id) {
  VSema* s = FindSemaLocked(c, id);
  if (!s) return KResult::BadId;
  if (!s->waiters.empty()) {
    // The count stays at zero: the signal goes straight to the first waiter.
    VThread* t = s->waiters.front();
    s->waiters.pop_front();
    WakeLocked(t, WaitResult::Ok);
    return KResult::Ok;
  }
  if (s->count >= s->max) return KResult::Overflow;
  ++s->count;
  return KResult::Ok;
}

KResult WaitSemaLocked(KernelLock& lock, Cpu c, int id) {
  VSema* s = FindSemaLocked(c, id);
  if (!s) return KResult::BadId;
  if (!MayBlockLocked(c)) return KResult::IllegalContext;
  if (s->count > 0) {
    --s->count;
    return KResult::Ok;
  }
  InsertWaiter(*s, Self());
  return BlockLocked(lock, WaitKind::Sema, id) == WaitResult::Deleted ? KResult::Deleted : KResult::Ok;
}

KResult PollSemaLocked(Cpu c, int id) {
  VSema* s = FindSemaLocked(c, id);
  if (!s) return KResult::BadId;
  if (s->count == 0) return KResult::Zero;
  --s->count;
  return KResult::Ok;
}

}  // namespace console

// ---------------------------------------------------------------------------
// Power-on.

namespace console {
namespace {

// Ends a thread's pthread (it leaves from where it waits) and frees it.
void DiscardThreadLocked(KernelLock& lock, VThread* t) {
  if (t->host.launched && !t->host.finished) {
    UnlinkLocked(t);
    t->state = ThreadState::Dormant;
    t->wait = WaitKind::None;
    t->hasBaton = false;
    t->killed = true;
    t->cv.notify_one();
  }
  RetireHostThreadLocked(lock, t);
  FreeStack(t->host, t->cpu);
  WaitForWakesLocked();
  delete t;
}

}  // namespace

void ResetKernelObjectsLocked(KernelLock& lock, VThread* keep) {
  Kernel& k = K();
  k.iopRunCaller = nullptr;
  for (VThread*& holder : k.holder)
    if (holder != keep) holder = nullptr;
  for (VCpu& cpu : k.cpus) {
    decltype(cpu.threads) threads;
    threads.swap(cpu.threads);
    for (auto& [id, t] : threads)
      if (t != keep) DiscardThreadLocked(lock, t);
    for (auto& [id, s] : cpu.semas) delete s;
    cpu.semas.clear();
    cpu.ready = ReadyQueue{};
  }
  // Threads that deleted themselves: wait until their pthreads are gone.
  while (!k.zombies.empty()) {
    k.reapCv.wait(lock, [&] {
      for (VThread* t : k.zombies)
        if (t->host.finished) return true;
      return false;
    });
    ReapLocked();
  }
  for (Cpu c : {Cpu::Ee, Cpu::Iop}) {
    Numbering& n = NumberingOf(c);
    n.nextThread = 1;
    n.nextSema = 1;
  }
  if (keep) {
    keep->id = NumberingOf(keep->cpu).threads.reuseLowest ? 1 : NumberingOf(keep->cpu).nextThread++;
    keep->wakeupCount = 0;
    keep->intrDisabled = false;
    CpuState(keep->cpu).threads[keep->id] = keep;
  }
  k.lastWakeCycle = ClockCycles();
}

}  // namespace console
