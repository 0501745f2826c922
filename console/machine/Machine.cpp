#include "console/machine/Machine.h"

#include <cstdio>
#include <cstdlib>

#include "console/cdvd/Cdvd.h"
#include "console/dma/Dmac.h"
#include "console/ee/internal/Dispatch.h"
#include "console/gs/Gs.h"
#include "console/mc/Mc.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/KernelObjects.h"
#include "console/core/internal/Scheduler.h"
#include "console/iop/internal/PowerOn.h"
#include "console/pad/Pads.h"
#include "console/sif/internal/PowerOn.h"
#include "console/net/Inet.h"
#include "console/net/NetDevice.h"
#include "console/spu2/Spu2.h"
#include "console/vu1/Vu1.h"

namespace console {
namespace {

// The EE thread that holds the CPU while the console stands still, if any.
VThread* StandingEeThread() {
  VThread* holder = K().holder[BatonIndex(Cpu::Ee)];
  return holder && holder->cpu == Cpu::Ee ? holder : nullptr;
}

}  // namespace

Machine& Machine::Get() {
  static Machine machine;
  return machine;
}

void Machine::Reset() {
  if (Self() || IsRealtime()) {
    std::fprintf(stderr, "console: a machine reset needs a headless console and a host thread\n");
    std::abort();
  }
  bool started;
  {
    // The kernels first: once their threads are gone, nothing else runs.
    KernelSection k;
    started = StandingEeThread() != nullptr;
    ResetKernelObjectsLocked(k.lock(), StandingEeThread());
    ResetTimelineLocked();
    ResetLinesLocked();
    ee::ResetLocked();
  }
  sif::CloseEeFiles();
  iop::PowerOnFiles();
  iop::PowerOnSysMemory();
  sif::PowerOn();
  // A console whose EE main thread has not started yet starts the service
  // with it.
  if (started) sif::StartFileService();
  dma::PowerOn();
  vu1::PowerOn();
  gs::PowerOn();
  PowerOnCdvd();
  PowerOnMc();
  pad::PowerOn();
  spu2::PowerOn();
  net::CloseAllSockets();
  net::PowerOnNet();
}

}  // namespace console
