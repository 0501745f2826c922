// The kernel's scheduling rule on the EE: strict priority, preemption inside
// the call that readies a more urgent thread, first come first served among
// equals; and the life of a thread (start, sleep, wake, terminate, exit).
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/core/Memory.h"
#include "console/core/internal/Scheduler.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

using Lines = std::vector<std::string>;

TEST(ConsoleScheduler, PriorityOrderIsFixed) {
  Trace trace;
  RunOnEe([&] {
    ChangeThreadPriority(0, 2);
    int sema = NewSema(0, 1);
    int done = NewSema(0, 1);
    SpawnEe(1, [&] { trace.Add("T1"); });  // more urgent: runs inside StartThread
    SpawnEe(3, [&] {
      trace.Add("T3");
      SignalSema(sema);  // wakes main, which takes the CPU inside this call
      trace.Add("T3 end");
      SignalSema(done);
    });
    trace.Add("main");
    WaitSema(sema);
    trace.Add("main again");
    WaitSema(done);
    DeleteSema(sema);
    DeleteSema(done);
    LetOthersRun();  // T3 ends
  });
  EXPECT_EQ(trace.lines, (Lines{"T1", "main", "T3", "main again", "T3 end"}));
}

TEST(ConsoleScheduler, EqualPrioritiesRunFirstComeAndRotate) {
  Trace trace;
  RunOnEe([&] {
    ChangeThreadPriority(0, 10);
    SpawnEe(10, [&] {
      trace.Add("A1");
      RotateThreadReadyQueue(10);  // A goes behind its equals
      trace.Add("A2");
    });
    SpawnEe(10, [&] { trace.Add("B"); });
    trace.Add("main1");  // equals do not preempt
    EXPECT_EQ(RotateThreadReadyQueue(10), 10);
    trace.Add("main2");
    LetOthersRun();
  });
  EXPECT_EQ(trace.lines, (Lines{"main1", "A1", "B", "main2", "A2"}));
}

TEST(ConsoleScheduler, APreemptedThreadKeepsItsPlaceAmongEquals) {
  Trace trace;
  RunOnEe([&] {
    ChangeThreadPriority(0, 5);
    SpawnEe(5, [&] { trace.Add("A"); });  // ready behind main
    SpawnEe(1, [&] { trace.Add("H"); });  // preempts main, which was not yielding
    trace.Add("main");
    LetOthersRun();
  });
  EXPECT_EQ(trace.lines, (Lines{"H", "main", "A"}));
}

TEST(ConsoleScheduler, RaisingAReadyThreadPreemptsInTheCall) {
  Trace trace;
  RunOnEe([&] {
    ChangeThreadPriority(0, 2);
    int t = SpawnEe(5, [&] { trace.Add("T"); });
    trace.Add("main");
    EXPECT_EQ(ChangeThreadPriority(t, 1), 5);  // the previous priority
    trace.Add("main after");
  });
  EXPECT_EQ(trace.lines, (Lines{"main", "T", "main after"}));
}

TEST(ConsoleScheduler, WakeupsAreBankedUntilTheThreadSleeps) {
  Trace trace;
  RunOnEe([&] {
    ThreadParam p{};
    p.func = [](void* arg) {
      auto* tr = static_cast<Trace*>(arg);
      for (int i = 0; i < 3; ++i) {
        SleepThread();
        tr->Add("woke " + std::to_string(i));
      }
    };
    p.initPriority = 3;
    p.stackSize = 0x1000;
    int t = CreateThread(&p);
    ASSERT_GE(t, 0);
    EXPECT_EQ(WakeupThread(t), -1);  // dormant
    StartThread(t, &trace);
    EXPECT_EQ(WakeupThread(t), t);
    EXPECT_EQ(WakeupThread(t), t);
    ThreadParam info{};
    EXPECT_EQ(ReferThreadStatus(t, &info), kEeThreadReady);
    EXPECT_EQ(info.wakeupCount, 2);
    LetOthersRun();  // two sleeps return at once, the third waits
    EXPECT_EQ(ReferThreadStatus(t, &info), kEeThreadWait);
    EXPECT_EQ(info.waitType, kEeWaitSleep);
    EXPECT_EQ(info.wakeupCount, 0);
    EXPECT_EQ(info.currentPriority, 3);
    WakeupThread(t);
    LetOthersRun();
    EXPECT_EQ(ReferThreadStatus(t, nullptr), kEeThreadDormant);
    EXPECT_EQ(DeleteThread(t), t);
    EXPECT_EQ(ReferThreadStatus(t, nullptr), -1);
  });
  EXPECT_EQ(trace.lines, (Lines{"woke 0", "woke 1", "woke 2"}));
}

