// The cinematic actor ("cintoplevel"): the top-level behaviour of character
// creatures that act in cinematics. It builds the character's extra model
// sets from its character record, keeps the creature running while the
// world is suspended for the cinematic, and answers the actor commands:
// "headtrack" picks the creature the actor looks at, "augs" gets its reply
// and "aimweapon" is accepted and ignored.
//
// Character record (the class record; 2864 bytes, pointers are EE
// addresses inside the record): the fields the actor reads sit at fixed
// offsets, see CinActorRecord.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/String.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class AnimLayerDriver;
class Creature;
}

namespace game {

// A model of a level-of-detail list: name, switch distance, rounding flag.
struct CinModelEntry {
  console::Ptr32<const char> name;
  float distance;
  int32_t rounding;
};
static_assert(sizeof(CinModelEntry) == 12);

// One model set: its level-of-detail models.
struct CinModelList {
  console::Ptr32<const CinModelEntry> models;
  int32_t count;
};
static_assert(sizeof(CinModelList) == 8);

// A head-tracking bone: name, weight, minimum and maximum angles (degrees).
struct CinHeadBone {
  console::Ptr32<const char> name;
  float weight;
  float minimum[3];
  float maximum[3];
};
static_assert(sizeof(CinHeadBone) == 32);

template <class T>
struct CinTable {
  console::Ptr32<const T> entries;
  int32_t count;
};

struct CinActorRecord {
  uint8_t spare0[76];
  int32_t ownModel;                 // 76: 1 = the character's own model list A
  uint8_t spare1[112 - 80];
  CinTable<CinModelList> listA;     // 112
  uint8_t spare2[236 - 120];
  int32_t flagB;                    // 236
  uint8_t spare3[260 - 240];
  float idleMinimum;                // 260
  float idleMaximum;                // 264
  uint8_t spare4[376 - 268];
  int32_t flagC;                    // 376
  uint8_t spare5[1352 - 380];
  CinTable<CinModelList> listB;     // 1352
  uint8_t spare6[1884 - 1360];
  CinTable<CinHeadBone> headBones;  // 1884
  uint8_t spare7[2104 - 1892];
  int32_t lightGroup;               // 2104
  uint8_t spare8[2848 - 2108];
  int32_t shadowWord;               // 2848
  int32_t shadowMode;               // 2852
  int32_t shadowCurrent;            // 2856
  int32_t actorMode;                // 2860: 3 keeps a blob shadow under the actor
};
static_assert(sizeof(CinActorRecord) == 2864);

// The record when it and every table and name it points at fit, else null
// (reported).
const CinActorRecord* CheckCinActorRecord(const void* record, const vrk::RecordExtent& extent, const char* reader);

// Chooses what the actor looks at: a target is followed while the time
// lasts and while it stands within the yaw offset either side of the
// actor's facing; outside it the target is released until it comes back.
// The head turns through a driver layer over the record's head bones
// (found by name in the actor's skeleton), aimed at the followed target.
class HeadTracker {
 public:
  static constexpr float kBlendRate = 0.25f;
  static constexpr float kAngleLimit = 1.5707964f;
  // The driver layer: its layer, the priority its bones are claimed with
  // and the filter kind it reports.
  static constexpr int32_t kLayer = 7;
  static constexpr int8_t kPriority = 16;
  static constexpr int32_t kFilterKind = 0x41;

  // A tracker for actor; with head bones and a skeleton it turns them.
  HeadTracker(vrk::Creature& actor, const CinTable<CinHeadBone>& bones);
  // Takes its driver layer off the actor's skeleton.
  ~HeadTracker();
  HeadTracker(const HeadTracker&) = delete;
  HeadTracker& operator=(const HeadTracker&) = delete;

  void SetMode(int32_t mode);
  void AimAt(vrk::Creature* target);
  void Update(const vrk::Creature& actor, vrk::Creature* target, float dt);
  void SetTime(float seconds) { remaining_ = seconds; }
  void SetMaximumYaw(float radians) { maximumYaw_ = radians; }

  int32_t GetMode() const { return mode_; }
  vrk::Creature* GetAimTarget() const;
  float GetRemaining() const { return remaining_; }
  int32_t GetDirection() const { return direction_; }
  // The driver turning the head bones, or null (no bones found, no
  // skeleton).
  vrk::AnimLayerDriver* GetDriver() const;

 private:
  void CreateDriver(vrk::Creature& actor, const CinTable<CinHeadBone>& bones);
  // Points the driver at the aimed target (seen from the actor, held
  // within the angle limit), or lets the head turn back without one.
  void Steer(const vrk::Creature& actor);

  int32_t mode_ = 0;
  vrk::WeakRef actor_;
  vrk::WeakRef driver_;
  vrk::WeakRef aimed_;
  float remaining_ = 0.0f;
  int32_t direction_ = 1;
  float maximumYaw_ = 0.0f;
};

// The yaw from actor to target less the actor's yaw, wrapped into (-pi, pi].
float WrappedYawTo(const vrk::Creature& actor, const vrk::Creature& target);

class CinTopLevel : public vrk::Behavior {
 public:
  // Record flags.
  static constexpr uint8_t kOwnModel = 1u << 0;
  static constexpr uint8_t kFlagB = 1u << 1;
  static constexpr uint8_t kFlagC = 1u << 2;
  // Shadow modes of the record that the actor sets up.
  static constexpr int32_t kShadowBlob = 3;
  static constexpr int32_t kShadowOwnModel = 4;
  static constexpr int32_t kShadowGroup = 5;

  ~CinTopLevel() override;
  vrk::String GetTypeName() const override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // Starts tracking target for seconds (null: stops).
  void LookAt(float seconds, vrk::Creature* target);
  void Update(float dt);

  uint8_t GetRecordFlags() const { return flags_; }
  const HeadTracker* GetHeadTracker() const { return tracker_; }
  float GetIdleTimer() const { return idleTimer_; }

 private:
  void BuildModels(const CinActorRecord& record);
  // The record's head bones (none without a record).
  CinTable<CinHeadBone> HeadBones() const;
  void SetUpShadow(int32_t mode);

  const CinActorRecord* record_ = nullptr;
  uint8_t flags_ = 0;
  HeadTracker* tracker_ = nullptr;
  vrk::WeakRef target_;
  // The idle timers only run: nothing arms the idle step.
  float idleTimer_ = 0.0f;
  float secondTimer_ = 0.0f;
};

vrk::Behavior* CinTopLevelFactory(vrk::Creature* owner);

}  // namespace game
