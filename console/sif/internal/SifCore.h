// Inside the SIF: what both sides share. The RPC state (servers, calls in
// flight) is kept under the kernel lock, in host memory.
#pragma once
#include <atomic>
#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/core/internal/CpuContext.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/Scheduler.h"
#include "console/sif/SifIop.h"
#include "console/sif/Sif.h"

namespace iop {

// One call from the EE, from sceSifCallRpc until the EE sees it done.
struct SifPendingCall : console::HostObject {
  uint64_t serial = 0;
  sceSifServeData* server = nullptr;
  int fno = 0;
  console::HostVector<uint8_t> send;  // copied at the call
  void* receive = nullptr;    // EE memory
  int rsize = 0;
  std::atomic<bool> done{false};
  SifPendingCall* next = nullptr;  // in the server queue's list
};

}  // namespace iop

namespace console::sif {

// SIF DMA for either side: checks every range, then copies in order with
// each transfer's first word written last. 0 when refused.
unsigned int SetDma(const sceSifDmaData* transfers, int count, Cpu from);
int DmaStat(unsigned int id);

// Waits on the EE until `done` holds, letting the IOP run: headless it runs
// until idle, and the clock moves on while the IOP only waits for time to
// pass; in real time the EE yields while the IOP works beside it.
template <class Pred>
void WaitForIop(Pred done) {
  for (;;) {
    RunIopUntilIdle();
    if (done()) return;
    SpinHook();
    if (done()) return;
  }
}

// Reports a programming error of the program or a module and ends the
// console (status 1).
[[noreturn]] void Fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Runs fn on a new IOP thread of the given priority and waits (as
// WaitForIop) until it has returned. False when no thread could be made.
bool RunOnIop(int priority, void (*fn)(void*), void* arg);

// The RPC layer's EE state is shut (sceSifExitCmd, a reboot) or open.
void SetRpcOpen(bool open);

// Parts of a machine reset (PowerOn.h).
void ResetRpc();
void ResetModules();

}  // namespace console::sif
