// Cycle timers. Time is counted in EE cycles (294.912 MHz); the 32-bit
// counter wraps about every 14.5 seconds, and vrk::Timer and GetCycles64
// extend it to 64 bits. The extension is exact as long as the counter is read
// at least once per wrap (the frame loop laps a timer every frame). No locks:
// the extension's state is shared by all timers.
//
// Two reads of the counter: GetCycleCount is the EE program's own read, for
// time budgets and waits; headless each such read moves the console's clock,
// which is what makes budgets repeatable, and only EE code may make it.
// PeekCycleCount looks at the clock without moving it: timers measure with
// it, so that measuring a frame does not change where its VBlanks land.
//
// The timing display keeps the names of the timed systems and the display
// mode chosen by the option "TimerShowType".
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace vrk {

inline constexpr uint32_t kCyclesPerMicrosecond = 295;

// The 32-bit cycle counter as the EE reads it (moving the headless clock),
// read so that it is not reordered with the code around it. For budgets.
uint32_t GetCycleCount();
// The same counter's value without moving the clock, from any thread. For
// measuring.
uint32_t PeekCycleCount();
// 295.
uint32_t GetCyclesPerMicrosecond();
// Whole microseconds since `start` (a GetCycleCount value), across a wrap;
// reads the counter with GetCycleCount (a budget's check).
uint32_t GetElapsedMicroseconds(uint32_t start);
// Whole microseconds between two counter readings, across a wrap.
uint32_t ElapsedMicroseconds(uint32_t start, uint32_t now);

// Peeks at the counter and returns the 64-bit count extended from it.
uint64_t GetCycles64();
// The extension step for one counter reading: the cycles since the last
// reading (modulo 2^32) are added to the 64-bit count, which is returned.
uint64_t ExtendCycleCount(uint32_t counter);

// Seconds as float (cycles × 1 / 294,912,000) and whole milliseconds
// (rounded to nearest).
float CyclesToSeconds(uint64_t cycles);
uint32_t CyclesToMilliseconds(uint64_t cycles);

// A lap timer on the 64-bit count (GetCycles64: it never moves the clock).
// The first live timer restarts the count at 0 from the current counter
// value.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer& other);
  Timer& operator=(const Timer& other) = default;

  // The cycles since the previous lap (or since construction); the timer
  // then stands at now.
  uint64_t Lap();
  // The 64-bit count at the last lap.
  uint64_t GetValue() const { return value_; }

  static int GetLiveCount();

 private:
  uint64_t value_ = 0;
};

// The timing service: a bare object that marks that timing is up.
class TimingService {
 public:
  TimingService() = default;
  TimingService(const TimingService&) = delete;
  TimingService& operator=(const TimingService&) = delete;
  virtual ~TimingService();

  static TimingService* Get() { return s_instance; }

 private:
  friend class TimerDisplay;
  static TimingService* s_instance;
};

// A timed section: made at a timed entry point with the index of a timer of
// the timing display. When it ends, its cycles less those of the timed
// sections that ran inside it go to the timer's total, and the section
// enclosing it does not count them (self time). Measured with
// PeekCycleCount; a timer of -1, or no display, counts nothing.
class TimedSection {
 public:
  explicit TimedSection(int timer);
  ~TimedSection();
  TimedSection(const TimedSection&) = delete;
  TimedSection& operator=(const TimedSection&) = delete;

 private:
  int timer_;
  uint32_t saved_;
  uint32_t start_;
};

// The timing display: up to four timer names, their cycle totals and a
// display mode.
class TimerDisplay {
 public:
  static constexpr int kMaxTimers = 4;
  static constexpr int kDefaultShowType = 1;

  // Creates the timing service and the display (replacing any that exist).
  static void Create();
  // Deletes the display, then the service, and clears both.
  static void Destroy();
  static TimerDisplay* Get() { return s_instance; }

  // The mode comes from the option "TimerShowType" (1 when it is missing or
  // there is no option store).
  TimerDisplay();
  TimerDisplay(const TimerDisplay&) = delete;
  TimerDisplay& operator=(const TimerDisplay&) = delete;

  // The display mode for a "TimerShowType" value: 0, 1 and 2 stay, anything
  // else is 3.
  static int ModeFromShowType(int showType);

  // Stores the name in the next slot and returns its index (from 0); -1 when
  // all four slots are taken.
  int AddTimer(const Symbol& name);

  int GetMode() const { return mode_; }
  int GetTimerCount() const { return count_; }
  // The name in slot i; the empty symbol outside the used slots.
  Symbol GetTimerName(int i) const;
  // The cycles timed sections charged to slot i (wrapping at 2^32); 0
  // outside the used slots, where nothing is added.
  uint32_t GetTotal(int i) const { return i >= 0 && i < count_ ? totals_[i] : 0; }
  void AddToTotal(int i, uint32_t cycles) {
    if (i >= 0 && i < count_) totals_[i] += cycles;
  }

 private:
  static TimerDisplay* s_instance;

  int count_ = 0;
  Symbol names_[kMaxTimers];
  uint32_t totals_[kMaxTimers] = {};
  uint8_t flagA_ = 1;
  uint8_t flagB_ = 1;
  int mode_ = 0;
  int reserved_ = 0;
};

}  // namespace vrk
