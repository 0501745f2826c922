// Smart points: places in the level an AI uses, such as an alarm switch
// ("alarmpoint", kind 0; "smartpoint", kind 1). A point is reserved by the
// creature heading for it so that two do not go to the same one; the
// search finds the best point of a kind the creature reaches through the
// planner. "gotosmartpt" walks (or runs) to one; "gotoalarmpt" runs to the
// alarm point the search picks, tells its allies about the intruder and
// trips the alarm.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"

namespace sp {

// 0x7005A: whether the point takes the reference creature as its user.
struct PointUserQuery {
  static constexpr uint32_t kId = aimsg::kPointUserQuery;
  static constexpr int32_t kMode = 0;
  vrk::Creature* reference = nullptr;
  uint8_t accept = 0;
};

class SmartPoint : public vrk::Behavior {
 public:
  explicit SmartPoint(int32_t kind) : kind_(kind) {}
  // A point standing in for another creature's object (an emplacement):
  // registered at once, owned by the registry until that creature goes.
  static SmartPoint* StandIn(vrk::Creature* creature, int32_t kind);
  ~SmartPoint() override;
  vrk::String GetTypeName() const override;  // "smartpoint"
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  int32_t GetKind() const { return kind_; }
  vrk::Creature* GetReservedBy() const { return reservedBy_.Get<vrk::Creature>(); }
  // Reserves for the creature; false when another holds it.
  bool Reserve(vrk::Creature* creature);
  void Release(vrk::Creature* creature);
  // Raises the alarm: every AI creature of the region becomes alert.
  void Trip(vrk::Creature* by, vrk::Creature* intruder, const vrk::Vector3& position);

  // The creature the point is: its owner, or the creature it stands in for.
  vrk::Creature* GetPoint() const;
  bool IsStandIn() const { return standIn_ != 0; }
  // The point behaviour of a creature, or null.
  static SmartPoint* Of(const vrk::Creature* creature);
  static const vrk::Array<SmartPoint*>& All();

 private:
  int32_t kind_;
  vrk::WeakRef reservedBy_;
  vrk::WeakRef standsFor_;
  uint8_t standIn_ = 0;
};

// The search's weights of a kind (0, 1, 2).
struct SmartPointWeights {
  bool selfReference;
  float nearScale, nearWeight, farBand, farWeight, costWeight, costBand, overCostWeight, angleWeight;
};
const SmartPointWeights& SmartPointWeightsOf(int32_t kind);

// The score of a candidate at path cost c for the creature (higher wins).
float ScoreSmartPoint(const vrk::Creature* creature, const vrk::Creature* reference, const vrk::Vector3& point,
                      float cost, const SmartPointWeights& w, float weight, bool outsideZones);

// The best point of the kind the creature reaches (path cost up to 1000),
// or null.
vrk::Creature* FindSmartPoint(vrk::Creature* creature, vrk::Creature* reference, int32_t kind, int32_t movementClass,
                              const vrk::Array<vrk::Creature*>* exclude, float weight);
// The danger weight of the intruder for the creature (0..1), then the
// search of the kind.
vrk::Creature* FindAlarmPoint(vrk::Creature* creature, vrk::Creature* intruder, const AICore& core, int32_t kind,
                              int32_t movementClass);

struct GotoSmartPtParams {
  AICore* core = nullptr;
  vrk::Creature* point = nullptr;
  vrk::Creature* threat = nullptr;
};

class GotoSmartPt : public AIBehavior {
 public:
  vrk::String GetTypeName() const override;  // "gotosmartpt"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  static vrk::Creature* GetReachedPoint(const vrk::Behavior* behaviour);

 private:
  vrk::WeakRef point_;
  vrk::WeakRef reached_;
  vrk::WeakRef threat_;
  bool waiting_ = false;
};

struct GotoAlarmPtParams {
  AICore* core = nullptr;
  vrk::Creature* intruder = nullptr;
  vrk::Vector3 lastKnown;
};

class GotoAlarmPt : public AIBehavior {
 public:
  static constexpr float kTellDelay = 0.5f;
  vrk::String GetTypeName() const override;  // "gotoalarmpt"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  bool HasToldAllies() const { return toldAllies_ != 0; }
  // Whether it found an alarm point to run to.
  bool FoundAlarmPoint() const { return found_ != 0; }

 private:
  void Update(float dt);

  vrk::WeakRef intruder_;
  vrk::WeakRef alarmPoint_;
  uint8_t toldAllies_ = 0;
  uint8_t found_ = 0;
  float tellTimer_ = kTellDelay;
  vrk::Vector3 intruderPosition_;
};

vrk::Behavior* GotoSmartPtFactory(vrk::Creature* owner);
vrk::Behavior* GotoAlarmPtFactory(vrk::Creature* owner);
// Registers "alarmpoint" and "smartpoint"; how many.
int RegisterSmartPoints();

}  // namespace sp
