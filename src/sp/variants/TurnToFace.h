// "turntoface": a child behaviour that turns its creature's yaw towards a
// heading, or towards a point, at a limited rate and reports itself
// finished once it faces it. Callers pass the factory directly (it is not
// looked up by name) and poll the finished flag.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

namespace sp {

struct TurnToFaceParams {
  float yaw = 0.0f;   // radians
  float rate = 0.0f;  // radians per second
  vrk::Vector3 point;
  uint8_t usePoint = 0;  // turn towards the point instead of the yaw
};

class TurnToFace : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override;  // "turntoface"
  void Initialise(const void* parameters) override;
  // Process: one turn step; others are not handled.
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  float GetTargetYaw() const { return targetYaw_; }

 private:
  float rate_ = 0.0f;
  float targetYaw_ = 0.0f;
};

vrk::Behavior* TurnToFaceFactory(vrk::Creature* owner);

}  // namespace sp