TEST(ConsoleScheduler, TerminatedThreadLeavesItsWaitAndCanStartAgain) {
  static int runs;
  runs = 0;
  RunOnEe([&] {
    int sema = NewSema(0, 1);
    ThreadParam p{};
    p.func = [](void* arg) {
      ++runs;
      WaitSema(*static_cast<int*>(arg));
    };
    p.initPriority = 0;
    p.stackSize = 0x1000;
    int t = CreateThread(&p);
    StartThread(t, &sema);
    SemaParam s{};
    ReferSemaStatus(sema, &s);
    EXPECT_EQ(s.numWaitThreads, 1);
    EXPECT_EQ(TerminateThread(t), t);
    EXPECT_EQ(ReferThreadStatus(t, nullptr), kEeThreadDormant);
    ReferSemaStatus(sema, &s);
    EXPECT_EQ(s.numWaitThreads, 0);
    EXPECT_EQ(TerminateThread(t), -1);  // already dormant
    // Its stack is reused by the next start.
    EXPECT_EQ(StartThread(t, &sema), t);
    EXPECT_EQ(runs, 2);
    SignalSema(sema);  // it ends normally this time
    EXPECT_EQ(ReferThreadStatus(t, nullptr), kEeThreadDormant);
    EXPECT_EQ(DeleteThread(t), t);
    DeleteSema(sema);
  });
}

TEST(ConsoleScheduler, ExitCallsLeaveAtOnce) {
  Trace trace;
  RunOnEe([&] {
    ThreadParam p{};
    p.func = [](void* arg) {
      static_cast<Trace*>(arg)->Add("before");
      ExitThread();
      static_cast<Trace*>(arg)->Add("after");
    };
    p.initPriority = 0;
    p.stackSize = 0x1000;
    int t = CreateThread(&p);
    StartThread(t, &trace);
    EXPECT_EQ(ReferThreadStatus(t, nullptr), kEeThreadDormant);
    DeleteThread(t);

    p.func = [](void*) { ExitDeleteThread(); };
    t = CreateThread(&p);
    StartThread(t, nullptr);
    EXPECT_EQ(ReferThreadStatus(t, nullptr), -1);  // gone
  });
  EXPECT_EQ(trace.lines, (Lines{"before"}));
}

TEST(ConsoleScheduler, BadRequestsAreRefused) {
  RunOnEe([&] {
    ThreadParam p{};
    p.func = [](void*) {};
    p.stackSize = 0x1000;
    p.initPriority = 128;
    EXPECT_EQ(CreateThread(&p), -1);
    p.initPriority = -1;
    EXPECT_EQ(CreateThread(&p), -1);
    EXPECT_EQ(CreateThread(nullptr), -1);
    p.initPriority = 5;
    p.func = nullptr;
    EXPECT_EQ(CreateThread(&p), -1);

    int self = GetThreadId();
    EXPECT_GT(self, 0);
    EXPECT_EQ(StartThread(self, nullptr), -1);  // not dormant
    EXPECT_EQ(DeleteThread(self), -1);
    EXPECT_EQ(DeleteThread(0), -1);
    EXPECT_EQ(WakeupThread(self), -1);
    EXPECT_EQ(TerminateThread(self), -1);
    EXPECT_EQ(ChangeThreadPriority(self, 200), -1);
    for (int bad : {-1, 255, 100000}) {
      EXPECT_EQ(StartThread(bad, nullptr), -1);
      EXPECT_EQ(WakeupThread(bad), -1);
      EXPECT_EQ(ReferThreadStatus(bad, nullptr), -1);
      EXPECT_EQ(ChangeThreadPriority(bad, 3), -1);
    }
    ThreadParam info{};
    EXPECT_EQ(ReferThreadStatus(0, &info), kEeThreadRun);
    EXPECT_EQ(info.currentPriority, 1);  // every job starts at the main thread's priority
  });
}

