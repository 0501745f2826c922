// Kit time: 64-bit milliseconds. The current time comes from the installed
// clock object, else from the high-resolution clock: a 64-bit count of
// 147,456,000 ticks per second, half the console's cycle clock, so one
// console second is exactly 1000 ms and the count never wraps.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Time {
 public:
  Time() = default;
  explicit Time(int64_t ms) : ms_(ms) {}

  int64_t GetValue() const { return ms_; }
  void SetValue(int64_t ms) { ms_ = ms; }
  // this - other in milliseconds, saturated to the 32-bit range.
  int32_t Difference(const Time& other) const;
  Time operator+(int64_t ms) const { return Time(ms_ + ms); }
  Time& operator+=(int64_t ms) {
    ms_ += ms;
    return *this;
  }
  Time operator*(float factor) const;
  // Milliseconds until this deadline from now (0 once it has passed).
  uint32_t GetRemaining(const Time& now) const;

  bool operator==(const Time& o) const { return ms_ == o.ms_; }
  bool operator!=(const Time& o) const { return ms_ != o.ms_; }
  bool operator<(const Time& o) const { return ms_ < o.ms_; }
  bool operator<=(const Time& o) const { return ms_ <= o.ms_; }
  bool operator>(const Time& o) const { return ms_ > o.ms_; }
  bool operator>=(const Time& o) const { return ms_ >= o.ms_; }

  // The current kit time.
  static Time GetTime();

 private:
  int64_t ms_ = 0;
};

// A clock object that GetTime asks while it is installed (the session clock).
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual Time GetTime() = 0;
};
// Installs source (null: back to the high-resolution clock).
void InstallClock(ClockSource* source);

class HighResolutionClock {
 public:
  static constexpr uint64_t kTicksPerSecond = 147456000u;
  // The tick count now. On an EE thread the read is a read of the EE's
  // counter (so waits measured with it move the headless clock).
  static uint64_t Sample();
  static int64_t GetTimeInMilliseconds(uint64_t ticks) { return static_cast<int64_t>(ticks / (kTicksPerSecond / 1000)); }
};

class LocalClock {
 public:
  // The local time in milliseconds.
  static Time GetTime();
};

// The kit's stop-watch, in two forms: Restart/GetElapsed, and Start/Stop/
// Reset with an accumulated total.
class Chrono : public RootObject {
 public:
  enum State : int { kRunning = 1, kStopped = 2 };

  Chrono() = default;

  void Restart();
  // Milliseconds since the last Restart.
  int64_t GetElapsed() const;

  // Only while stopped; otherwise 0xE000000E and false.
  bool Start();
  // Only while running: adds the run to the total and returns the total;
  // otherwise 0xE000000E and the total.
  int64_t Stop();
  // Stopped, total 0.
  void Reset();
  // The total, with the current run while running.
  int64_t GetElapsedTotal() const;
  int GetState() const { return state_; }

 private:
  Time restarted_ = LocalClock::GetTime();
  Time started_;
  int64_t total_ = 0;
  int state_ = kStopped;
};

// A calendar time packed into 64 bits: second in bits 0-5, minute 6-11,
// hour 12-16, day 17-21, month 22-25, year from bit 26 (11 bits).
class DateTime {
 public:
  DateTime() = default;
  explicit DateTime(uint64_t value) : value_(value) {}
  DateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second);

  uint64_t GetValue() const { return value_; }
  uint32_t GetYear() const { return static_cast<uint32_t>(value_ >> 26) & 0x7FF; }
  uint32_t GetMonth() const { return static_cast<uint32_t>(value_ >> 22) & 0xF; }
  uint32_t GetDay() const { return static_cast<uint32_t>(value_ >> 17) & 0x1F; }
  uint32_t GetHour() const { return static_cast<uint32_t>(value_ >> 12) & 0x1F; }
  uint32_t GetMinute() const { return static_cast<uint32_t>(value_ >> 6) & 0x3F; }
  uint32_t GetSecond() const { return static_cast<uint32_t>(value_) & 0x3F; }
  bool operator==(const DateTime& o) const { return value_ == o.value_; }

 private:
  uint64_t value_ = 0;
};

}  // namespace Kit
