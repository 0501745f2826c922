// Says why received datagrams or requests were dropped without flooding a
// log: at most once a second for each sender and a few lines a second in
// all. What it holds back is counted into the next line written. The kit's
// transports and the network module share it; header-only, so that the
// module, loaded on its own, needs nothing more from its host.
#pragma once
#include <cstdint>

namespace Kit {

class RefusalLimiter {
 public:
  static constexpr uint32_t kSenders = 32;
  static constexpr uint32_t kLinesPerSecond = 8;
  // Whether a line about the sender's datagram may be written at nowMs (any
  // clock in ms); when it may, *held is how many lines were held back since
  // the last one (from this sender and others).
  bool Allow(uint32_t address, uint16_t port, int64_t nowMs, uint32_t* held) {
    Entry* entry = nullptr;
    Entry* oldest = &m_entries[0];
    for (Entry& e : m_entries) {
      if (e.used && e.address == address && e.port == port) entry = &e;
      if (!e.used || (oldest->used && e.last < oldest->last)) oldest = &e;
    }
    if (entry != nullptr && WithinASecond(nowMs, entry->last)) {
      ++entry->held;
      return false;
    }
    if (!WithinASecond(nowMs, m_second)) {
      m_second = nowMs;
      m_lines = 0;
    }
    if (m_lines >= kLinesPerSecond) {
      if (entry != nullptr) ++entry->held;
      else ++m_heldElsewhere;
      return false;
    }
    if (entry == nullptr) {
      // The sender least recently written about makes room.
      entry = oldest;
      if (entry->used) m_heldElsewhere += entry->held;
      *entry = Entry();
      entry->used = true;
      entry->address = address;
      entry->port = port;
    }
    ++m_lines;
    if (held != nullptr) *held = entry->held + m_heldElsewhere;
    entry->last = nowMs;
    entry->held = 0;
    m_heldElsewhere = 0;
    return true;
  }

 private:
  struct Entry {
    uint32_t address = 0;
    uint16_t port = 0;
    bool used = false;
    int64_t last = 0;
    uint32_t held = 0;
  };
  static bool WithinASecond(int64_t now, int64_t since) { return now >= since && now - since < 1000; }

  Entry m_entries[kSenders];
  int64_t m_second = 0;
  uint32_t m_lines = 0;
  uint32_t m_heldElsewhere = 0;
};

}  // namespace Kit
