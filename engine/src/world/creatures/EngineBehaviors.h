// The engine's own behaviour types, registered by name in the behaviour
// registry at start-up (RegisterEngineBehaviors, world/BehaviorRegistry.h), right after the registry
// is made and before the game registers its types. Most placed scenery uses
// the do-nothing family, which only chooses whether the creature is
// processed and lit.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class AnimDriver;
class PhysAnimEntity;
class Region;
struct EffectRecord;

// Parameters that start with an effect table: the records and their count.
struct EffectTableParams {
  console::Ptr32<const EffectRecord> records;
  int32_t count = 0;
};

// The animated-entity query (0x30003) that the cinematic system sends to
// take over a creature's model: with `answered` set the query is answered
// with no effect; with `wantCreature` set the creature is stored as the
// result; otherwise the creature's animated entity is appended to entities.
struct ActorEntity {
  PhysAnimEntity* entity = nullptr;
  int32_t value = 0;
  bool flag = false;
};
struct ActorQueryPayload {
  Creature* result = nullptr;
  Array<ActorEntity>* entities = nullptr;
  uint8_t wantCreature = 0;
  uint8_t answered = 0;
};
// Answers the query for owner as above; 1.
bool AnswerActorQuery(Creature* owner, const CreatureMessage& message);

// "donothing": the creature leaves the process list for good.
class DoNothingBehavior : public Behavior {
 public:
  bool HandleMessage(const CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
};

// "donothing_lit": lit, and off the process list; answers nothing.
class DoNothingLitBehavior : public Behavior {
 public:
  bool HandleMessage(const CreatureMessage&) override { return false; }
  void Initialise(const void* parameters) override;
};

// "donothing_process_lit": lit, stays on the process list and swallows the
// process message.
class DoNothingProcessLitBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;
};

// "donothing_nosimcull": processed even while culled from simulation.
class DoNothingNoSimCullBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// "dumbanimated": plays animation 0 of the creature's animation instance
// (its animation controller, or else its model's skeleton instance) from
// the start and advances it by every process step.
class DumbAnimatedBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;
};

// "animated": plays the animation at its index on layer 0, the step scaled
// by its rate; without loop it stops for good at the animation's end. Its
// instance parameters may name effects to start on the creature.
class AnimatedBehavior : public Behavior {
 public:
  bool HandleMessage(const CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  bool IsFinished() const { return finished_ != 0; }
  uint8_t GetLastEvents() const { return lastEvents_; }
  void SetLoop(bool loop) { loop_ = loop ? 1 : 0; }
  void SetRate(float rate) { rate_ = rate; }
  void SetAnimationIndex(int32_t index) { animationIndex_ = index; }

 private:
  bool Process(float dt);

  uint8_t loop_ = 1;
  uint8_t finished_ = 0;
  float rate_ = 1.0f;
  int32_t animationIndex_ = 0;
  uint8_t lastEvents_ = 0;
};

// The class data record of a "flag" creature class.
struct FlagRecord {
  console::Ptr32<const char> animationName;  // null or empty: no driver
  int32_t firstBone = 0;
  int32_t lastBone = 0;
  float windScale = 0.0f;
};
static_assert(sizeof(FlagRecord) == 16, "a flag record is four words");

// "flag": a wind-driven procedural animation. While the creature is being
// drawn, every frame one bone between the record's first and last bone
// (chosen at random) is pushed by the wind, and the animation advances.
class FlagBehavior : public Behavior {
 public:
  ~FlagBehavior() override;
  bool HandleMessage(const CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  AnimDriver* GetDriver() const { return driver_; }

 private:
  void BuildDriver();
  bool Process(float dt);

  const FlagRecord* record_ = nullptr;
  AnimDriver* driver_ = nullptr;
};

// The instance parameters of the region keeper: the second word set to 1
// marks the keeper's region.
struct RegionKeeperParams {
  float plannerValue = 0.0f;
  int32_t keeperFlag = 0;
};

// "regionkeeper": registers its creature as its region's keeper from
// Initialise to Shutdown, is always processed with the whole frame step, and
// ignores resets.
class RegionKeeperBehavior : public Behavior {
 public:
  bool HandleMessage(const CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  const void* GetParameters() const { return parameters_; }

 private:
  const void* parameters_ = nullptr;
};

}  // namespace vrk
