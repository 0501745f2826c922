// Cycle timers: the 64-bit extension across wraps of the 32-bit counter, the
// conversions to seconds and milliseconds, lap timers that measure the clock
// without moving it, and the timing display's mode and names.
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/ee/Kernel.h"
#include "console/core/Clock.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

TEST(Timer, ElapsedMicrosecondsAcrossTheWrap) {
  struct Case {
    uint32_t start, now, expected;
  };
  const Case cases[] = {
      {0xFFFFFF00u, 0x00000100u, 1},  // 512 cycles across the wrap
      {0, 294u, 0},
      {0, 295u, 1},
      {1000, 1000 + 295000, 1000},
      {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu / 295},  // one cycle short of a full wrap
  };
  for (const Case& c : cases)
    EXPECT_EQ(vrk::ElapsedMicroseconds(c.start, c.now), c.expected) << c.start << " -> " << c.now;
  EXPECT_EQ(vrk::GetCyclesPerMicrosecond(), 295u);
}

TEST(Timer, ExtensionAddsTheCyclesSinceTheLastReadingAcrossWraps) {
  vrk::ExtendCycleCount(0xFFFFFF00u);
  const uint64_t base = vrk::ExtendCycleCount(0xFFFFFF00u);
  EXPECT_EQ(vrk::ExtendCycleCount(0xFFFFFF00u), base) << "an unchanged counter adds nothing";
  EXPECT_EQ(vrk::ExtendCycleCount(0x00000100u), base + 0x200) << "wrapped";
  EXPECT_EQ(vrk::ExtendCycleCount(0x80000100u), base + 0x200 + 0x80000000u);
  EXPECT_EQ(vrk::ExtendCycleCount(0x00000100u), base + 0x200 + 0x100000000u) << "second wrap";
}

TEST(Timer, CyclesToSecondsAndMilliseconds) {
  struct Case {
    uint64_t cycles;
    uint32_t ms;
  };
  const Case cases[] = {
      {0, 0}, {100, 0}, {147000, 0}, {295000, 1}, {2949120, 10}, {294912000, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(vrk::CyclesToMilliseconds(c.cycles), c.ms) << c.cycles;
  EXPECT_FLOAT_EQ(vrk::CyclesToSeconds(294912000), 1.0f);
  EXPECT_FLOAT_EQ(vrk::CyclesToSeconds(147456000), 0.5f);
  EXPECT_EQ(vrk::CyclesToMilliseconds(~0ull), 0xFFFFFFFFu) << "saturates instead of overflowing";
}

TEST(Timer, LapsMeasureTheClockWithoutMovingIt) {
  ASSERT_EQ(vrk::Timer::GetLiveCount(), 0);
  RunOnEe([] {
    vrk::Timer t;
    EXPECT_EQ(vrk::Timer::GetLiveCount(), 1);
    EXPECT_LT(t.GetValue(), 1000000u) << "the first live timer restarts the 64-bit count";
    const uint64_t start = t.GetValue();
    EXPECT_EQ(t.Lap(), 0u) << "nothing but the laps: the clock stood still";
    // Only the EE's own reads of the counter move the headless clock.
    for (int reads : {1, 10, 1000}) {
      for (int i = 0; i < reads; ++i) vrk::GetCycleCount();
      EXPECT_EQ(t.Lap(), reads * console::kCycleStep) << reads;
    }
    EXPECT_EQ(t.GetValue(), start + 1011 * console::kCycleStep);
    {
      vrk::Timer second;
      vrk::Timer copy(t);
      EXPECT_EQ(vrk::Timer::GetLiveCount(), 3);
      EXPECT_EQ(second.GetValue(), t.GetValue()) << "a later timer does not restart the count";
      EXPECT_EQ(copy.GetValue(), t.GetValue());
    }
    EXPECT_EQ(vrk::Timer::GetLiveCount(), 1);

    const uint32_t before = vrk::GetCycleCount();
    EXPECT_EQ(vrk::GetElapsedMicroseconds(before), 0u) << "one step of 64 cycles";
    for (int i = 0; i < 5; ++i) vrk::GetCycleCount();
    EXPECT_EQ(vrk::GetElapsedMicroseconds(before), 1u) << "six steps of 64 cycles";
  });
  // A host thread may measure too.
  vrk::Timer host;
  EXPECT_EQ(host.Lap(), 0u);
}

int g_vblanks = 0;
int g_vblankSema = -1;

// The INTC cause of VBlank start, as the EE kernel numbers its causes.
constexpr int kIntcVBlankStart = 2;

int CountVBlank(int) {
  ++g_vblanks;
  iSignalSema(g_vblankSema);
  return -1;
}

// A small EE frame loop, started on a VBlank: each turn does its work (reads
// of the counter, as a time budget would) and, when `timed`, laps a profiling
// timer around it a few times. Gives the turn in which each of the next six
// VBlanks came.
std::vector<int> TurnsOfVBlanks(bool timed) {
  constexpr int kReadsPerTurn = 1000;
  constexpr size_t kFrames = 6;
  std::vector<int> turns;
  RunOnEe([&] {
    SemaParam sema{};
    sema.maxCount = 1;
    g_vblankSema = CreateSema(&sema);
    const int handler = AddIntcHandler(kIntcVBlankStart, CountVBlank, 0);
    EnableIntc(kIntcVBlankStart);
    WaitSema(g_vblankSema);  // every thread waits: the clock jumps onto the VBlank
    g_vblanks = 0;
    vrk::Timer profile;
    uint64_t measured = 0;
    for (int turn = 0; turns.size() < kFrames; ++turn) {
      for (int pair = 0; pair < 4; ++pair) {
        if (timed) profile.Lap();
        for (int i = 0; i < kReadsPerTurn / 4; ++i) vrk::GetCycleCount();
        if (timed) measured += profile.Lap();
      }
      while (turns.size() < static_cast<size_t>(g_vblanks)) turns.push_back(turn);
    }
    // The laps measured the work of every turn, and nothing else.
    if (timed) {
      EXPECT_EQ(measured, (turns.back() + 1) * uint64_t{kReadsPerTurn} * console::kCycleStep);
    }
    DisableIntc(kIntcVBlankStart);
    RemoveIntcHandler(kIntcVBlankStart, handler);
    DeleteSema(g_vblankSema);
  });
  return turns;
}

TEST(Timer, ProfilingAFrameDoesNotMoveItsVBlanks) {
  const std::vector<int> plain = TurnsOfVBlanks(false);
  const std::vector<int> profiled = TurnsOfVBlanks(true);
  ASSERT_EQ(plain.size(), 6u);
  // A field is 4,920,120 cycles, a turn 64,000: the first VBlank comes in turn 76.
  EXPECT_EQ(plain.front(), 76);
  EXPECT_EQ(profiled, plain);
}

// Sets "TimerShowType" in the option store for one test and puts the store
// back as it was.
class TimerOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    created_ = vrk::CommandLine::s_instance == nullptr;
    vrk::CommandLine::Create();
  }
  void TearDown() override {
    if (created_) {
      vrk::CommandLine::Destroy();
    } else if (set_) {
      Set(vrk::TimerDisplay::kDefaultShowType);
    }
  }
  void Set(int showType) {
    vrk::CommandLine::s_instance->SetInt(vrk::Symbol("TimerShowType"), showType);
    set_ = true;
  }

 private:
  bool created_ = false;
  bool set_ = false;
};

