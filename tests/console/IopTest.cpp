// The IOP beside the EE: when it runs, the same interleaving on every run,
// and its kernel's threads, delays, interrupts and system memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/core/Clock.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/Memory.h"
#include "console/core/internal/Scheduler.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

using Lines = std::vector<std::string>;

// The EE hands three pieces of work to an IOP thread, which takes a while
// (DelayThread) over each and hands it back; both note when they act.
Lines Exchange() {
  Trace trace;
  uint64_t start = ClockCycles();
  auto at = [&] { return " at " + std::to_string(ClockCycles() - start); };
  int toIop = NewIopSema(0, 1);
  int toEe = NewSema(0, 1);
  SpawnIop(40, [&] {
    for (int i = 0; i < 3; ++i) {
      iop::WaitSema(toIop);
      trace.Add("iop " + std::to_string(i) + at());
      iop::DelayThread(100 * (i + 1));
      SignalSema(toEe);
    }
  });
  for (int i = 0; i < 3; ++i) {
    trace.Add("ee " + std::to_string(i) + at());
    iop::SignalSema(toIop);
    WaitSema(toEe);
  }
  trace.Add("done" + at());
  RunIopUntilIdle();
  iop::DeleteSema(toIop);
  DeleteSema(toEe);
  return trace.lines;
}

TEST(ConsoleIop, WorkTradedWithTheEeInterleavesTheSameEveryRun) {
  Lines first, second;
  RunOnEe([&] {
    first = Exchange();
    second = Exchange();
  });
  // 100, 200 and 300 microseconds: 29,492, 58,983 and 88,474 cycles.
  EXPECT_EQ(first, (Lines{"ee 0 at 0", "iop 0 at 0", "ee 1 at 29492", "iop 1 at 29492", "ee 2 at 88475",
                          "iop 2 at 88475", "done at 176949"}));
  EXPECT_EQ(first, second);
  ProbeRun a = RunProbe("interleave");
  ProbeRun b = RunProbe("interleave");
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.output.find("done at"), std::string::npos);
  EXPECT_EQ(a.output, b.output);
}

TEST(ConsoleIop, TheIopRunsWhenTheEeWaitsOrLetsIt) {
  Trace trace;
  RunOnEe([&] {
    SpawnIop(60, [&] { trace.Add("iop low"); });
    SpawnIop(20, [&] { trace.Add("iop high"); });
    trace.Add("ee busy");
    RunIopUntilIdle();
    trace.Add("ee after");

    bool flag = false;
    SpawnIop(50, [&] { flag = true; });
    while (!flag) SpinHook();  // a spinning EE lets the IOP do what it waits for
    trace.Add("ee saw the flag");

    int s = NewSema(0, 1);
    SpawnIop(50, [&] {
      trace.Add("iop before");
      SignalSema(s);  // the EE has a ready thread again: it runs at once
      trace.Add("iop after");
    });
    WaitSema(s);
    trace.Add("ee woke");
    RunIopUntilIdle();
    DeleteSema(s);
  });
  EXPECT_EQ(trace.lines, (Lines{"ee busy", "iop high", "iop low", "ee after", "ee saw the flag", "iop before",
                                "ee woke", "iop after"}));
}

TEST(ConsoleIop, DelayedThreadsWakeAtTheirDeadlines) {
  Trace trace;
  RunOnEe([&] {
    int done = NewSema(0, 3);
    uint64_t start = ClockCycles();
    for (int usec : {300, 100, 200}) {
      SpawnIop(30, [&trace, done, start, usec] {
        iop::DelayThread(usec);
        uint64_t late = ClockCycles() - start - MicrosecondsToCycles(static_cast<uint64_t>(usec));
        trace.Add(std::to_string(usec) + " late by " + std::to_string(late));
        SignalSema(done);
      });
    }
    for (int i = 0; i < 3; ++i) WaitSema(done);
    RunIopUntilIdle();
    DeleteSema(done);
  });
  EXPECT_EQ(trace.lines, (Lines{"100 late by 0", "200 late by 0", "300 late by 0"}));
}

struct Owner {
  int value = 42;
};

TEST(ConsoleIop, ThreadStatusGivesBackTheOptionWord) {
  static Owner owner;  // outside console memory: the option word is pointer-sized
  iop::iop_thread_info info{};
  int ownId = -1;
  RunOnEe([&] {
    SpawnIop(33, [&] {
      ownId = iop::GetThreadId();
      iop::ReferThreadStatus(0, &info);
    }, reinterpret_cast<uintptr_t>(&owner));
    RunIopUntilIdle();
  });
  EXPECT_GT(ownId, 0);
  EXPECT_EQ(reinterpret_cast<Owner*>(info.option)->value, 42);
  EXPECT_EQ(info.status, iop::kThreadRun);
  EXPECT_EQ(info.currentPriority, 33);
  EXPECT_EQ(info.attr, 0x2000000u);
}

