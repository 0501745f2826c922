#include "kit/Plugins/RefusalTrace.h"

namespace Kit {

namespace {

bool WithinASecond(const Time& now, const Time& since) {
  const int32_t ms = now.Difference(since);
  return ms >= 0 && ms < 1000;
}

}  // namespace

bool RefusalTrace::Allow(uint32_t address, uint16_t port, const Time& now, uint32_t* held) {
  Entry* entry = nullptr;
  Entry* oldest = &m_entries[0];
  for (Entry& e : m_entries) {
    if (e.used && e.address == address && e.port == port) entry = &e;
    if (!e.used || (oldest->used && e.last < oldest->last)) oldest = &e;
  }
  if (entry != nullptr && WithinASecond(now, entry->last)) {
    ++entry->held;
    return false;
  }
  if (!WithinASecond(now, m_second)) {
    m_second = now;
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
  entry->last = now;
  entry->held = 0;
  m_heldElsewhere = 0;
  return true;
}

}  // namespace Kit
