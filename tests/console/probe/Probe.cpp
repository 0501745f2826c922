// A tiny EE program for the console tests. What it does depends on its first
// program argument:
//   (none)            prints its argv, then waits for VBlanks for ever
//                     (-probe-flag is its one flag)
//   vblank-cycles N   waits for N VBlanks, prints the clock, returns 0
//   deadlock          waits on a semaphore nobody signals
//   deadlock-vblank   the same, with a VBlank handler that never signals it
//   exit N            returns N
//   interleave        trades work with an IOP thread and prints the order
//   hostcall          tells whether another thread ran during a host call
//   spin              spins until VBlanks have come, then on the clock, and
//                     tells whether a less urgent thread ran meanwhile
//   colours           shows a new background colour each VBlank, for ever
//   power-button      arms the power button and waits for it: says when it
//                     is pressed and powers the console off
//   vif-stall N       sends VIF1 an invalid VIFcode, waits N VBlanks and
//                     cancels the stall (FBRST STC), then waits for ever
//   heap-overflow     (sanitizer build) writes past a heap block
//   ubsan             (sanitizer build) overflows a signed integer
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "console/cdvd/Cdvd.h"
#include "console/ee/Kernel.h"
#include "console/core/Clock.h"
#include "console/dma/Vif1.h"
#include "console/machine/Entry.h"
#include "console/core/internal/Scheduler.h"
#include "console/gs/Gs.h"
#include "console/iop/Kernel.h"