// The VMA of /proc/self/maps that holds `a`, and the permissions of the one
// that ends where it starts.
struct Mapping {
  uintptr_t start = 0;
  std::string below;
};

Mapping MappingOf(uintptr_t a) {
  Mapping m;
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return m;
  char line[512];
  uintptr_t prevEnd = 0;
  std::string prevPerms;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long lo, hi;
    char perms[8];
    if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) != 3) continue;
    if (a >= lo && a < hi) {
      m.start = lo;
      m.below = prevEnd == lo ? prevPerms : "";
      break;
    }
    prevEnd = hi;
    prevPerms = perms;
  }
  std::fclose(f);
  return m;
}

TEST(ConsoleScheduler, ThreadStacksLieInConsoleMemoryAboveAGuardPage) {
  uintptr_t eeLocal = 0, iopLocal = 0;
  Mapping ee, iopMap;
  RunOnEe([&] {
    SpawnEe(0, [&] {
      // Far more than the 16 KiB asked for: host code gets deep stacks.
      char big[200 << 10];
      std::memset(big, 1, sizeof big);
      eeLocal = reinterpret_cast<uintptr_t>(&big[0]);
      ee = MappingOf(eeLocal);
    }, 16 << 10);
    int done = NewSema(0, 1);
    SpawnIop(10, [&] {
      char local = 0;
      iopLocal = reinterpret_cast<uintptr_t>(&local);
      iopMap = MappingOf(iopLocal);
      SignalSema(done);
    });
    WaitSema(done);
    DeleteSema(done);
    RunIopUntilIdle();  // the IOP thread ends
  });
  EXPECT_TRUE(InEeMain(static_cast<uint32_t>(eeLocal)));
  EXPECT_GE(eeLocal, kEeArenaBase);
  EXPECT_EQ(ee.below.substr(0, 3), "---");
  EXPECT_GE(iopLocal, kIopStackBase);
  EXPECT_LT(iopLocal, kIopStackBase + kIopStackSize);
  EXPECT_EQ(iopMap.below.substr(0, 3), "---");
}

// A hand-off starts the woken host thread on the giver's host CPU, where a
// short turn leaves it for the next hand-off; once a thread has run on for a
// while, it may run on any host CPU again from its next kernel call.
TEST(ConsoleScheduler, ThreadsWokenByAHandOffMayRunOnAnyHostCpuOnceTheyRunOn) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  cpu_set_t woken, wokenLater, backLater;
  // Runs on for far longer than a short turn, then makes a kernel call.
  const auto runOn = [](int sema) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
    PollSema(sema);
  };
  RunOnEe([&] {
    ChangeThreadPriority(0, 2);
    int sema = NewSema(0, 1), idle = NewSema(0, 1);
    SpawnEe(3, [&] {
      sched_getaffinity(0, sizeof woken, &woken);
      runOn(idle);
      sched_getaffinity(0, sizeof wokenLater, &wokenLater);
      SignalSema(sema);  // main takes the CPU back inside this call
    });
    WaitSema(sema);  // hands the CPU to the thread
    runOn(idle);
    sched_getaffinity(0, sizeof backLater, &backLater);
    DeleteSema(sema);
    DeleteSema(idle);
    LetOthersRun();
  });
  EXPECT_EQ(CPU_COUNT(&woken), 1);
  EXPECT_TRUE(CPU_EQUAL(&wokenLater, &process));
  EXPECT_TRUE(CPU_EQUAL(&backLater, &process));
}

}  // namespace
}  // namespace console::test
