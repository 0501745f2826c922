// A vehicle's seats: the driver seat first (when the kind has one), then
// the turret seats. A seat binds the local player who sits in it to the
// vehicle: the entry animation, the seat state (0 empty, 1 entering, 2
// seated, 3 leaving), and the seat's DO, which the master station writes at
// every end of tick.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/NetObjects.h"
#include "game/vehicles/VehicleRecords.h"
#include "game/vehicles/drive/DriveController.h"
#include "game/vehicles/drive/VehicleWeapons.h"
#include "game/vehicles/drive/WalkerMover.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class SoundInst;
class AnimationRef;
class Creature;
struct CreatureMessage;
}  // namespace vrk

namespace game {

class AimRig;
class DOVehicleSeat;
class SeatWeapons;
class VehicleDriveLink;
class VehicleInterface;

namespace drive = vrk::drive;

// The parameter object a seat camera is born with: the first camera gets
// the seat's rig, the second the vehicle and the record's parameter.
class SeatCameraParameters : public vrk::BehaviorParameters {
 public:
  AimRig* rig = nullptr;
  vrk::Creature* vehicle = nullptr;
  const void* parameter = nullptr;
};

// A command record (game message 0x7008D), the remote controller an AI
// hands to an emplacement: a seat driven by it turns its rig at the
// record's rates (yaw about the vertical; pitch as the gun's Euler pitch,
// positive lowering the muzzle) and fires its gun by the record's flag
// instead of the pad, and writes back where the gun pivots and the aim's
// Euler angles (pitch in y, world yaw in z) every update.
struct SeatCommand {
  console::Ptr32<vrk::Creature> controller;
  float yawRate = 0.0f;
  float pitchRate = 0.0f;
  uint8_t fire = 0;
  vrk::Vector3 pivot;
  vrk::Vector3 angles;
};

// What a seat shows on its HUD while seated, filled every update.
struct SeatHUDRecord {
  float heading = 0.0f;        // the rig's yaw
  uint8_t firstPerson = 0;     // the first camera is current
  int32_t style = 0;           // 3 while seated
};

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
  // The render override of the seats: point light id and priority.
  static constexpr int16_t kRenderOverrideId = 11;
  static constexpr int16_t kRenderOverridePriority = 1000;

  // extent: the class record's, against which the seat's weapon records
  // are checked.
  VehicleSeat(VehicleInterface* vehicle, int8_t index, const SeatRecord* record, Kit::DOHandle seatDO,
              const vrk::RecordExtent& extent);
  virtual ~VehicleSeat();
  VehicleSeat(const VehicleSeat&) = delete;
  VehicleSeat& operator=(const VehicleSeat&) = delete;

  virtual void Update(float dt);
  virtual void NetUpdate(float dt);
  virtual void AdvanceAnimation(float) {}
  virtual void OnVehicleDestroyed();
  virtual bool UsesTurretView() const { return false; }
  virtual drive::DriveBody* GetDriveBody() const { return nullptr; }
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
  VehicleInterface* GetVehicle() const { return vehicle_; }
  bool IsRenderOverrideShown() const { return overrideShown_; }
  int32_t GetViewMode() const { return viewMode_; }
  uint32_t GetOccupantWord() const { return occupantWord_; }
  bool IsDestroyed() const { return destroyed_ != 0; }
  Kit::DOHandle GetSeatDO() const { return seatDO_; }
  const SeatRecord* GetRecord() const { return record_; }
  // The seat's aiming rig; null for a seat without a record.
  AimRig* GetRig() const { return rig_; }
  // The seat's gun, launchers and horn; null for a seat without a record.
  SeatWeapons* GetWeapons() const { return weapons_.get(); }
  // The seat's two cameras (null when the record names no class), the
  // camera override it made current, and its HUD record.
  vrk::Creature* GetCamera(int32_t which) const;
  const SeatHUDRecord& GetHUDRecord() const { return hud_; }
  bool IsHUDShown() const { return hudShown_; }
  // The command record that drives the seat (null: the pad again); the
  // record stays the caller's.
  void SetCommand(SeatCommand* command) { command_ = command; }
  const SeatCommand* GetCommand() const { return command_; }
  // Another station's launch or horn on this seat.
  void RemoteLaunch();
  void RemoteHorn();

 protected:
  // The seat DO of the class T, or null (the kit error is recorded).
  template <class T>
  T* SeatDO() const;
  VehicleInterface* vehicle_;

 private:
  void FinishEntering();
  void UpdateRig(float dt);
  void CreateCameras();
  void DeleteCameras();
  void SetCameraOverride(vrk::Creature* camera);
  void ShowHUD(bool show);
  void UpdateHUD();
  // While seated, the record's light follows the rig's aim (the cell
  // groups' render override of the seats); otherwise the light this seat
  // placed goes out.
  void UpdateRenderOverride();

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
  std::unique_ptr<SeatWeapons> weapons_;
  vrk::WeakRef cameras_[2];
  SeatCameraParameters* cameraParameters_[2] = {nullptr, nullptr};
  bool cameraCurrent_ = false;
  int32_t cameraBefore_ = 0;
  SeatHUDRecord hud_;
  bool hudShown_ = false;
  const void* hudScreen_ = nullptr;  // the screen pushed, compared only
  SeatCommand* command_ = nullptr;
  // The record's render override and its light, checked (null: none), and
  // whether this seat's light shines now.
  const SeatRenderOverride* renderOverride_ = nullptr;
  const SeatLightRecord* overrideLight_ = nullptr;
  bool overrideShown_ = false;
};

