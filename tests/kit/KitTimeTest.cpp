// Kit time on the virtual console clock: ticks are half the console's
// cycles, one console second is 1000 kit ms; stop-watches and saturating
// differences.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/core/Clock.h"
#include "console/ee/Kernel.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Time.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

int g_alarmSema = -1;

// Waits on the console's clock (which jumps there, headless) for ticks
// horizontal-blank periods.
void WaitTicks(uint16_t ticks) {
  SemaParam p{};
  p.maxCount = 1;
  g_alarmSema = CreateSema(&p);
  SetAlarm(ticks, [](int, uint16_t, void*) { iSignalSema(g_alarmSema); }, nullptr);
  WaitSema(g_alarmSema);
  DeleteSema(g_alarmSema);
}

TEST(KitTime, OneConsoleSecondIsAThousandMilliseconds) {
  EXPECT_EQ(Kit::HighResolutionClock::GetTimeInMilliseconds(147456000u), 1000);
  EXPECT_EQ(Kit::HighResolutionClock::GetTimeInMilliseconds(147455999u), 999);
  // Far beyond 32 bits of ticks the count still converts.
  EXPECT_EQ(Kit::HighResolutionClock::GetTimeInMilliseconds(147456000ull * 100000), 100000000);
  RunOnEe([] {
    const uint64_t ticks = Kit::HighResolutionClock::Sample();
    EXPECT_EQ(ticks, console::ClockCycles() / 2);
    // Reading the clock on the EE moves the headless clock, so a spin on the
    // kit's time ends.
    const uint64_t later = Kit::HighResolutionClock::Sample();
    EXPECT_GT(later, ticks);

    Kit::Chrono chrono;
    chrono.Restart();
    const uint64_t c0 = console::ClockCycles();
    WaitTicks(15734);  // about one second of horizontal blanks
    const int64_t elapsed = chrono.GetElapsed();
    const uint64_t c1 = console::ClockCycles();
    const int64_t expected = static_cast<int64_t>(c1 / 294912 - c0 / 294912);
    EXPECT_GE(elapsed, expected - 1);
    EXPECT_LE(elapsed, expected + 1);
    EXPECT_NEAR(static_cast<double>(elapsed), 1000.0, 2.0);
    EXPECT_EQ(Kit::Time::GetTime().GetValue(), static_cast<int64_t>(console::ClockCycles() / 294912));
  });
}

TEST(KitTime, StopWatchStates) {
  RunOnEe([] {
    Kit::SystemError::ClearLastError();
    Kit::Chrono chrono;
    EXPECT_EQ(chrono.GetState(), Kit::Chrono::kStopped);
    EXPECT_TRUE(chrono.Start());
    EXPECT_FALSE(chrono.Start());  // already running
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE000000Eu);
    Kit::SystemError::ClearLastError();
    WaitTicks(1573);  // about 100 ms
    const int64_t first = chrono.Stop();
    EXPECT_NEAR(static_cast<double>(first), 100.0, 2.0);
    EXPECT_EQ(chrono.GetState(), Kit::Chrono::kStopped);
    EXPECT_EQ(chrono.Stop(), first);  // not running: the total, and an error
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE000000Eu);
    WaitTicks(1573);  // stopped time does not count
    EXPECT_TRUE(chrono.Start());
    WaitTicks(1573);
    EXPECT_NEAR(static_cast<double>(chrono.Stop()), 200.0, 3.0);
    chrono.Reset();
    EXPECT_EQ(chrono.GetElapsedTotal(), 0);
    EXPECT_EQ(chrono.GetState(), Kit::Chrono::kStopped);
    Kit::SystemError::ClearLastError();
  });
}

TEST(KitTime, DifferencesSaturateAndDeadlines) {
  struct Case {
    int64_t a, b;
    int32_t diff;
  };
  const Case cases[] = {
      {1500, 500, 1000},
      {500, 1500, -1000},
      {int64_t{1} << 40, 0, INT32_MAX},
      {0, int64_t{1} << 40, INT32_MIN},
      {INT64_MAX, INT64_MIN, INT32_MAX},
      {INT64_MIN, INT64_MAX, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(Kit::Time(c.a).Difference(Kit::Time(c.b)), c.diff) << c.a << " " << c.b;
  const Kit::Time deadline = Kit::Time(1000) + 250;
  EXPECT_EQ(deadline.GetValue(), 1250);
  EXPECT_EQ(deadline.GetRemaining(Kit::Time(1200)), 50u);
  EXPECT_EQ(deadline.GetRemaining(Kit::Time(1300)), 0u);
  EXPECT_EQ((Kit::Time(1000) * 1.5f).GetValue(), 1500);
  EXPECT_TRUE(Kit::Time(1) < Kit::Time(2));
}

}  // namespace
