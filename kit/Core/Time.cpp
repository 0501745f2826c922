#include "kit/Core/Time.h"

#include <limits>

#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

ClockSource* s_clock = nullptr;

}  // namespace

int32_t Time::Difference(const Time& other) const {
  // Saturating: times far apart give the nearest 32-bit value, never a
  // wrapped one of the wrong sign.
  const int64_t a = ms_;
  const int64_t b = other.ms_;
  int64_t d;
  if (__builtin_sub_overflow(a, b, &d)) d = a < b ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  if (d > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (d < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

Time Time::operator*(float factor) const { return Time(static_cast<int64_t>(static_cast<double>(ms_) * factor)); }

uint32_t Time::GetRemaining(const Time& now) const {
  const int32_t d = Difference(now);
  return d > 0 ? static_cast<uint32_t>(d) : 0;
}

Time Time::GetTime() {
  if (s_clock) return s_clock->GetTime();
  return LocalClock::GetTime();
}

void InstallClock(ClockSource* source) { s_clock = source; }

Time LocalClock::GetTime() { return Time(HighResolutionClock::GetTimeInMilliseconds(HighResolutionClock::Sample())); }

void Chrono::Restart() { restarted_ = LocalClock::GetTime(); }

int64_t Chrono::GetElapsed() const { return LocalClock::GetTime().GetValue() - restarted_.GetValue(); }

bool Chrono::Start() {
  if (state_ != kStopped) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  started_ = LocalClock::GetTime();
  state_ = kRunning;
  return true;
}

int64_t Chrono::Stop() {
  if (state_ != kRunning) {
    SystemError::SignalError(kErrInvalidOperation);
    return total_;
  }
  total_ += LocalClock::GetTime().GetValue() - started_.GetValue();
  state_ = kStopped;
  return total_;
}

void Chrono::Reset() {
  state_ = kStopped;
  total_ = 0;
}

int64_t Chrono::GetElapsedTotal() const {
  if (state_ != kRunning) return total_;
  return total_ + LocalClock::GetTime().GetValue() - started_.GetValue();
}

DateTime::DateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second)
    : value_((uint64_t{year & 0x7FFu} << 26) | (uint64_t{month & 0xFu} << 22) | (uint64_t{day & 0x1Fu} << 17) |
             (uint64_t{hour & 0x1Fu} << 12) | (uint64_t{minute & 0x3Fu} << 6) | (second & 0x3Fu)) {}

}  // namespace Kit
