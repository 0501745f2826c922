// A vehicle's seats: the driver seat first (when the kind has one), then
// the turret seats. A seat binds the local player who sits in it to the
// vehicle: the entry animation, the seat state (0 empty, 1 entering, 2
// seated, 3 leaving), and the seat's DO, which the master station writes at
// every end of tick.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "game/vehicles/VehicleRecords.h"

namespace vrk {
class SoundInst;
class AnimationRef;
class Creature;
class CreatureMessage;
}  // namespace vrk

namespace game {

class AimRig;
class DOVehicleSeat;
class VehicleInterface;

// Whether a creature lies within a seat's firing arc (0x7005A); the answer
// is whether the message was handled.
struct FiringArcQuery {
  static constexpr uint32_t kId = 0x7005A;
  static constexpr int32_t kMode = 0;
  console::Ptr32<vrk::Creature> creature;
};

// The limits of a seat's aiming rig (the rig record at seat record +68).
struct AimRigLimits {
  float yawLimit;
  float pitchDown;
  float pitchUp;
};
AimRigLimits RigLimitsOf(const SeatRecord& seat);
// Whether a target at (dx, dy, dz) from a vehicle heading `heading` lies in
// the arc: |yaw| below the yaw limit, pitch within -down..+up.
bool InFiringArc(const AimRigLimits& limits, float heading, float dx, float dy, float dz);

// The seat a creature enters: seat 0 with fewer than two seats, else seat 1
// when the surface it uses is named "secondseat" (its "GameSurface"
// keyword), else seat 0.
int32_t ChooseSeat(int32_t seatCount, const char* useSurfaceName);

// The entry animation of a seat: mode 0 plays "vehicle_enter::normalmale",
// mode 1 the left or right form by the side the occupant stands on; it is
// borrowed from the vehicle. State 1 while it plays, 2 when done or when
// there is nothing to play.
class SeatEntryAnim {
 public:
  static const char* AnimationName(int32_t mode, float acrossOffset);
  SeatEntryAnim(vrk::Creature* vehicle, vrk::Creature* occupant, const SeatEntryAnimRecord& record);
  ~SeatEntryAnim();
  // Advances the occupant's animation by dt and keeps it at the vehicle;
  // true once done.
  bool Update(float dt);
  int32_t GetState() const { return state_; }

 private:
  vrk::Creature* vehicle_;
  vrk::Creature* occupant_;
  int32_t state_ = 2;
};

class VehicleSeat {
 public:
  enum State : int32_t { kEmpty = 0, kEntering = 1, kSeated = 2, kLeaving = 3 };

  VehicleSeat(VehicleInterface* vehicle, int8_t index, const SeatRecord* record, Kit::DOHandle seatDO);
  virtual ~VehicleSeat();
  VehicleSeat(const VehicleSeat&) = delete;
  VehicleSeat& operator=(const VehicleSeat&) = delete;

  virtual void Update(float dt);
  virtual void NetUpdate(float dt);
  virtual void AdvanceAnimation(float) {}
  virtual void OnVehicleDestroyed();
  virtual bool UsesTurretView() const { return false; }
  virtual void* GetDriveBody() const { return nullptr; }
  virtual void WriteState(DOVehicleSeat* seatDO);
  virtual bool HandleMessage(const vrk::CreatureMessage& message);
  virtual void OnOccupantEnter() {}
  virtual void OnOccupantLeave() {}

  // The local player sits down: state 1, then 2 once the entry animation
  // (if the record has one) is done.
  void TakeLocal(uint32_t occupantWord, vrk::Creature* occupant);
  // The local player gets up; back to state 0.
  void Release(bool withExitAnimation);
  bool IsDOMaster() const;
  // 1 first camera, 2 second camera, 0 none; other modes change nothing and
  // answer 2.
  int32_t SetViewMode(int32_t mode);

