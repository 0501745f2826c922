// The engine's per-system timing totals: one 32-bit microsecond counter for
// each timed system, added to by the system's own timing (the sound path
// queries) or by the application's update.
#pragma once
#include <cstdint>

namespace vrk {

enum TimedSystem : int {
  kTimedSoundQuery = 0,  // sound path queries
  kTimedSystemCount,
};

// Adds microseconds to a system's total (wrapping at 2^32); a system outside
// the table is ignored.
void AddTimingTotal(TimedSystem system, uint32_t microseconds);
// The total of a system; 0 outside the table.
uint32_t GetTimingTotal(TimedSystem system);
void ResetTimingTotals();

}  // namespace vrk
