// The engine behaviours that the creature natives start on a creature:
// "playanimation" (plays an animation on the creature and finishes when it
// has played the asked number of times) and the follow behaviour (keeps the
// creature placed at a node of another creature, every end of tick).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class AnimationRef;
class Creature;

// Parameters of "playanimation".
struct PlayAnimationParams {
  String name;
  // A prepared animation (AnimationRef address) played instead of the name
  // when there is no source creature; 0 for none.
  uint32_t animationRef = 0;
  // Times the animation plays; 0 plays until the behaviour is stopped.
  int32_t loops = 0;
  // The creature the animation is borrowed from (message 0x3001C), or null.
  console::Ptr32<Creature> source;
  // The creature whose skeleton is linked to the creature's, and the two
  // bones; null for none.
  console::Ptr32<Creature> linkTarget;
  int32_t linkBoneA = 0;
  int32_t linkBoneB = 0;
};

class PlayAnimationBehavior : public Behavior {
 public:
  String GetTypeName() const override;  // "playanimation"
  void Initialise(const void* parameters) override;
  // Process messages advance the animation (see the .cpp) and measure how
  // the creature moved; the motion query (0x3000E, a MotionQueryPayload)
  // answers with its place and those velocities.
  bool HandleMessage(const CreatureMessage& message) override;

  bool IsAnimationRunning() const { return running_; }
  int32_t GetLoopsLeft() const { return loopsLeft_; }
  uint32_t GetAnimationRef() const { return animationRef_; }
  const Vector3& GetLinearVelocity() const { return linearVelocity_; }
  const Vector3& GetAngularVelocity() const { return angularVelocity_; }

 private:
  void Step(float dt);
  // Pins the creature's skeleton to the link target's (bone A of the
  // target, bone B of the creature); without the target's animation
  // instance nothing runs.
  void Link(const PlayAnimationParams& p);

  WeakRef source_;
  String name_;
  uint32_t animationRef_ = 0;
  int32_t loopsLeft_ = 0;
  bool running_ = false;
  // The creature's world transform at the previous step, and how it moved
  // since.
  Matrix previous_;
  Vector3 linearVelocity_;
  Vector3 angularVelocity_;
};

Behavior* PlayAnimationBehaviorFactory(Creature* owner);

// Parameters of the follow behaviour: word 0 the creature followed, the
// offset from word 4, the rotation (Euler angles, radians) from word 8 and
// the node from word 12.
struct FollowCreatureParams {
  console::Ptr32<Creature> creature;
  int32_t unused[3] = {0, 0, 0};
  Vector4 offset{0.0f, 0.0f, 0.0f, 0.0f};
  Vector4 rotation{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t node = 0;
};
static_assert(offsetof(FollowCreatureParams, offset) == 16 && offsetof(FollowCreatureParams, rotation) == 32 &&
                  offsetof(FollowCreatureParams, node) == 48,
              "the follow parameters' words");

class TrackCreatureBehavior : public Behavior {
 public:
  // Enables the owner's end-of-tick hook; without parameters the behaviour
  // is finished at once.
  void Initialise(const void* parameters) override;
  // End of tick: places the owner at the followed creature's node, turned by
  // the rotation and moved by the offset in the node's frame; nothing once
  // the followed creature is gone.
  bool HandleMessage(const CreatureMessage& message) override;

  Creature* GetTracked() const { return tracked_.Get<Creature>(); }

 private:
  WeakRef tracked_;
  Vector3 offset_;
  Matrix rotation_;
  int32_t node_ = 0;
};

Behavior* FollowCreatureBehaviorFactory(Creature* owner);

}  // namespace vrk