TEST(ConsoleIop, SleepWakeupAndInterruptState) {
  Trace trace;
  RunOnEe([&] {
    int results[6] = {};
    int id = SpawnIop(30, [&] {
      int state = -1;
      results[0] = iop::CpuSuspendIntr(&state);
      results[1] = state;
      results[2] = iop::CpuSuspendIntr(&state);  // already off
      results[3] = state;
      iop::CpuResumeIntr(1);  // back to the state before the second call: still off
      results[4] = iop::CpuSuspendIntr(&state);
      iop::CpuResumeIntr(0);
      results[5] = iop::CpuSuspendIntr(&state);
      iop::CpuResumeIntr(state);
      trace.Add("sleeps");
      iop::SleepThread();
      trace.Add("woke");
      iop::SleepThread();  // a banked wake-up: returns at once
      trace.Add("woke again");
    });
    RunIopUntilIdle();
    EXPECT_EQ(iop::WakeupThread(id), iop::kOk);
    EXPECT_EQ(iop::iWakeupThread(id), iop::kOk);
    RunIopUntilIdle();
    EXPECT_EQ(results[0], iop::kOk);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], iop::kErrCpuDisabled);
    EXPECT_EQ(results[3], 1);
    EXPECT_EQ(results[4], iop::kErrCpuDisabled);
    EXPECT_EQ(results[5], iop::kOk);
  });
  EXPECT_EQ(trace.lines, (Lines{"sleeps", "woke", "woke again"}));
}

TEST(ConsoleIop, BadRequestsGetTheIopErrorCodes) {
  RunOnEe([] {
    auto entry = [](void*) {};
    iop::iop_thread t{0, 0, entry, 0x800, 0};
    EXPECT_EQ(iop::CreateThread(&t), iop::kErrIllegalPriority);
    t.priority = 127;
    EXPECT_EQ(iop::CreateThread(&t), iop::kErrIllegalPriority);
    t.priority = 10;
    t.thread = nullptr;
    EXPECT_EQ(iop::CreateThread(&t), iop::kErrIllegalEntry);
    EXPECT_EQ(iop::CreateThread(nullptr), iop::kErrIllegalEntry);
    t.thread = entry;
    int id = iop::CreateThread(&t);
    ASSERT_GT(id, 0);
    EXPECT_EQ(iop::ChangeThreadPriority(id, 0), iop::kErrIllegalPriority);
    EXPECT_EQ(iop::ChangeThreadPriority(id, 20), iop::kErrDormant);
    EXPECT_EQ(iop::WakeupThread(id), iop::kErrDormant);
    EXPECT_EQ(iop::StartThread(0, nullptr), iop::kErrIllegalThreadId);
    EXPECT_EQ(iop::DeleteThread(id), iop::kOk);
    for (int bad : {id, 999999, -3}) {
      EXPECT_EQ(iop::StartThread(bad, nullptr), iop::kErrUnknownThreadId);
      EXPECT_EQ(iop::DeleteThread(bad), iop::kErrUnknownThreadId);
      EXPECT_EQ(iop::WakeupThread(bad), iop::kErrUnknownThreadId);
      EXPECT_EQ(iop::ReferThreadStatus(bad, nullptr), iop::kErrUnknownThreadId);
    }
    // Calls that need an IOP thread, made from the EE.
    EXPECT_EQ(iop::GetThreadId(), iop::kErrIllegalContext);
    EXPECT_EQ(iop::SleepThread(), iop::kErrIllegalContext);
    EXPECT_EQ(iop::DelayThread(10), iop::kErrIllegalContext);
    EXPECT_EQ(iop::DelayThread(-1), iop::kErrError);
  });
}

TEST(ConsoleIop, SystemMemoryIsHandedOutInUnitsAboveTheKernel) {
  RunOnEe([] {
    const uintptr_t low = kIopBase + iop::kSysMemReserved, high = kIopBase + kIopSize;
    const int whole = iop::QueryMaxFreeMemSize();
    EXPECT_EQ(whole, static_cast<int>(high - low));

    auto* a = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, 1000, nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a), low);
    auto* b = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocLast, 300, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) + 512, high);  // two 256-byte units at the top
    auto* c = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocAddress, 256, a + 4096 + 17));
    EXPECT_EQ(c, a + 4096);  // the unit holding the address
    EXPECT_EQ(iop::AllocSysMemory(iop::kAllocAddress, 256, a), nullptr);  // taken
    EXPECT_EQ(iop::AllocSysMemory(iop::kAllocAddress, 8192, a + 2048), nullptr);  // runs into c
    std::memset(a, 0xA5, 1000);

    for (int size : {0, -5, static_cast<int>(kIopSize) + 1, whole})
      EXPECT_EQ(iop::AllocSysMemory(iop::kAllocFirst, size, nullptr), nullptr) << size;
    EXPECT_EQ(iop::AllocSysMemory(7, 256, nullptr), nullptr);
    EXPECT_EQ(iop::AllocSysMemory(iop::kAllocAddress, 256, reinterpret_cast<void*>(0x1000)), nullptr);

    EXPECT_EQ(iop::FreeSysMemory(a + 16), iop::kErrError);
    EXPECT_EQ(iop::FreeSysMemory(nullptr), iop::kErrError);
    EXPECT_EQ(iop::FreeSysMemory(b), iop::kOk);
    EXPECT_EQ(iop::FreeSysMemory(b), iop::kErrError);  // twice
    EXPECT_EQ(iop::FreeSysMemory(c), iop::kOk);
    EXPECT_EQ(iop::FreeSysMemory(a), iop::kOk);
    EXPECT_EQ(iop::QueryMaxFreeMemSize(), whole);  // the pieces join up again
  });
}

}  // namespace
}  // namespace console::test
