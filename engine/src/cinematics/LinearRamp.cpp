#include "cinematics/LinearRamp.h"

namespace vrk {

float LinearRamp::Value() {
  if (duration <= elapsed || duration < 0.01f) {
    done = 1;
    return descending ? low : high;
  }
  const float s = elapsed / duration;
  return descending ? high - (high - low) * s : low + (high - low) * s;
}

float LinearRamp::Advance(float dt) {
  elapsed += dt;
  return Value();
}

void LinearRamp::Retarget(float from, float to, float seconds) {
  if (from <= to) {
    low = from;
    high = to;
    descending = 0;
  } else {
    low = to;
    high = from;
    descending = 1;
  }
  duration = seconds;
  elapsed = 0.0f;
  done = 0;
}

}  // namespace vrk
