// The headless clock: a fixed step per read, exact VBlank times, and jumps to
// the next event when every thread waits.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ConsoleTest.h"
#include "console/core/Clock.h"
#include "console/core/internal/Scheduler.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

TEST(ConsoleClock, VideoTimingIsExact) {
  // 294,912,000 / 59.94 = 4,920,120.12 cycles per field.
  struct Case {
    uint64_t n, start;
  };
  for (Case c : {Case{1, 4920120}, Case{2, 9840240}, Case{600, 2952072072}, Case{5994, 29491200000}})
    EXPECT_EQ(VBlankStartCycle(c.n), c.start) << c.n;
  for (uint64_t n : {1, 2, 1000}) {
    uint64_t blank = VBlankEndCycle(n) - VBlankStartCycle(n);
    EXPECT_GE(blank, 412000u);  // 22 lines of 18,743.3 cycles
    EXPECT_LE(blank, 413000u);
  }
  EXPECT_EQ(HblankTicksToCycles(0), 0u);
  EXPECT_EQ(HblankTicksToCycles(1), 18744u);        // rounded up
  EXPECT_EQ(HblankTicksToCycles(15734), 294907315u);  // just under a second
  EXPECT_EQ(HblankCount(HblankTicksToCycles(1000)), 1000u);
  EXPECT_EQ(MicrosecondsToCycles(1000000), kEeClockHz);
  EXPECT_EQ(MicrosecondsToCycles(1), 295u);  // 294.912 rounded up
}

TEST(ConsoleClock, EachReadAdvancesByOneStep) {
  RunOnEe([] {
    uint32_t last = ReadCycleCounter();
    for (int i = 0; i < 200000; ++i) {  // across a few VBlanks
      uint32_t now = ReadCycleCounter();
      ASSERT_EQ(now - last, kCycleStep);
      last = now;
    }
    uint64_t before = ClockCycles();
    EXPECT_EQ(ClockCycles(), before);  // the 64-bit view does not advance
  });
}

TEST(ConsoleClockDeathTest, OnlyEeCodeReadsTheCounter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ReadCycleCounter(), "EE cycle counter was read on a host thread");
  EXPECT_DEATH(std::thread([] { ReadCycleCounter(); }).join(), "EE cycle counter was read on a host thread");
  EXPECT_DEATH(RunOnEe([] {
                 SpawnIop(10, [] { ReadCycleCounter(); });
                 RunIopUntilIdle();
               }),
               "EE cycle counter was read on an IOP thread");
  // Looking at the clock is fine anywhere, and moves nothing.
  const uint64_t before = ClockCycles();
  std::thread([&] { EXPECT_EQ(ClockCycles(), before); }).join();
  EXPECT_EQ(ClockCycles(), before);
}

int g_vblankSema = -1;

int SignalOnVBlank(int cause) {
  EXPECT_EQ(cause, 2);
  iSignalSema(g_vblankSema);
  return -1;
}

// Waits for n VBlank starts with every thread waiting; gives the cycles they
// took, measured from a VBlank.
uint64_t CyclesOfVBlanks(uint64_t n, uint64_t* first) {
  g_vblankSema = NewSema(0, 1);
  int handler = AddIntcHandler(2, SignalOnVBlank, 0);
  EnableIntc(2);
  WaitSema(g_vblankSema);
  uint64_t start = ClockCycles();
  *first = VBlankCount();
  for (uint64_t i = 0; i < n; ++i) WaitSema(g_vblankSema);
  uint64_t cycles = ClockCycles() - start;
  DisableIntc(2);
  RemoveIntcHandler(2, handler);
  DeleteSema(g_vblankSema);
  return cycles;
}

TEST(ConsoleClock, SixHundredVBlanksTakeTheSameCyclesEveryRun) {
  RunOnEe([] {
    for (int run = 0; run < 2; ++run) {
      uint64_t first = 0;
      uint64_t cycles = CyclesOfVBlanks(600, &first);
      // Waiting threads jump straight to each VBlank: the span is exact.
      EXPECT_EQ(cycles, VBlankStartCycle(first + 600) - VBlankStartCycle(first));
      EXPECT_GE(cycles, 2952072072u);  // 600 fields, whichever way the fraction falls
      EXPECT_LE(cycles, 2952072073u);
    }
  });
  // And a whole program run gives the same count on every run.
  ProbeRun a = RunProbe("vblank-cycles 600");
  ProbeRun b = RunProbe("vblank-cycles 600");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.output, "cycles=" + std::to_string(VBlankStartCycle(600)) + " vblanks=600\n");
  EXPECT_EQ(a.output, b.output);
}

int g_alarmSema = -1;

TEST(ConsoleClock, WaitingJumpsToTheNextEvent) {
  RunOnEe([] {
    g_alarmSema = NewSema(0, 1);
    uint64_t before = ClockCycles();
    SetAlarm(5000, [](int, uint16_t, void*) { iSignalSema(g_alarmSema); }, nullptr);
    WaitSema(g_alarmSema);
    // The VBlanks on the way moved the clock to their own cycles only.
    EXPECT_EQ(ClockCycles(), before + HblankTicksToCycles(5000));
    DeleteSema(g_alarmSema);
  });
}

}  // namespace
}  // namespace console::test
