// Two orientation behaviours. "look" makes a standing creature look
// around: it plans up to three headings around its heading, turns its head
// (and its body, once the head is too far round) to each, dwells there and
// then finishes. "actorface" turns the whole body to a heading or towards a
// point through a "turntoface" child and keeps the state for a shortest
// time.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Quaternion.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

class CombatActorStateData;

struct LookParams {
  AICore* core = nullptr;
  vrk::Symbol animation;
  float dwell = 1.0f;        // seconds at each heading
  float headingStep = 0.0f;  // radians between planned headings
  float turnRate = 0.0f;     // radians per second; 0 or less: the core's
  const int16_t* node = nullptr;  // the planner node the creature stands on (-1: none)
};

class Look : public AIBehavior {
 public:
  static constexpr int32_t kMostHeadings = 3;

  vrk::String GetTypeName() const override;  // "look"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  const vrk::Array<float>& GetPlannedHeadings() const { return headings_; }
  int32_t GetVisited() const { return visited_; }
  bool IsDwelling() const { return state_ == 1; }
  float GetLookYaw() const;
  float GetTargetHeading() const { return targetHeading_; }

 private:
  void Process(float dt);
  void PlayLooping(const char* name);

  int32_t state_ = 1;
  float dwell_ = 1.0f;
  vrk::Symbol animation_;
  float turnRate_ = 0.0f;
  float dwellTimer_ = 0.0f;
  int32_t visited_ = 0;
  float targetHeading_ = 0.0f;
  int32_t nextHeading_ = 0;
  vrk::Quaternion look_;
  vrk::Array<float> headings_{vrk::kMemBehaviors};
  CombatActorStateData* combat_ = nullptr;
};

struct ActorFaceParams {
  AICore* core = nullptr;
  vrk::Vector3 point;
  float heading = 0.0f;
  float turnRate = 0.0f;
  uint8_t usePoint = 0;
  float minimumTime = 0.0f;
};

class ActorFace : public AIBehavior {
 public:
  vrk::String GetTypeName() const override;  // "actorface"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  // Puts the head-look mode and blend time back.
  ~ActorFace() override;

 private:
  int32_t savedLookMode_ = 0;
  float savedBlendTime_ = 0.5f;
  float minimumTime_ = 0.0f;
  float elapsed_ = 0.0f;
  vrk::Behavior* turn_ = nullptr;
};

vrk::Behavior* LookFactory(vrk::Creature* owner);
vrk::Behavior* ActorFaceFactory(vrk::Creature* owner);

}  // namespace sp
