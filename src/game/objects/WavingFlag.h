// Cloth in the wind. "cwflag" is a flag or banner placed in a level: a node
// controller over its model whose node groups the wind pushes while the
// flag is on screen, creatures push when they touch it and shots push away
// from the hit; a shot on one of its two marked halves plays that half's
// animation, and a third plays once both halves are hit. The flag never
// loses health.
//
// FlagAnimator is the same wind for the multiplayer flag object: a plain
// object that pushes one wave bone of an animation driver per frame.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class AnimDriver;
class NodeAnimController;
struct Vector3;
}  // namespace vrk

namespace game {

struct WavingFlagTune {
  console::Ptr32<const char> animClass;  // null: no controller
  console::Ptr32<const char> part1Animation;
  console::Ptr32<const char> part2Animation;
  console::Ptr32<const char> bothAnimation;
  int32_t firstGroup = -1;  // negative: no wind
  int32_t lastGroup = -1;
  float windScale = 0.0f;
};
static_assert(sizeof(WavingFlagTune) == 28);

// The tune at p when it and its names lie in the extent; null (reported)
// otherwise.
const WavingFlagTune* CheckWavingFlagTune(const void* p, const vrk::RecordExtent& extent);

// The wind at a point (the effect manager's wind field; none without it),
// scaled.
vrk::Vector3 ScaledWindAt(const vrk::Vector3& point, float scale);

class WavingFlag : public vrk::Behavior {
 public:
  // Collision category and mask of every collideable of the flag.
  static constexpr uint32_t kCategory = 0x80000;
  static constexpr uint32_t kMask = 2048;
  static constexpr float kShotPush = 3.0f;
  static constexpr float kTouchPush = 3.0f;
  static constexpr float kTouchImpulse = 0.05f;
  // The layer (and its bone priority) on which the pushed nodes reach the
  // drawn flag: above every layer its animations use.
  static constexpr int32_t kPoseLayer = 9;
  static constexpr int8_t kPosePriority = 100;
  static constexpr uint32_t kContactsMessage = 0x30009;

  ~WavingFlag() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  vrk::NodeAnimController* GetController() const { return controller_; }
  bool IsPartHit(int32_t part) const { return part == 1 ? part1Hit_ : part == 2 ? part2Hit_ : false; }

 private:
  void Reset();
  void Process(float dt);
  void Touch(const vrk::CreatureMessage& message);
  void Shot(const vrk::CreatureMessage& message);
  void PlayNamed(const console::Ptr32<const char>& name);
  void PushRandomGroup(const vrk::Vector3& v);
  bool Drawn() const;

  const WavingFlagTune* tune_ = nullptr;
  vrk::NodeAnimController* controller_ = nullptr;
  bool part1Hit_ = false;
  bool part2Hit_ = false;
};

vrk::Behavior* WavingFlagFactory(vrk::Creature* owner);

struct FlagAnimatorRecord {
  console::Ptr32<const char> animation;  // null: no driver
  int32_t firstWave = -1;  // negative: no waving
  int32_t lastWave = -1;
  float windScale = 0.0f;
};
static_assert(sizeof(FlagAnimatorRecord) == 16);

class FlagAnimator {
 public:
  // Collision words of the flag object and its broadcast group.
  static constexpr uint32_t kCategory = 0x80000;
  static constexpr uint32_t kMask = 0x800;
  static constexpr int kGroup = 3;

  // The record must lie in the extent (and its name with it); a record
  // that does not is reported and the flag does not wave.
  FlagAnimator(vrk::Creature* creature, const void* record, const vrk::RecordExtent& extent);
  ~FlagAnimator();
  FlagAnimator(const FlagAnimator&) = delete;
  FlagAnimator& operator=(const FlagAnimator&) = delete;

  void Update();
  vrk::AnimDriver* GetPlayer() const { return player_; }

 private:
  vrk::Creature* creature_;
  const FlagAnimatorRecord* record_ = nullptr;
  vrk::AnimDriver* player_ = nullptr;
};

// A random index first..last (first + random mod (last - first + 1)).
int32_t RandomInRange(int32_t first, int32_t last);

}  // namespace game
