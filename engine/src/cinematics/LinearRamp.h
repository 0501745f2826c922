// A linear interpolator between two values over a duration. low <= high
// always holds; descending says which end is the start (0: low to high,
// 1: high to low). Camera shake uses four per instance.
#pragma once
#include <cstdint>

namespace vrk {

struct LinearRamp {
  float low = 0.0f;
  float high = 0.0f;
  float duration = 0.0f;  // seconds
  float elapsed = 0.0f;   // seconds
  uint8_t done = 0;
  uint8_t descending = 0;

  // The value at the elapsed time; at or past the end (or for a ramp
  // shorter than 0.01 s) the end value, and done is set.
  float Value();
  // Advances by dt seconds; the new value.
  float Advance(float dt);
  // Runs from `from` to `to` over seconds, starting now.
  void Retarget(float from, float to, float seconds);
};

}  // namespace vrk
