// Inside the SIF: what both sides share. The RPC state (servers, calls in
// flight) is kept under the kernel lock, so that allocations made for it go
// to the C library whichever CPU makes them.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "console/host/CpuContext.h"
#include "console/host/Interrupts.h"
#include "console/host/Scheduler.h"
#include "console/iop/Sif.h"
#include "console/sif/Sif.h"

namespace iop {

// One call from the EE, from sceSifCallRpc until the EE sees it done.
struct SifPendingCall {
  uint64_t serial = 0;
  sceSifServeData* server = nullptr;
  int fno = 0;
  std::vector<uint8_t> send;  // copied at the call
  void* receive = nullptr;    // EE memory
  int rsize = 0;
  std::atomic<bool> done{false};
  SifPendingCall* next = nullptr;  // in the server queue's list
};

}  // namespace iop

namespace console::sif {

// Allocations inside this scope go to the C library, on any thread.
class HostAllocScope {
 public:
  HostAllocScope() : saved_(CurrentCpu()) { SetCurrentCpu(Cpu::None); }
  ~HostAllocScope() { SetCurrentCpu(saved_); }
  HostAllocScope(const HostAllocScope&) = delete;
  HostAllocScope& operator=(const HostAllocScope&) = delete;

 private:
  Cpu saved_;
};

// Whether [addr, addr + size) lies in EE main memory through one view.
bool InEeMemory(uintptr_t addr, uint64_t size);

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