TEST_F(TimerOptions, ModeComesFromTheShowTypeOption) {
  if (vrk::CommandLine::s_instance->GetInt(vrk::Symbol("timershowtype"), -99) == -99) {
    EXPECT_EQ(vrk::TimerDisplay().GetMode(), 1) << "a missing option gives mode 1";
  }
  struct Case {
    int showType, mode;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}, {INT32_MIN, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(vrk::TimerDisplay::ModeFromShowType(c.showType), c.mode) << c.showType;
    Set(c.showType);
    EXPECT_EQ(vrk::TimerDisplay().GetMode(), c.mode) << c.showType;
  }
}

TEST_F(TimerOptions, CreateAndDestroyManageTheStatics) {
  Set(7);
  vrk::TimerDisplay::Create();
  ASSERT_NE(vrk::TimerDisplay::Get(), nullptr);
  ASSERT_NE(vrk::TimingService::Get(), nullptr);
  EXPECT_EQ(vrk::TimerDisplay::Get()->GetMode(), 3);
  EXPECT_TRUE(vrk::Alloc::s_defAllocator->Contains(vrk::TimingService::Get()))
      << "the service comes from the default allocator";
  Set(2);
  vrk::TimerDisplay::Create();
  EXPECT_EQ(vrk::TimerDisplay::Get()->GetMode(), 2) << "a second Create replaces the first";
  vrk::TimerDisplay::Destroy();
  EXPECT_EQ(vrk::TimerDisplay::Get(), nullptr);
  EXPECT_EQ(vrk::TimingService::Get(), nullptr);
  vrk::TimerDisplay::Destroy();  // twice is harmless
}

// Timed sections charge their own time: a nested section's cycles go to its
// timer and not to the enclosing one's; an unknown timer charges nothing.
TEST(TimerDisplay, TimedSectionsChargeTheirSelfTime) {
  RunOnEe([] {
    vrk::TimerDisplay::Create();
    vrk::TimerDisplay* display = vrk::TimerDisplay::Get();
    ASSERT_NE(display, nullptr);
    const int outer = display->AddTimer(vrk::Symbol("timer_outer"));
    const int inner = display->AddTimer(vrk::Symbol("timer_inner"));
    const auto spend = [](int steps) {
      for (int i = 0; i < steps; ++i) vrk::GetCycleCount();
    };
    {
      const vrk::TimedSection a(outer);
      spend(3);
      {
        const vrk::TimedSection b(inner);
        spend(12);
      }
      spend(4);
    }
    EXPECT_EQ(display->GetTotal(outer), 7 * console::kCycleStep);
    EXPECT_EQ(display->GetTotal(inner), 12 * console::kCycleStep);
    EXPECT_EQ(display->GetTotal(2), 0u);
    {
      const vrk::TimedSection again(inner);
      spend(1);
    }
    EXPECT_EQ(display->GetTotal(inner), 13 * console::kCycleStep) << "totals add up";
    vrk::TimerDisplay::Destroy();
    const vrk::TimedSection noDisplay(outer);  // nothing to charge it to: harmless
  });
}

TEST(TimerDisplay, AddTimerHoldsUpToFourNames) {
  vrk::TimerDisplay display;
  {
    // The display keeps its own reference: the names outlive the caller's.
    const char* names[] = {"timer_update", "timer_draw", "timer_gc", "timer_sound"};
    for (int i = 0; i < 4; ++i) {
      vrk::String text(names[i]);
      EXPECT_EQ(display.AddTimer(vrk::Symbol(text)), i);
    }
  }
  EXPECT_EQ(display.AddTimer(vrk::Symbol("timer_fifth")), -1) << "no fifth slot";
  EXPECT_EQ(display.GetTimerCount(), 4);
  EXPECT_STREQ(display.GetTimerName(0).GetText(), "timer_update");
  EXPECT_STREQ(display.GetTimerName(3).GetText(), "timer_sound");
  EXPECT_TRUE(display.GetTimerName(4).IsEmpty());
  EXPECT_TRUE(display.GetTimerName(-1).IsEmpty());
}

}  // namespace
