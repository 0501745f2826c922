// The console layer's refusal limiter on the kit's clock: why received
// datagrams were dropped, at most once a second for each sender and a few
// lines a second in all (console/core/RefusalTrace.h).
#pragma once
#include <cstdint>

#include "console/core/RefusalTrace.h"
#include "kit/Core/Time.h"

namespace Kit {

class RefusalTrace {
 public:
  static constexpr uint32_t kSenders = console::RefusalTrace::kSenders;
  static constexpr uint32_t kLinesPerSecond = console::RefusalTrace::kLinesPerSecond;
  bool Allow(uint32_t address, uint16_t port, const Time& now, uint32_t* held) {
    return m_limit.Allow(address, port, now.GetValue(), held);
  }

 private:
  console::RefusalTrace m_limit;
};

}  // namespace Kit