  int32_t GetState() const { return state_; }
  int8_t GetIndex() const { return index_; }
  int32_t GetViewMode() const { return viewMode_; }
  uint32_t GetOccupantWord() const { return occupantWord_; }
  bool IsDestroyed() const { return destroyed_ != 0; }
  Kit::DOHandle GetSeatDO() const { return seatDO_; }
  const SeatRecord* GetRecord() const { return record_; }
  // The seat's aiming rig; null for a seat without a record.
  AimRig* GetRig() const { return rig_; }

 protected:
  // The seat DO of the class T, or null (the kit error is recorded).
  template <class T>
  T* SeatDO() const;
  VehicleInterface* vehicle_;

 private:
  void FinishEntering();
  void UpdateRig(float dt);

  int8_t index_;
  const SeatRecord* record_;
  int32_t state_ = kEmpty;
  uint32_t occupantWord_ = 0;
  SeatEntryAnim* entry_ = nullptr;
  int32_t viewMode_ = 0;
  uint8_t destroyed_ = 0;
  Kit::DOHandle seatDO_;
  AimRig* rig_ = nullptr;
  bool recenterHeld_ = false;
};

// The driver seat of hover and legged mounts, and the base of the car and
// tank seats: publishes the vehicle's position and orientation.
class VehicleDriverSeat : public VehicleSeat {
 public:
  // The most a duplica moves toward its DO's position in one frame.
  static constexpr float kMaxFollowStep = 360.0f;

  VehicleDriverSeat(VehicleInterface* vehicle, int8_t index, const DriverSeatRecord* record, Kit::DOHandle seatDO);
  ~VehicleDriverSeat() override;
  // A duplica follows its DO's position and orientation; the engine of a
  // seat nobody here drives runs while the DOVehicle lists an occupant.
  void Update(float dt) override;
  void NetUpdate(float dt) override;
  void WriteState(DOVehicleSeat* seatDO) override;
  const DriverSeatRecord* GetDriverRecord() const { return driverRecord_; }
  bool IsEngineRunning() const { return engineRunning_ != 0; }

  // The gear at a forward speed (world units a second) with gears of
  // gearSpeedMph each: 0 when either is not positive.
  static int32_t GearAt(float speed, float gearSpeedMph);
  // The engine pitch: low to high over the speed within its gear.
  static float EnginePitch(float speed, float gearSpeedMph, float low, float high);
  // The engine volume: 1/k at no throttle up to 1 at full; 1 for k <= 0.
  static float EngineVolume(float throttle, float k);

 private:
  void FollowDO();
  void RunEngine();

  const DriverSeatRecord* driverRecord_;
  uint8_t engineRunning_ = 0;
  vrk::SoundInst* engineLoop_ = nullptr;
  vrk::SoundInst* reverseLoop_ = nullptr;
};

class CarDriverSeat : public VehicleDriverSeat {
 public:
  using VehicleDriverSeat::VehicleDriverSeat;
};

// A tank's driver seat also publishes the turret's aim.
class TankDriverSeat : public VehicleDriverSeat {
 public:
  using VehicleDriverSeat::VehicleDriverSeat;
  // A duplica aims from its DO every frame.
  void Update(float dt) override;
  void NetUpdate(float dt) override;
  void WriteState(DOVehicleSeat* seatDO) override;
};

class VehicleTurretSeat : public VehicleSeat {
 public:
  VehicleTurretSeat(VehicleInterface* vehicle, int8_t index, const TurretSeatRecord* record, Kit::DOHandle seatDO);
  bool UsesTurretView() const override { return turretRecord_->turretView == 1; }

 private:
  const TurretSeatRecord* turretRecord_;
};

// The walker's seat (kind 50): publishes position and orientation.
class WalkerSeat : public VehicleSeat {
 public:
  WalkerSeat(VehicleInterface* vehicle, int8_t index, const SeatRecord* record, Kit::DOHandle seatDO);
  void NetUpdate(float dt) override;
  void WriteState(DOVehicleSeat* seatDO) override;
};

}  // namespace game
