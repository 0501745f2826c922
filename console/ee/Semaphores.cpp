// EE kernel: semaphores.
#include "console/ee/Kernel.h"
#include "console/core/internal/KernelObjects.h"

using console::Cpu;
using console::KernelCall;
using console::KernelSection;
using console::KResult;

namespace {

constexpr Cpu kEe = Cpu::Ee;

int IdOr(KResult r, int id) { return r == KResult::Ok ? id : -1; }

}  // namespace

int CreateSema(SemaParam* param) {
  if (!param) return -1;
  console::VSema spec;
  spec.init = param->initCount;
  spec.max = param->maxCount;
  spec.attr = param->attr;
  spec.option = param->option;
  KernelCall k;
  int id = -1;
  KResult r = console::CreateSemaLocked(kEe, spec, &id);
  return IdOr(r, id);
}

int DeleteSema(int semaId) {
  KernelCall k;
  KResult r = console::DeleteSemaLocked(kEe, semaId);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return IdOr(r, semaId);
}

int SignalSema(int semaId) {
  KernelCall k;
  KResult r = console::SignalSemaLocked(kEe, semaId);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return IdOr(r, semaId);
}

int iSignalSema(int semaId) {
  KernelSection k;
  return IdOr(console::SignalSemaLocked(kEe, semaId), semaId);
}

int WaitSema(int semaId) {
  KernelCall k;
  return IdOr(console::WaitSemaLocked(k.lock(), kEe, semaId), semaId);
}

int PollSema(int semaId) {
  KernelCall k;
  return IdOr(console::PollSemaLocked(kEe, semaId), semaId);
}

int iPollSema(int semaId) {
  KernelSection k;
  return IdOr(console::PollSemaLocked(kEe, semaId), semaId);
}

int ReferSemaStatus(int semaId, SemaParam* info) {
  KernelCall k;
  console::VSema* s = console::FindSemaLocked(kEe, semaId);
  if (!s) return -1;
  if (info) {
    info->count = s->count;
    info->maxCount = s->max;
    info->initCount = s->init;
    info->numWaitThreads = static_cast<int>(s->waiters.size());
    info->attr = s->attr;
    info->option = static_cast<uint32_t>(s->option);
  }
  return semaId;
}
