// "ActorPlayanim": the AI's state for playing one animation. A parent
// switches to it and waits for its finished flag: it plays the animation by
// name through the core's named request (the held weapon's variant first),
// from an animation set of another creature, or from an animation reference
// the caller holds; it counts completed passes, keeps to a longest duration,
// and puts the animation back after a script took the creature over. A
// name no animation set has costs a five-second wait, never a hang.
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

struct ActorPlayanimParams {
  AICore* core = nullptr;
  vrk::Symbol name;
  int32_t loops = 0;  // passes after which it finishes; 0: never by count
  vrk::AnimationRef* animation = nullptr;  // played directly when set
  vrk::Creature* animationOwner = nullptr;  // whose animation set resolves the name
  float maxDuration = 3.4028235e38f;
  uint8_t noVariant = 0;
};

class ActorPlayanim : public AIBehavior {
 public:
  static constexpr float kMissingWait = 5.0f;
  static constexpr int32_t kLayers = 10;

  vrk::String GetTypeName() const override;  // "ActorPlayanim"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetLoopsLeft() const { return loopsLeft_; }
  float GetElapsed() const { return elapsed_; }
  bool IsWaiting() const;

 private:
  bool Start(bool withOwner);
  void Process(float dt);

  vrk::RefPtr<vrk::AnimationRef> animation_;
  vrk::Creature* animationOwner_ = nullptr;
  vrk::String name_;
  int32_t loopsLeft_ = 0;
  float remembered_[kLayers] = {};
  float maxDuration_ = 0.0f;
  float elapsed_ = 0.0f;
  uint8_t noVariant_ = 0;
  vrk::Behavior* wait_ = nullptr;  // the stand-in wait for a missing animation
};

vrk::Behavior* ActorPlayanimFactory(vrk::Creature* owner);

}  // namespace sp
