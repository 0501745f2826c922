// Says why received datagrams were dropped without flooding the log: at
// most once a second for each sender and a few lines a second in all. What
// it holds back is counted into the next line written.
#pragma once
#include <cstdint>

#include "kit/Core/Time.h"

namespace Kit {

class RefusalTrace {
 public:
  static constexpr uint32_t kSenders = 32;
  static constexpr uint32_t kLinesPerSecond = 8;
  // Whether a line about the sender's datagram may be written now; when it
  // may, *held is how many lines were held back since the last one (from
  // this sender and others).
  bool Allow(uint32_t address, uint16_t port, const Time& now, uint32_t* held);

 private:
  struct Entry {
    uint32_t address = 0;
    uint16_t port = 0;
    bool used = false;
    Time last;
    uint32_t held = 0;
  };
  Entry m_entries[kSenders];
  Time m_second;
  uint32_t m_lines = 0;
  uint32_t m_heldElsewhere = 0;
};

}  // namespace Kit
