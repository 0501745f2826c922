// Getting out of a vehicle's way. Vehicles warn the AI creatures ahead of
// them (WarnCreaturesOfVehicle); a warned creature starts
// "react_to_vehicle": with under half a second left it dives to its side
// of the vehicle's line when that side is clear, otherwise it walks or runs
// to a plan node off the line (cowering when there is none). It barks
// "dodge" for a vehicle of the player's side and "incoming" otherwise; once
// out of the way it reports the vehicle to its script (event 1) while the
// vehicle is still about, or looks round.
//
// The class data: the body section's dive clearance, dive distance and
// flee distance (AITune.h).
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"

namespace sp {

// 0x7006F: a vehicle is coming.
struct VehicleComing {
  static constexpr uint32_t kId = aimsg::kVehicleComing;
  static constexpr int32_t kMode = 0;
  vrk::Creature* vehicle = nullptr;
  vrk::Vector3 velocity;
  float passed = 0.0f;
  uint8_t flag = 0;
};

struct ReactToVehicleParams {
  AICore* core = nullptr;
  vrk::Creature* vehicle = nullptr;
  vrk::Vector3 velocity;
  uint8_t flag = 0;
  float passed = 0.0f;
};

class ReactToVehicle : public AIBehavior {
 public:
  enum State : int32_t {
    kNone = 0,
    kRunning = 1,
    kWalking = 2,
    kReported = 3,
    kCowering = 4,
    kLookingRound = 5,
    kDiving = 6,
    kGettingUp = 7,
  };
  // Squared seconds to impact below which it dives, and below which it runs.
  static constexpr float kDiveTime = 0.25f;
  static constexpr float kRunTime = 1.0f;
  static constexpr float kWarnRangeSquared = 4000000.0f;
  static constexpr float kConePenalty = 100000.0f;

  vrk::String GetTypeName() const override;  // "react_to_vehicle"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetState() const { return state_; }
  int16_t GetFleeNode() const { return fleeNode_; }

  // What the squared time to impact r asks of a creature in the state:
  // kDiving under kDiveTime, else kRunning when it runs already or r is
  // under kRunTime, else kWalking.
  static int32_t MoveFor(float r, int32_t state);
  // The side of the line through p along u on which q lies: +1 left, -1
  // right (0 on it).
  static int32_t SideOf(const vrk::Vector3& p, const vrk::Vector3& u, const vrk::Vector3& q);

 private:
  void Decide(vrk::Creature* vehicle, const vrk::Vector3& position, const vrk::Vector3& direction, float speed2);
  bool TryDive(const vrk::Vector3& position, const vrk::Vector3& direction);
  int16_t ChooseFleeNode(const vrk::Vector3& position, const vrk::Vector3& direction) const;
  void Play(const char* name, int32_t state);
  void Report();
  void Update(float dt);

  int32_t state_ = kNone;
  int16_t fleeNode_ = -1;
  float redecideDelay_ = 0.0f;
  vrk::WeakRef vehicle_;
};

// Warns every AI creature within 2000 units of the vehicle and within
// halfAngle of its heading (the direction of its velocity) that it is
// coming; how many were warned.
int32_t WarnCreaturesOfVehicle(vrk::Creature* vehicle, const vrk::Vector3& velocity, float halfAngle, uint8_t flag,
                               float passed);

vrk::Behavior* ReactToVehicleFactory(vrk::Creature* owner);

// Campaign's vehicles warn the creatures within 45 degrees of where they
// are heading.
void InstallVehicleWarning();

}  // namespace sp
