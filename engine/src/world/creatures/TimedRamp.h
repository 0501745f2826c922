// A timed ramp: drives one render-animation colour of a creature's model
// from one value to another and back over a rise and a fall time, once
// (back to the start, or holding the end) or over and over.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {

class Creature;

struct TimedRamp {
  enum Mode : int32_t {
    kOnceAndBack = 0,  // rises, falls, stays at from
    kOnceAndHold = 1,  // rises, falls, then holds to
    kLoop = 2,         // rises and falls again and again
    kPingPong = 3,     // as kLoop, rise and fall times swapped each cycle
  };

  // Advances the ramp by step seconds and gives the creature's model the
  // value (every part); false, doing nothing, while the ramp is not active.
  // Without a creature only the value moves.
  bool Update(Creature* creature, float step);

  int32_t mode = kOnceAndBack;
  int32_t renderAnim = 0;
  Vector4 from;
  Vector4 to;
  Vector4 value;
  float rise = 0.0f;
  float fall = 0.0f;
  float elapsed = 0.0f;
  uint8_t active = 0;
  uint8_t renderAnimMode = 0;
};

}  // namespace vrk
