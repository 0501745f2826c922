// The events the AI behaviours hand to a creature's script: the script
// object keeps the last one as its pending event and acts on it on its
// next run (what it does is the script's business). Codes: 1 a vehicle
// passed, 7 a fought target got away (or, value 14, the one that stunned
// it, on recovering; or the threat a vehicle takes over from the creature
// that boarded it), 8 a body found, 10 a target sighted, 13 it died, 19 a stranger's
// position, 21 a stranger and the alarm point to raise, 32 no route to lie
// in wait along.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace sp {

struct AIScriptEvent {
  static constexpr int32_t kVehiclePassed = 1;
  // The same event for any creature that made the AI take notice (a
  // grenade's thrower).
  static constexpr int32_t kPerceived = 1;
  static constexpr int32_t kTargetLost = 7;
  static constexpr int32_t kBodyFound = 8;
  static constexpr int32_t kTargetSighted = 10;
  // The creature died (subject: its killer).
  static constexpr int32_t kDied = 13;
  static constexpr int32_t kStrangerAt = 19;
  static constexpr int32_t kStrangerAndAlarm = 21;
  static constexpr int32_t kNoAmbushRoute = 32;

  int32_t code = 0;
  vrk::WeakRef subject;
  vrk::WeakRef second;
  vrk::Vector3 point;
  int32_t integer = 0;
  float value = 0.0f;
};

// What a script object that takes the AI's events implements.
class AIScriptEventSink {
 public:
  virtual ~AIScriptEventSink() = default;
  virtual void PostScriptEvent(const AIScriptEvent& event) = 0;
};

// Stores the event on the creature's script object; false when it has none
// that takes them.
bool PostScriptEvent(vrk::Creature* creature, const AIScriptEvent& event);

}  // namespace sp
