// IOP kernel: semaphores.
#include "console/iop/internal/Errors.h"

namespace iop {
namespace {

using console::KResult;
using detail::Code;
using detail::kIop;

int SemaCode(KResult r) { return Code(r, kErrUnknownSemaId); }

}  // namespace

int CreateSema(iop_sema* param) {
  if (!param) return kErrError;
  console::VSema spec;
  spec.init = param->initial;
  spec.max = param->max;
  spec.attr = param->attr;
  spec.option = param->option;
  spec.priorityOrder = (param->attr & kSemaAttrPriority) != 0;
  console::KernelCall k;
  int id = -1;
  KResult r = console::CreateSemaLocked(kIop, spec, &id);
  return r == KResult::Ok ? id : SemaCode(r);
}

int DeleteSema(int semaId) {
  console::KernelCall k;
  KResult r = console::DeleteSemaLocked(kIop, semaId);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return SemaCode(r);
}

int SignalSema(int semaId) {
  console::KernelCall k;
  KResult r = console::SignalSemaLocked(kIop, semaId);
  if (r == KResult::Ok) console::RescheduleLocked(k.lock());
  return SemaCode(r);
}

int iSignalSema(int semaId) {
  console::KernelSection k;
  return SemaCode(console::SignalSemaLocked(kIop, semaId));
}

int WaitSema(int semaId) {
  console::KernelCall k;
  return SemaCode(console::WaitSemaLocked(k.lock(), kIop, semaId));
}

int PollSema(int semaId) {
  console::KernelCall k;
  return SemaCode(console::PollSemaLocked(kIop, semaId));
}

}  // namespace iop
