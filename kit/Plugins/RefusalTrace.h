// The refusal limiter on the kit's clock: why received
// datagrams were dropped, at most once a second for each sender and a few
// lines a second in all (kit/Core/RefusalLimiter.h).
#pragma once
#include <cstdint>

#include "kit/Core/RefusalLimiter.h"
#include "kit/Core/Time.h"

namespace Kit {

class RefusalTrace {
 public:
  static constexpr uint32_t kSenders = RefusalLimiter::kSenders;
  static constexpr uint32_t kLinesPerSecond = RefusalLimiter::kLinesPerSecond;
  bool Allow(uint32_t address, uint16_t port, const Time& now, uint32_t* held) {
    return m_limit.Allow(address, port, now.GetValue(), held);
  }

 private:
  RefusalLimiter m_limit;
};

}  // namespace Kit