// The driver seat of hover and legged mounts, and the base of the car and
// tank seats: publishes the vehicle's position and orientation.
class VehicleDriverSeat : public VehicleSeat {
 public:
  // The most a duplica moves toward its DO's position in one frame.
  static constexpr float kMaxFollowStep = 360.0f;

  // The fixed step the controller runs in while its body is awake.
  static constexpr float kControllerStep = 1.0f / 60.0f;
  // Logical axes of the vehicle input set the controllers read, and the
  // two throttle pressures.
  static constexpr int32_t kSteerAxis = 0x65, kTankTurnAxis = 0x66, kForwardAxis = 0x67, kSidewaysAxis = 0x68,
                           kTurnAxis = 0x69, kAccelerate = 120, kBrake = 121;

  // link: the vehicle as the controller sees it, which the seat keeps;
  // controller: the kind's controller (null: the record was refused, and
  // the seat drives nothing).
  VehicleDriverSeat(VehicleInterface* vehicle, int8_t index, const DriverSeatRecord* record, Kit::DOHandle seatDO,
                    const vrk::RecordExtent& extent, std::unique_ptr<VehicleDriveLink> link,
                    std::unique_ptr<drive::DriveController> controller);
  ~VehicleDriverSeat() override;
  // Hands the controller over when the seat DO's master changed, follows
  // the DO on a duplica, runs the controller and the engine's sounds.
  void Update(float dt) override;
  void NetUpdate(float dt) override;
  void OnVehicleDestroyed() override;
  drive::DriveBody* GetDriveBody() const override;
  void WriteState(DOVehicleSeat* seatDO) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void OnOccupantEnter() override;
  void OnOccupantLeave() override;
  const DriverSeatRecord* GetDriverRecord() const { return driverRecord_; }
  bool IsEngineRunning() const { return engineRunning_ != 0; }
  drive::DriveController* GetController() const { return controller_.get(); }
  // The brake light: 0 off, 1 braking, 2 reversing.
  int32_t GetBrakeLight() const { return brakeLight_; }
  int32_t GetGear() const { return lastGear_; }

  // The brake light of a throttle and forward speed with the brake held.
  static int32_t BrakeLightOf(bool brakeHeld, float throttle, float forwardSpeed);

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
  void HandOver();
  void SweepWhileLocal();
  void RunController(float dt);
  void DriveInputsFromPad();
  void LocalEngine();
  void ShowBrakeLight(int32_t state);
  void StartEngine();
  float ForwardSpeed() const;

  const DriverSeatRecord* driverRecord_;
  std::unique_ptr<VehicleDriveLink> link_;
  std::unique_ptr<drive::DriveController> controller_;
  uint8_t localPhysics_ = 1;
  uint8_t engineRunning_ = 0;
  int32_t lastGear_ = 0;
  int32_t brakeLight_ = 0;
  float throttle_ = 0.0f;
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

// A turret seat: its animation layer follows the gun's state, its aim
// and gun state go to its DO, and a duplica aims and shows the gun from it.
class VehicleTurretSeat : public VehicleSeat {
 public:
  VehicleTurretSeat(VehicleInterface* vehicle, int8_t index, const TurretSeatRecord* record, Kit::DOHandle seatDO,
                    const vrk::RecordExtent& extent);
  ~VehicleTurretSeat() override;
  bool UsesTurretView() const override { return turretRecord_->turretView == 1; }
  void Update(float dt) override;
  void NetUpdate(float dt) override;
  void WriteState(DOVehicleSeat* seatDO) override;
  // The animation the turret's layer plays now.
  const char* GetTurretAnimation() const;

 private:
  const TurretSeatRecord* turretRecord_;
  std::unique_ptr<drive::TurretAnimation> animation_;
};

// The walker's seat (kind 50): walks the walker under its driver, stands
// it on the ground at the end of every tick, and publishes position,
// orientation, walk state and aim; a duplica follows them.
class WalkerSeat : public VehicleSeat, private drive::WalkerHost {
 public:
  // The walker's axes of the vehicle input set.
  static constexpr int32_t kTurnAxis = 0x6A, kWalkAxis = 0x6B;

  WalkerSeat(VehicleInterface* vehicle, int8_t index, const WalkerSeatRecord* record, Kit::DOHandle seatDO,
             const vrk::RecordExtent& extent);
  ~WalkerSeat() override;
  void Update(float dt) override;
  void NetUpdate(float dt) override;
  void OnVehicleDestroyed() override;
  void WriteState(DOVehicleSeat* seatDO) override;
  void OnOccupantEnter() override;
  void OnOccupantLeave() override;
  // Null when the walker record was refused.
  const drive::WalkerMover* GetMover() const { return mover_.get(); }

 private:
  void PlayAnimation(const char* name) override;
  void PlaySound(const char* name) override;
  bool SweepGround(const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& end) override;
  void SetOccupiedLoop(const char* name, bool on) override;
  void Place();

  std::unique_ptr<drive::WalkerMover> mover_;
  vrk::SoundInst* occupiedLoop_ = nullptr;
};

}  // namespace game
