#include "platform/TimingTotals.h"

namespace vrk {
namespace {

uint32_t g_totals[kTimedSystemCount] = {};

bool Valid(TimedSystem system) { return system >= 0 && system < kTimedSystemCount; }

}  // namespace

void AddTimingTotal(TimedSystem system, uint32_t microseconds) {
  if (Valid(system)) g_totals[system] += microseconds;
}

uint32_t GetTimingTotal(TimedSystem system) { return Valid(system) ? g_totals[system] : 0; }

void ResetTimingTotals() {
  for (uint32_t& total : g_totals) total = 0;
}

}  // namespace vrk
