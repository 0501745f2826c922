// A use counter with a value and a scale: holders acquire and release it;
// when the last hold goes, the value returns to 0 and the scale to 1.
#pragma once
#include <cstdint>

namespace vrk {

struct FixedCounter {
  float value = 0.0f;
  float scale = 1.0f;
  int32_t count = 0;

  void Acquire() { ++count; }
  // A release without a hold does nothing.
  void Release() {
    if (count <= 0) return;
    if (--count == 0) {
      value = 0.0f;
      scale = 1.0f;
    }
  }
  bool IsHeld() const { return count > 0; }
};

}  // namespace vrk