namespace {

int g_vblankSema = -1;

int OnVBlank(int) {
  iSignalSema(g_vblankSema);
  return -1;
}

void WaitVBlanks(uint64_t n) {
  SemaParam p{};
  p.maxCount = 1;
  g_vblankSema = CreateSema(&p);
  AddIntcHandler(2, OnVBlank, 0);
  EnableIntc(2);
  for (uint64_t i = 0; i < n; ++i) WaitSema(g_vblankSema);
}

// The EE and an IOP thread hand work to each other through two semaphores;
// each side writes down what it did.
int g_toIop = -1, g_toEe = -1;

void IopWorker(void*) {
  for (int i = 0; i < 3; ++i) {
    iop::WaitSema(g_toIop);
    std::printf("iop %d\n", i);
    iop::DelayThread(100 * (i + 1));
    SignalSema(g_toEe);
  }
}

int Interleave() {
  iop::iop_sema s{0, 0, 0, 1};
  g_toIop = iop::CreateSema(&s);
  SemaParam p{};
  p.maxCount = 1;
  g_toEe = CreateSema(&p);
  iop::iop_thread t{0x2000000, 0, IopWorker, 0x800, 0x40};
  iop::StartThread(iop::CreateThread(&t), nullptr);
  for (int i = 0; i < 3; ++i) {
    std::printf("ee %d at %" PRIu64 "\n", i, console::ClockCycles());
    iop::SignalSema(g_toIop);
    WaitSema(g_toEe);
  }
  std::printf("done at %" PRIu64 "\n", console::ClockCycles());
  return 0;
}

// A less urgent thread gets the EE only if the main thread gives it up while
// it waits in the host: in real time it does, headless it keeps the CPU.
int HostCall() {
  static std::atomic<bool> ran{false};
  ThreadParam p{};
  p.func = [](void*) { ran = true; };
  p.initPriority = 2;
  p.stackSize = 0x1000;
  StartThread(CreateThread(&p), nullptr);
  {
    console::BlockingHostCall call;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(console::IsRealtime() ? 10000 : 100);
    while (!ran && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("other thread ran during the host call: %s\n", ran ? "yes" : "no");
  return 0;
}

// A spin long enough to nap between its turns in real time: the VBlank
// handler's count still ends it, a spin on the clock lasts its time, and the
// spinning thread keeps the EE all along, as a spinning thread does; the
// less urgent thread runs once the main thread waits.
int Spin() {
  static std::atomic<bool> ran{false};
  static std::atomic<int> vblanks{0};
  ThreadParam p{};
  p.func = [](void*) { ran = true; };
  p.initPriority = 2;
  p.stackSize = 0x1000;
  StartThread(CreateThread(&p), nullptr);
  AddIntcHandler(2, [](int) { return ++vblanks, -1; }, 0);
  EnableIntc(2);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (vblanks < 6 && std::chrono::steady_clock::now() < until) console::SpinHook();
  const uint64_t start = console::ClockCycles();
  const uint64_t span = console::kEeClockHz / 20;
  while (console::ClockCycles() - start < span) console::SpinHook();
  const bool ranDuring = ran;
  std::printf("vblanks %s, clock spin %s, other thread ran during the spin: %s\n", vblanks >= 6 ? "counted" : "missing",
              console::ClockCycles() - start >= span ? "lasted" : "short", ranDuring ? "yes" : "no");
  WaitVBlanks(1);
  std::printf("after it: %s\n", ran ? "yes" : "no");
  return 0;
}

// No display circuit is on, so the picture is the background colour, which
// the VBlank handler sets from the VBlank's number: each VBlank's picture
// differs from the one before, however late the main thread runs.
int Colours() {
  AddIntcHandler(
      2,
      [](int) {
        console::gs::WritePriv(console::gs::Priv::BGCOLOR, (console::VBlankCount() * 0x1F3D5Bu) & 0xFFFFFFu);
        return -1;
      },
      0);
  EnableIntc(2);
  std::printf("colours\n");
  std::fflush(stdout);
  SemaParam p{};
  p.maxCount = 1;
  WaitSema(CreateSema(&p));
  return 0;
}

int PowerButton() {
  SemaParam p{};
  p.maxCount = 1;
  static int pressed = CreateSema(&p);
  sceCdPOffCallback([](void*) { iSignalSema(pressed); }, nullptr);
  sceCdInit(SCECdINIT);
  std::printf("waiting for the power button\n");
  std::fflush(stdout);
  WaitSema(pressed);
  std::printf("the power button was pressed\n");
  int status = -1;
  sceCdPowerOff(&status);
}

#ifdef VX_SANITIZE
// Deliberate faults on the EE main thread, whose stack lies in EE memory: the
// sanitizer's report must survive and fail the run.
int HeapOverflow() {
  volatile char* block = new char[16];
  block[16] = 1;
  delete[] block;
  std::printf("came back\n");
  return 0;
}

int SignedOverflow() {
  volatile int big = INT32_MAX;
  volatile int sum = big + 1;
  std::printf("came back with %d\n", sum);
  return 0;
}
#endif

}  // namespace

int EeMain(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "vblank-cycles" && argc > 2) {
    WaitVBlanks(std::strtoull(argv[2], nullptr, 10));
    std::printf("cycles=%" PRIu64 " vblanks=%" PRIu64 "\n", console::ClockCycles(), console::VBlankCount());
    return 0;
  }
  if (mode == "deadlock" || mode == "deadlock-vblank") {
    if (mode == "deadlock-vblank") {
      AddIntcHandler(2, [](int) { return -1; }, 0);
      EnableIntc(2);
    }
    SemaParam p{};
    p.maxCount = 1;
    WaitSema(CreateSema(&p));
    return 0;
  }
  if (mode == "vif-stall" && argc > 2) {
    const uint32_t codes[4] = {console::dma::VifCode(0x40), 0, 0, 0};
    console::dma::WriteVif1Fifo(codes, 1);
    WaitVBlanks(std::strtoull(argv[2], nullptr, 10));
    console::dma::WriteVif1(console::dma::Vif1Reg::FBRST, console::dma::kVifFbrstStc);
    std::printf("stall cancelled\n");
    std::fflush(stdout);
    WaitVBlanks(UINT64_MAX);
    return 0;
  }
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "interleave") return Interleave();
  if (mode == "hostcall") return HostCall();
  if (mode == "spin") return Spin();
  if (mode == "colours") return Colours();
  if (mode == "power-button") return PowerButton();
#ifdef VX_SANITIZE
  if (mode == "heap-overflow") return HeapOverflow();
  if (mode == "ubsan") return SignedOverflow();
#endif
  std::printf("argc=%d\n", argc);
  for (int i = 0; i < argc; ++i) std::printf("argv[%d]=%s\n", i, argv[i]);
  std::printf("thread=%d priority=%d\n", GetThreadId(), ChangeThreadPriority(0, 1));
  std::fflush(stdout);
  WaitVBlanks(UINT64_MAX);
  return 0;
}

// The probe's one flag, so that the entry's check of program flags can be
// seen to let a program's own flag through.
bool IsProgramFlag(const char* arg) { return std::strcmp(arg, "-probe-flag") == 0; }

const char* ProgramHelp() { return "Program flags:\n  -probe-flag        accepted and printed\n"; }
std::string ProgramArgError(const char*) { return ""; }
