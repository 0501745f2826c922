// The simulated part of a rope: a chain of point masses whose two end points
// follow their carrying bones and whose inner points are moved by springs,
// damping, drag and gravity, in sub-steps of at most 1/200 s; and the rope's
// 44-byte definition in the owner's tune data.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace game {

// Physics block of a rope definition (20 bytes at offset 24); the first word
// is not read.
struct RopeParameters {
  float stiffness = 0.0f;      // block offset 4
  float springDamping = 0.0f;  // block offset 8
  float anchorDrag = 0.0f;     // block offset 12
  float drag = 0.0f;           // block offset 16
};

struct RopeDefinition {
  static constexpr uint32_t kSize = 44;
  int32_t firstBone = 0;
  int32_t lastBone = 0;
  int32_t anchorBones[2] = {0, 0};
  int32_t anchorOffsetBones[2] = {0, 0};
  RopeParameters params;
};

// Reads one definition; false (reported) when fewer than 44 bytes remain,
// the chain's bones are negative or out of order, or an end has no carrying
// bone (a negative anchor bone).
bool ReadRopeDefinition(const uint8_t* bytes, uint32_t size, RopeDefinition& out);

class RopeChain {
 public:
  static constexpr float kStepsPerSecond = 200.0f;
  static constexpr float kGravity = 588.0f;
  static constexpr float kStiffnessScale = 1000.0f;

  struct Point {
    vrk::Vector3 position;
    vrk::Vector3 velocity;
  };

  // Points at rest at the given positions; fewer than two points make an
  // empty chain.
  void Init(const vrk::Vector3* positions, int count, const RopeParameters& params);
  // One frame: the ends move to the anchors, the inner points are
  // simulated. The number of integration steps run.
  int Update(const vrk::Vector3& startAnchor, const vrk::Vector3& endAnchor, float dt);

  int GetPointCount() const { return points_.GetCount(); }
  const Point& GetPoint(int i) const { return points_[i]; }
  float GetRestLength(int segment) const { return restLengths_[segment]; }
  float GetMaxJump() const { return maxJump_; }

 private:
  void ShiftWhole(vrk::Vector3& startMove, vrk::Vector3& endMove, const vrk::Vector3& startAnchor,
                  const vrk::Vector3& endAnchor);
  void Integrate(float h);

  vrk::Array<Point> points_{vrk::kMemAnimationInst};
  vrk::Array<float> restLengths_{vrk::kMemAnimationInst};
  vrk::Array<vrk::Vector3> forces_{vrk::kMemAnimationInst};
  RopeParameters params_;
  float maxJump_ = 0.0f;
};

}  // namespace game
