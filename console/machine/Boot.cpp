#include "console/machine/Boot.h"

#include <mutex>
#include <utility>

#include "console/ee/internal/Dispatch.h"
#include "console/gs/Gs.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/KernelObjects.h"
#include "console/core/internal/Scheduler.h"
#include "console/sif/internal/PowerOn.h"
#include "console/sif/SifCmd.h"

namespace console {

void BootConsole(bool realtime) {
  static std::once_flag once;
  std::call_once(once, [realtime] {
    {
      KernelSection k;
      CpuState(Cpu::Ee).dispatch = &ee::DispatchLine;
      SetLineStateLocked(Cpu::Ee, kAlarmLine, true, true);
      CpuState(Cpu::Iop).dispatch = &sif::DispatchIopLine;  // SIF commands
    }
    // The display follows VBlank from boot, so screenshots and the window
    // show frames before the program first touches the GS. It starts before
    // the clock does: in real time VBlanks would otherwise pass unseen while
    // it opens its files, and the frame log would not begin at VBlank 1.
    gs::StartDisplayOutput();
    BootScheduler(realtime);
  });
}

bool StartEeMainThread(std::function<void()> body) {
  KernelSection k;
  ThreadSpec spec;
  spec.body = std::move(body);
  spec.priority = kEeMainPriority;
  spec.stackSize = kEeMainStack;
  int id = -1;
  if (CreateThreadLocked(Cpu::Ee, std::move(spec), &id) != KResult::Ok) return false;
  // Started under one lock: neither runs before the other exists (an IOP
  // thread alone, asleep, would be a deadlock).
  return StartThreadLocked(k.lock(), Cpu::Ee, id, nullptr) == KResult::Ok && sif::StartFileServiceLocked(k.lock());
}

}  // namespace console
