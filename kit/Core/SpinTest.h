// A bounded spin: each Continue sleeps one period and answers whether time
// remains. Without worker threads the caller runs the scheduler's due jobs
// before each sleep, so that what it waits for can happen.
#pragma once
#include <cstdint>

#include "kit/Core/Time.h"

namespace Kit {

class SpinTest {
 public:
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

  SpinTest(uint32_t periodMs, uint32_t timeoutMs);

  // False at the time-out, after logging "Timeout occured waiting to satisfy
  // <condition>, at <file,line>" at warning level, or, once
  // SignalErrorOnTimeout was called, after recording 0xE000000C instead.
  bool Continue(const char* file, int line, const char* condition);
  void SignalErrorOnTimeout() { signalError_ = true; }
  // Milliseconds left (kNoTimeout without a time-out).
  uint32_t GetRemainingTime() const;

 private:
  uint32_t period_;
  uint32_t timeout_;
  Time start_;
  bool signalError_ = false;
};

}  // namespace Kit

// Spins on spin while condition is false; true once it holds.
#define KIT_SPIN_UNTIL(spin, condition) \
  [&] {                                                                  \
    while (!(condition))                                                 \
      if (!(spin).Continue(__FILE__, __LINE__, #condition)) return false; \
    return true;                                                         \
  }()
