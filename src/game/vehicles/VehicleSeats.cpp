#include "game/vehicles/VehicleSeats.h"

#include <cmath>
#include <cstring>

#include "anim/AnimController.h"
#include "world/cells/CellGroupManager.h"
#include "world/regions/LevelRecordChecks.h"
#include "cinematics/CameraManager.h"
#include "collision/WorldSweep.h"
#include "foundation/Symbol.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/vehicles/VehicleAimRig.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleDriveLink.h"
#include "game/vehicles/VehicleInterface.h"
#include "game/vehicles/VehicleSeatWeapons.h"
#include "game/vehicles/VehicleStation.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureContacts.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

constexpr float kMphToUnits = 17.6f;

vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

vrk::Vector3 Angles3(const vrk::Creature* c) {
  const vrk::Vector4& o = c->GetOrientation();
  return vrk::Vector3(o.x, o.y, o.z);
}

// The occupant's offset across the vehicle (its y axis, to the left).
float AcrossOffset(const vrk::Creature* vehicle, const vrk::Creature* occupant) {
  const vrk::Vector4& v = vehicle->GetPosition();
  const vrk::Vector4& o = occupant->GetPosition();
  const float yaw = vehicle->GetOrientation().z;
  const float dx = o.x - v.x, dy = o.y - v.y;
  return -std::sin(yaw) * dx + std::cos(yaw) * dy;
}

const char* Name(const TunePtr<char>& n) { return n.raw() != 0 ? n.get() : nullptr; }

float Wrap(float a) {
  constexpr float kPi = 3.14159265f;
  a = std::remainder(a, 2.0f * kPi);
  return a <= -kPi ? a + 2.0f * kPi : a;
}

}  // namespace

AimRigLimits RigLimitsOf(const SeatRecord& seat) {
  return AimRigLimits{seat.rig.yawLimit, seat.rig.pitchDown, seat.rig.pitchUp};
}

bool InFiringArc(const AimRigLimits& limits, float heading, float dx, float dy, float dz) {
  const float yaw = Wrap(std::atan2(dy, dx) - heading);
  const float pitch = Wrap(std::atan2(dz, std::sqrt(dx * dx + dy * dy)));
  return std::fabs(yaw) < limits.yawLimit && pitch < limits.pitchUp && pitch > -limits.pitchDown;
}

int32_t ChooseSeat(int32_t seatCount, const char* useSurfaceName) {
  if (seatCount < 2) return 0;
  return useSurfaceName != nullptr && std::strcmp(useSurfaceName, "secondseat") == 0 ? 1 : 0;
}

const char* SeatEntryAnim::AnimationName(int32_t mode, float acrossOffset) {
  if (mode == 0) return "vehicle_enter::normalmale";
  if (mode == 1) return acrossOffset < 0.0f ? "vehicle_enter_right::normalmale" : "vehicle_enter_left::normalmale";
  return nullptr;
}

SeatEntryAnim::SeatEntryAnim(vrk::Creature* vehicle, vrk::Creature* occupant, const SeatEntryAnimRecord& record)
    : vehicle_(vehicle), occupant_(occupant) {
  if (vehicle_ == nullptr || occupant_ == nullptr) return;
  const char* name = AnimationName(record.mode, AcrossOffset(vehicle_, occupant_));
  vrk::AnimController* controller = occupant_->GetAnimationInstance();
  if (name == nullptr || controller == nullptr) return;
  vrk::AnimationRef* animation = vrk::RequestAnimation(vehicle_, name);
  if (animation == nullptr) return;
  if (controller->PlayAnimationRef(animation, occupant_, 0) >= 0) state_ = 1;
  animation->Release();
}

SeatEntryAnim::~SeatEntryAnim() = default;

bool SeatEntryAnim::Update(float dt) {
  if (state_ != 1) return state_ == 2;
  vrk::AnimController* controller = occupant_->GetAnimationInstance();
  float remaining = dt;
  if (controller != nullptr) controller->Update(&remaining);
  occupant_->SetPosition(vehicle_->GetPosition());
  if (controller == nullptr || controller->IsLayerFinished(0)) state_ = 2;
  return state_ == 2;
}

VehicleSeat::VehicleSeat(VehicleInterface* vehicle, int8_t index, const SeatRecord* record, Kit::DOHandle seatDO,
                         const vrk::RecordExtent& extent)
    : vehicle_(vehicle), index_(index), record_(record), seatDO_(seatDO) {
  if (record_ == nullptr) return;
  rig_ = new AimRig(&record_->rig, vehicle_->GetCreature());
  weapons_ = std::make_unique<SeatWeapons>(*this, vehicle_->GetCreature(), *record_, extent);
  overrideLight_ = CheckSeatRenderOverride(record_->renderOverride, extent, &renderOverride_);
}

VehicleSeat::~VehicleSeat() {
  if (overrideShown_) {
    const float none[3] = {0.0f, 0.0f, 0.0f};
    if (vrk::CellGroupManager* cells = vrk::CellGroupManager::Get())
      cells->SetPointLight(nullptr, none, kRenderOverrideId, kRenderOverridePriority, 0.0f);
  }
  ShowHUD(false);
  DeleteCameras();
  weapons_.reset();
  delete entry_;
  delete rig_;
}

vrk::Creature* VehicleSeat::GetCamera(int32_t which) const {
  return which == 0 || which == 1 ? cameras_[which].Get<vrk::Creature>() : nullptr;
}

void VehicleSeat::RemoteLaunch() {
  if (weapons_ != nullptr) weapons_->RemoteLaunch();
}

void VehicleSeat::RemoteHorn() {
  if (weapons_ != nullptr) weapons_->RemoteHorn();
}

// The two cameras are creatures of the classes the record names: the first
// follows the rig, the second the vehicle with the record's parameter.
void VehicleSeat::CreateCameras() {
  DeleteCameras();
  if (record_ == nullptr) return;
  const char* classes[2] = {Name(record_->firstCamera), Name(record_->secondCamera)};
  for (int i = 0; i < 2; ++i) {
    if (classes[i] == nullptr || classes[i][0] == '\0') continue;
    auto* parameters = new SeatCameraParameters;
    if (i == 0) parameters->rig = rig_;
    parameters->vehicle = vehicle_->GetCreature();
    if (i == 1) parameters->parameter = record_->secondCameraParameter.raw() != 0 ? record_->secondCameraParameter.get() : nullptr;
    vrk::Creature* camera = vrk::CreateCreatureUnitScale(classes[i], parameters, nullptr);
    // A birth that failed or handed the parameters on leaves them ours.
    cameraParameters_[i] = parameters;
    cameras_[i] = CountedHandle(camera);
  }
}

void VehicleSeat::DeleteCameras() {
  SetCameraOverride(nullptr);
  for (int i = 0; i < 2; ++i) {
    if (vrk::Creature* camera = cameras_[i].Get<vrk::Creature>()) vrk::KillCreature(camera);
    cameras_[i].Reset();
    delete cameraParameters_[i];
    cameraParameters_[i] = nullptr;
  }
}

// The camera becomes the camera manager's current one (its outside slot);
// null gives back the camera that was current before.
void VehicleSeat::SetCameraOverride(vrk::Creature* camera) {
  vrk::CameraManager* cameras = vrk::CameraManager::Get();
  if (cameras == nullptr) return;
  if (camera != nullptr) {
    if (!cameraCurrent_) cameraBefore_ = cameras->GetCurrentIndex();
    cameras->SetCameraSlot4(camera);
    cameras->SelectCamera(vrk::CameraManager::kCinematicCamera);
    cameraCurrent_ = true;
  } else if (cameraCurrent_) {
    cameras->SetCameraSlot4(nullptr);
    cameras->SelectCamera(cameraBefore_);
    cameraCurrent_ = false;
  }
}

// The seat's HUD is a screen of the type the record names, over the
// player's HUD while seated; it reads the seat's HUD record.
void VehicleSeat::ShowHUD(bool show) {
  HUDManager* hud = HUDManager::Get();
  const char* type = record_ != nullptr ? Name(record_->hudType) : nullptr;
  if (hud == nullptr || type == nullptr || type[0] == '\0' || show == hudShown_) return;
  if (show) {
    hudShown_ = hud->PushScreen(vrk::Symbol(type), &hud_, vehicle_->GetCreature()) != 0;
    hudScreen_ = hudShown_ ? hud->PeekTopScreen() : nullptr;
  } else {
    // Only our own screen goes; one pushed over it stays its owner's.
    if (hud->PeekTopScreen() == hudScreen_) hud->PopScreen();
    hudShown_ = false;
    hudScreen_ = nullptr;
  }
}

void VehicleSeat::UpdateHUD() {
  hud_.heading = rig_ != nullptr ? rig_->GetHeading() : 0.0f;
  hud_.firstPerson = viewMode_ == 1 ? 1 : 0;
  hud_.style = 3;
}

template <class T>
T* VehicleSeat::SeatDO() const {
  return game::NetObjectRef(seatDO_).As<T>();
}

bool VehicleSeat::IsDOMaster() const {
  const DOVehicleSeat* seat = SeatDO<DOVehicleSeat>();
  return seat != nullptr && seat->IsADuplicationMaster();
}

void VehicleSeat::TakeLocal(uint32_t occupantWord, vrk::Creature* occupant) {
  state_ = kEntering;
  occupantWord_ = occupantWord;
  ShowHUD(true);
  CreateCameras();
  const SeatEntryAnimRecord* anim = record_ != nullptr && record_->entryAnim.raw() != 0 ? record_->entryAnim.get() : nullptr;
  if (anim != nullptr) {
    delete entry_;
    entry_ = new SeatEntryAnim(vehicle_->GetCreature(), occupant, *anim);
  }
  if (entry_ == nullptr || entry_->GetState() == 2) FinishEntering();
}

void VehicleSeat::FinishEntering() {
  delete entry_;
  entry_ = nullptr;
  state_ = kSeated;
  if (rig_ != nullptr) rig_->ClearTurn();
  OnOccupantEnter();
  SetViewMode(record_ != nullptr && record_->view == 1 ? 1 : 2);
}

void VehicleSeat::Release(bool) {
  if (state_ == kEntering) {
    delete entry_;
    entry_ = nullptr;
  } else if (state_ == kSeated) {
    if (weapons_ != nullptr) weapons_->Stop();
    OnOccupantLeave();
    SetViewMode(2);  // back into the world
    SetViewMode(0);
  }
  state_ = kLeaving;
  if (rig_ != nullptr) rig_->StopSound();
  state_ = kEmpty;
  occupantWord_ = 0;
  ShowHUD(false);
  DeleteCameras();
}

// Mode 1 (the close view) takes the vehicle out of the world unless the
// record keeps it visible; mode 2 puts it back.
int32_t VehicleSeat::SetViewMode(int32_t mode) {
  if (mode < 0 || mode > 2) return 2;
  viewMode_ = mode;
  vrk::Creature* c = vehicle_->GetCreature();
  if (c != nullptr && mode != 0 && record_ != nullptr) {
    vrk::OutOfWorldPayload out;
    out.outOfWorld = mode == 1 && record_->keepVisible == 0 ? 1 : 0;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgOutOfWorld, 0, &out));
  }
  SetCameraOverride(mode == 0 ? nullptr : GetCamera(mode - 1));
  return mode;
}

void VehicleSeat::Update(float dt) {
  if (state_ == kEntering && entry_ != nullptr && entry_->Update(dt)) FinishEntering();
  UpdateRig(dt);
  if (weapons_ != nullptr && weapons_->GetGun() != nullptr)
    weapons_->GetGun()->SetCommand(command_ != nullptr, command_ != nullptr && command_->fire != 0);
  if (weapons_ != nullptr) weapons_->Update(dt);
  UpdateRenderOverride();
  if (state_ == kSeated) UpdateHUD();
}

void VehicleSeat::UpdateRenderOverride() {
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  if (cells == nullptr) return;
  const bool shine = state_ == kSeated && rig_ != nullptr && overrideLight_ != nullptr;
  if (!shine) {
    // Only the light this seat placed goes out: another seat's stays.
    if (overrideShown_) {
      const float none[3] = {0.0f, 0.0f, 0.0f};
      cells->SetPointLight(nullptr, none, kRenderOverrideId, kRenderOverridePriority, 0.0f);
      overrideShown_ = false;
    }
    return;
  }
  const vrk::Matrix aim = rig_->GetAimTransform();
  const SeatRenderOverride& o = *renderOverride_;
  // The offset turned about the aim's up axis by the record's angle, then
  // carried into the world by the aim.
  const float c = std::cos(o.angle), s = std::sin(o.angle);
  const vrk::Vector3 turned(o.offset[0] * c - o.offset[1] * s, o.offset[0] * s + o.offset[1] * c, o.offset[2]);
  vrk::Vector3 at;
  vrk::Matrix::TransformPoint(at, aim, turned);
  overrideShown_ = cells->SetPointLight(&at, overrideLight_->colour, kRenderOverrideId, kRenderOverridePriority,
                                        overrideLight_->range);
}

// The local driver turns the rig from the pad with the look settings.
void VehicleSeat::UpdateRig(float dt) {
  constexpr int32_t kRecenterButton = 0x6B, kYawAxis = 0x6C, kPitchAxis = 0x6D;
  constexpr uint32_t kSensitivityId = 12, kInvertId = 6;
  if (rig_ == nullptr) return;
  AimRigInput in;
  in.seated = state_ == kSeated;
  in.gunFiring = weapons_ != nullptr && weapons_->GetGun() != nullptr &&
                 weapons_->GetGun()->GetState() == drive::VehicleGun::kFiring;
  const VehicleButtons* buttons = GetVehicleStation().buttons;
  if (in.seated && buttons != nullptr) {
    const bool down = buttons->IsDown(kRecenterButton);
    in.recenterPressed = down && !recenterHeld_;
    recenterHeld_ = down;
    in.yawAxis = buttons->GetAxis(kYawAxis);
    in.pitchAxis = buttons->GetAxis(kPitchAxis);
  }
  if (const UIDataStore* store = UIDataStore::Get()) {
    if (const UIFloatValue* v = store->GetFloat(kSensitivityId)) in.sensitivity = v->current;
    if (const UIIntValue* v = store->GetValue(kInvertId)) in.invert = v->current != 0;
  }
  if (command_ != nullptr) {
    in.commanded = true;
    in.commandYawRate = command_->yawRate;
    in.commandPitchRate = -command_->pitchRate;
  }
  rig_->Update(dt, in);
  if (command_ != nullptr) {
    const vrk::Matrix aim = rig_->GetAimTransform();
    vrk::Matrix::TransformPoint(command_->pivot, aim, vrk::Vector3(0.0f, 0.0f, 0.0f));
    command_->angles = vrk::Vector3(0.0f, -rig_->GetPitch(), vehicle_->GetCreature() != nullptr
                                                                 ? vehicle_->GetCreature()->GetOrientation().z + rig_->GetYaw()
                                                                 : rig_->GetYaw());
  }
}

// The master publishes the gun's state; a duplica's gun shows it.
void VehicleSeat::NetUpdate(float) {
  drive::VehicleGun* gun = weapons_ != nullptr ? weapons_->GetGun() : nullptr;
  DOVehicleSeat* seat = SeatDO<DOVehicleSeat>();
  if (gun == nullptr || seat == nullptr) return;
  if (seat->IsADuplicationMaster()) WriteState(seat);
  else gun->ShowState(seat->GetGunState());
}

void VehicleSeat::OnVehicleDestroyed() { destroyed_ = 1; }

void VehicleSeat::WriteState(DOVehicleSeat* seatDO) {
  drive::VehicleGun* gun = weapons_ != nullptr ? weapons_->GetGun() : nullptr;
  if (seatDO != nullptr && gun != nullptr) seatDO->SetGunState(static_cast<uint8_t>(gun->GetState()));
}

bool VehicleSeat::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != FiringArcQuery::kId || record_ == nullptr) return false;
  if (record_->firingArc == 0) return true;
  const vrk::Creature* target = message.Payload<FiringArcQuery>()->creature.get();
  const vrk::Creature* self = vehicle_->GetCreature();
  if (target == nullptr || self == nullptr) return false;
  const vrk::Vector4& a = self->GetPosition();
  const vrk::Vector4& b = target->GetPosition();
  return InFiringArc(RigLimitsOf(*record_), self->GetOrientation().z, b.x - a.x, b.y - a.y, b.z - a.z);
}

VehicleDriverSeat::VehicleDriverSeat(VehicleInterface* vehicle, int8_t index, const DriverSeatRecord* record,
                                     Kit::DOHandle seatDO, const vrk::RecordExtent& extent,
                                     std::unique_ptr<VehicleDriveLink> link,
                                     std::unique_ptr<drive::DriveController> controller)
    : VehicleSeat(vehicle, index, record != nullptr ? &record->seat : nullptr, seatDO, extent),
      driverRecord_(record),
      link_(std::move(link)),
      controller_(std::move(controller)) {
  if (controller_ != nullptr) localPhysics_ = controller_->IsLocal() ? 1 : 0;
  SweepWhileLocal();
}

VehicleDriverSeat::~VehicleDriverSeat() {
  if (link_ != nullptr) link_->SetSweptByCollision(false);
  controller_.reset();  // before the link it drives
  vrk::ReleaseSoundHandle(&engineLoop_);
  vrk::ReleaseSoundHandle(&reverseLoop_);
}

drive::DriveBody* VehicleDriverSeat::GetDriveBody() const { return controller_ != nullptr ? &controller_->GetBody() : nullptr; }

void VehicleDriverSeat::OnOccupantEnter() {
  if (controller_ != nullptr) controller_->SetDriverActive(true);
  StartEngine();
}

void VehicleDriverSeat::OnOccupantLeave() {
  if (controller_ == nullptr) return;
  controller_->SetDriverActive(false);
  controller_->SetInputs(drive::DriveInputs());
}

void VehicleDriverSeat::OnVehicleDestroyed() {
  VehicleSeat::OnVehicleDestroyed();
  if (controller_ != nullptr) controller_->Disable();
  if (GetRig() != nullptr) GetRig()->StopSound();
}

int32_t VehicleDriverSeat::BrakeLightOf(bool brakeHeld, float throttle, float forwardSpeed) {
  if (brakeHeld) return forwardSpeed < 0.0f ? 2 : 1;
  return throttle > 0.0f && forwardSpeed < 0.0f ? 1 : 0;
}

float VehicleDriverSeat::ForwardSpeed() const {
  if (controller_ == nullptr) return 0.0f;
  const drive::MotionState motion = controller_->GetMotionState();
  const vrk::Matrix& m = motion.transform;
  return motion.velocity.x * m.m[0][0] + motion.velocity.y * m.m[0][1] + motion.velocity.z * m.m[0][2];
}

int32_t VehicleDriverSeat::GearAt(float speed, float gearSpeedMph) {
  const float gearSpeed = gearSpeedMph * kMphToUnits;
  if (!(gearSpeed > 0.0f) || !(speed > 0.0f)) return 0;
  const float gear = std::floor(speed / gearSpeed);
  return gear < 1000.0f ? static_cast<int32_t>(gear) : 1000;
}

float VehicleDriverSeat::EnginePitch(float speed, float gearSpeedMph, float low, float high) {
  const float gearSpeed = gearSpeedMph * kMphToUnits;
  if (!(gearSpeed > 0.0f)) return low;
  const float within = std::fabs(speed - static_cast<float>(GearAt(speed, gearSpeedMph)) * gearSpeed) / gearSpeed;
  return low + (high - low) * within;
}

float VehicleDriverSeat::EngineVolume(float throttle, float k) {
  if (!(k > 0.0f)) return 1.0f;
  return 1.0f / k + std::fabs(throttle) * (k - 1.0f) / k;
}

// Another station's driver (or nobody): the engine runs while the vehicle's
// DO lists an occupant for this seat.
void VehicleDriverSeat::RunEngine() {
  const DOVehicle* vehicle = vehicle_->GetDOVehicle();
  vrk::Creature* c = vehicle_->GetCreature();
  if (driverRecord_ == nullptr || c == nullptr) return;
  const size_t i = static_cast<size_t>(GetIndex());
  bool occupied = false;
  if (vehicle != nullptr) {
    const auto& occupants = vehicle->GetOccupants();
    occupied = i < occupants.size() && occupants[i].persona != 0;
  }
  const vrk::Vector4& at = c->GetPosition();
  auto name = [](const TunePtr<char>& n) { return n.raw() != 0 ? n.get() : nullptr; };
  if (occupied && engineRunning_ == 0) {
    if (const char* start = name(driverRecord_->engineStart)) vrk::PlaySound(start, &at);
    if (const char* loop = name(driverRecord_->engineLoop)) vrk::PlaySoundWithHandle(loop, &engineLoop_, &at);
    engineRunning_ = 1;
  } else if (!occupied && engineRunning_ != 0) {
    if (const char* stop = name(driverRecord_->engineStop)) vrk::PlaySound(stop, &at);
    vrk::StopSoundHandle(&engineLoop_);
    vrk::StopSoundHandle(&reverseLoop_);
    engineRunning_ = 0;
  }
  if (engineLoop_ != nullptr) engineLoop_->SetPosition(at);
}

void VehicleDriverSeat::StartEngine() {
  vrk::Creature* c = vehicle_->GetCreature();
  if (driverRecord_ == nullptr || c == nullptr || engineRunning_ != 0) return;
  const vrk::Vector4& at = c->GetPosition();
  if (const char* start = Name(driverRecord_->engineStart)) vrk::PlaySound(start, &at);
  if (const char* loop = Name(driverRecord_->engineLoop)) vrk::PlaySoundWithHandle(loop, &engineLoop_, &at);
  engineRunning_ = 1;
}

void VehicleDriverSeat::Update(float dt) {
  VehicleSeat::Update(dt);
  HandOver();
  FollowDO();
  const bool seated = GetState() == kSeated;
  if (seated && controller_ != nullptr) controller_->GetBody().Wake();
  if (seated) DriveInputsFromPad();
  RunController(dt);
  if (seated) LocalEngine();
  else RunEngine();
}

// The station that masters the seat DO runs the body; the others only
// follow. A controller that serves both alike stays.
void VehicleDriverSeat::HandOver() {
  if (controller_ == nullptr) return;
  const bool master = IsDOMaster();
  std::unique_ptr<drive::DriveController> next;
  if (master && localPhysics_ == 0) next = controller_->CreateLocal();
  else if (!master && localPhysics_ != 0) next = controller_->CreateRemote();
  if (next == nullptr) return;
  controller_ = std::move(next);
  localPhysics_ = controller_->IsLocal() ? 1 : 0;
  SweepWhileLocal();
  if (GetState() == kSeated) controller_->SetDriverActive(true);
}

// A body run here moves the vehicle through the collision step, which
// stops it at what it meets and reports the contacts back (0x30005); a
// vehicle that only follows another station's body is placed as it is.
void VehicleDriverSeat::SweepWhileLocal() {
  if (link_ != nullptr) link_->SetSweptByCollision(controller_ != nullptr && localPhysics_ != 0);
}

void VehicleDriverSeat::DriveInputsFromPad() {
  const VehicleButtons* buttons = GetVehicleStation().buttons;
  if (controller_ == nullptr) return;
  drive::DriveInputs in;
  if (buttons != nullptr) {
    in.steer = buttons->GetAxis(kSteerAxis);
    in.tankTurn = buttons->GetAxis(kTankTurnAxis);
    in.forward = buttons->GetAxis(kForwardAxis);
    in.sideways = buttons->GetAxis(kSidewaysAxis);
    in.turn = buttons->GetAxis(kTurnAxis);
    in.accelerate = buttons->GetPressure(kAccelerate);
    in.brake = buttons->GetPressure(kBrake);
  }
  throttle_ = in.Throttle();
  controller_->SetInputs(in);
  const int32_t light = BrakeLightOf(in.brake > 0.0f, throttle_, ForwardSpeed());
  if (light != brakeLight_) ShowBrakeLight(light);
}

// Fixed steps of 1/60 s while the body is awake (the last one shorter),
// one step of dt while it sleeps.
void VehicleDriverSeat::RunController(float dt) {
  if (controller_ == nullptr || !(dt > 0.0f)) return;
  const bool master = IsDOMaster();
  if (!controller_->GetBody().IsAwake()) {
    controller_->Update(dt, master);
    return;
  }
  for (float left = dt; left > 0.0001f; left -= kControllerStep) controller_->Update(std::fmin(left, kControllerStep), master);
}

// The brake-light render animation shows the state as its frame, when it
// has more than two frames.
void VehicleDriverSeat::ShowBrakeLight(int32_t state) {
  brakeLight_ = state;
  vrk::ModelSetInst* models = vrk::GetModelSetInst(vehicle_->GetCreature());
  const int32_t anim = driverRecord_ != nullptr ? driverRecord_->brakeLight : -1;
  if (models == nullptr || anim < 0 || models->GetRenderAnimLength(anim, 0) <= 2) return;
  models->PlayRenderAnim(anim, state, 0);
}

// The local driver's engine: gears by the forward speed, the loop's pitch
// through each gear and its volume by the throttle; the reverse loop while
// backing.
void VehicleDriverSeat::LocalEngine() {
  vrk::Creature* c = vehicle_->GetCreature();
  if (driverRecord_ == nullptr || c == nullptr) return;
  StartEngine();
  const vrk::Vector4& at = c->GetPosition();
  const float speed = ForwardSpeed();
  const int32_t gear = GearAt(speed, driverRecord_->gearSpeed);
  if (gear > lastGear_) {
    if (const char* up = Name(driverRecord_->gearUp)) vrk::PlaySound(up, &at);
  } else if (gear < lastGear_) {
    if (const char* down = Name(driverRecord_->gearDown)) vrk::PlaySound(down, &at);
  }
  lastGear_ = gear;
  if (engineLoop_ != nullptr) {
    engineLoop_->SetPitch(EnginePitch(speed, driverRecord_->gearSpeed, driverRecord_->enginePitchLow,
                                      driverRecord_->enginePitchHigh));
    engineLoop_->SetVolume(EngineVolume(throttle_, driverRecord_->engineVolumeRange));
    engineLoop_->SetPosition(at);
  }
  if (throttle_ < 0.0f && speed < 0.0f && reverseLoop_ == nullptr) {
    if (const char* reverse = Name(driverRecord_->reverseLoop)) vrk::PlaySoundWithHandle(reverse, &reverseLoop_, &at);
  } else if (!(speed < 0.0f)) {
    vrk::StopSoundHandle(&reverseLoop_);
  }
  if (reverseLoop_ != nullptr) {
    reverseLoop_->SetPitch(EnginePitch(-speed, driverRecord_->gearSpeed, driverRecord_->reversePitchLow,
                                       driverRecord_->reversePitchHigh));
    reverseLoop_->SetPosition(at);
  }
}

void VehicleDriverSeat::FollowDO() {
  const auto* seat = SeatDO<DOVehicleDriverSeat>();
  vrk::Creature* c = vehicle_->GetCreature();
  if (seat == nullptr || seat->IsADuplicationMaster() || c == nullptr) return;
  const vrk::Vector3 target = seat->GetPlacement().Position();
  const vrk::Vector4& at = c->GetPosition();
  float dx = target.x - at.x, dy = target.y - at.y, dz = target.z - at.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance > kMaxFollowStep) {
    const float scale = kMaxFollowStep / distance;
    dx *= scale, dy *= scale, dz *= scale;
  }
  const vrk::Vector3 r = seat->GetPlacement().Rotation();
  c->SetPositionOrientation(vrk::Vector4(at.x + dx, at.y + dy, at.z + dz, 1.0f), vrk::Vector4(r.x, r.y, r.z, 0.0f));
  if (controller_ == nullptr) return;
  // The body starts from where the master put the vehicle, at rest.
  controller_->GetBody().ResetMotion(link_->GetTransform(), vrk::Vector3(), vrk::Vector3());
  controller_->GetBody().Wake();
}

void VehicleDriverSeat::NetUpdate(float dt) {
  VehicleSeat::NetUpdate(dt);
  if (controller_ != nullptr) controller_->NetUpdate(dt);
  auto* seat = SeatDO<DOVehicleDriverSeat>();
  if (seat != nullptr && seat->IsADuplicationMaster()) WriteState(seat);
}

// The body's messages go to the controller; 0x70074 is offered to it and
// left unanswered for the vehicle.
bool VehicleDriverSeat::HandleMessage(const vrk::CreatureMessage& message) {
  constexpr uint32_t kGameMessage = 0x70074;
  if (controller_ == nullptr) return VehicleSeat::HandleMessage(message);
  switch (message.GetId()) {
    case vrk::kMsgSetMatrix: {
      const vrk::Matrix* pose = vrk::PoseOfSetMatrixPayload(message.payload);
      if (pose == nullptr) return true;
      controller_->SetMatrix(*pose, VehicleDriveLink::ContactsOfReport(message));
      // The step's pose is where its sweep left the collision; a bare
      // matrix puts the vehicle and its collision there at once.
      if (vrk::AsContactReport(message.payload) != nullptr) link_->SetTransform(controller_->GetBody().GetTransform());
      else link_->PlaceAt(controller_->GetBody().GetTransform());
      return true;
    }
    case vrk::kMsgNodeVelocity:
      return link_->AnswerCollisionMotion(message.Payload<vrk::NodeVelocityQuery>());
    case vrk::kMsgMotionQuery: {
      auto* out = message.Payload<vrk::MotionQueryPayload>();
      if (out == nullptr) return false;
      const drive::MotionState motion = controller_->GetMotionState();
      vrk::Vector3 angles;
      vrk::Matrix::GetEulerAngles(angles, motion.transform);
      const vrk::Matrix& m = motion.transform;
      out->position = vrk::Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
      out->orientation = vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
      out->linearVelocity = vrk::Vector4(motion.velocity.x, motion.velocity.y, motion.velocity.z, 0.0f);
      out->angularVelocity = vrk::Vector4(motion.angular.x, motion.angular.y, motion.angular.z, 0.0f);
      return true;
    }
    case ImpulseMessage::kId: {
      const auto* push = message.Payload<ImpulseMessage>();
      if (push == nullptr) return false;
      controller_->ApplyImpulse(vrk::Vector3(push->impulse.x, push->impulse.y, push->impulse.z),
                                vrk::Vector3(push->point.x, push->point.y, push->point.z));
      return true;
    }
    case PhysicalPropertiesQuery::kId: {
      auto* query = message.Payload<PhysicalPropertiesQuery>();
      if (query == nullptr) return false;
      query->mass = std::fmin(query->mass, controller_->GetBody().GetMass());
      return true;
    }
    case kGameMessage:
      if (message.payload != nullptr) controller_->HandleGameMessage(*static_cast<const int32_t*>(message.payload));
      return false;
    default:
      return VehicleSeat::HandleMessage(message);
  }
}

void VehicleDriverSeat::WriteState(DOVehicleSeat* seatDO) {
  VehicleSeat::WriteState(seatDO);
  vrk::Creature* c = vehicle_->GetCreature();
  if (seatDO == nullptr || c == nullptr || !seatDO->GetClass().IsAKindOf(DOVehicleDriverSeat::Class())) return;
  auto* seat = static_cast<DOVehicleDriverSeat*>(seatDO);
  seat->SetPosition(Position3(c));
  seat->SetRotation(Angles3(c));
}

void TankDriverSeat::Update(float dt) {
  VehicleDriverSeat::Update(dt);
  const auto* seat = SeatDO<DOTankDriverSeat>();
  if (seat == nullptr || seat->IsADuplicationMaster() || GetRig() == nullptr) return;
  GetRig()->SetAim(seat->GetAim().Yaw(), seat->GetAim().Pitch());
}

void TankDriverSeat::NetUpdate(float dt) { VehicleDriverSeat::NetUpdate(dt); }

void TankDriverSeat::WriteState(DOVehicleSeat* seatDO) {
  VehicleDriverSeat::WriteState(seatDO);
  if (seatDO == nullptr || !seatDO->GetClass().IsAKindOf(DOTankDriverSeat::Class())) return;
  auto* seat = static_cast<DOTankDriverSeat*>(seatDO);
  // Without a rig the aim is zero.
  seat->SetTurretPitch(GetRig() != nullptr ? GetRig()->GetPitch() : 0.0f);
  seat->SetTurretYaw(GetRig() != nullptr ? GetRig()->GetYaw() : 0.0f);
}

VehicleTurretSeat::VehicleTurretSeat(VehicleInterface* vehicle, int8_t index, const TurretSeatRecord* record,
                                     Kit::DOHandle seatDO, const vrk::RecordExtent& extent)
    : VehicleSeat(vehicle, index, &record->seat, seatDO, extent),
      turretRecord_(record),
      animation_(std::make_unique<drive::TurretAnimation>()) {}

VehicleTurretSeat::~VehicleTurretSeat() = default;

const char* VehicleTurretSeat::GetTurretAnimation() const { return animation_->Current(); }

// A duplica aims from its DO; the turret's layer follows the gun.
void VehicleTurretSeat::Update(float dt) {
  VehicleSeat::Update(dt);
  const auto* seat = SeatDO<DOVehicleTurretSeat>();
  if (seat != nullptr && !seat->IsADuplicationMaster() && GetRig() != nullptr)
    GetRig()->SetAim(seat->GetAim().Yaw(), seat->GetAim().Pitch());
  const drive::VehicleGun* gun = GetWeapons() != nullptr ? GetWeapons()->GetGun() : nullptr;
  const char* next = gun != nullptr ? animation_->Follow(gun->GetState()) : nullptr;
  vrk::Creature* c = vehicle_->GetCreature();
  vrk::AnimController* controller = c != nullptr ? c->GetAnimationInstance() : nullptr;
  if (next == nullptr || turretRecord_->layer < 0 || controller == nullptr) return;
  if (vrk::AnimationRef* animation = vrk::RequestAnimation(c, next)) {
    controller->PlayAnimationRef(animation, c, turretRecord_->layer);
    animation->Release();
  }
}

void VehicleTurretSeat::NetUpdate(float dt) {
  VehicleSeat::NetUpdate(dt);
  auto* seat = SeatDO<DOVehicleTurretSeat>();
  if (seat != nullptr && seat->IsADuplicationMaster()) WriteState(seat);
}

void VehicleTurretSeat::WriteState(DOVehicleSeat* seatDO) {
  VehicleSeat::WriteState(seatDO);
  if (seatDO == nullptr || !seatDO->GetClass().IsAKindOf(DOVehicleTurretSeat::Class())) return;
  auto* seat = static_cast<DOVehicleTurretSeat*>(seatDO);
  seat->SetTurretPitch(GetRig() != nullptr ? GetRig()->GetPitch() : 0.0f);
  seat->SetTurretYaw(GetRig() != nullptr ? GetRig()->GetYaw() : 0.0f);
}

namespace {
constexpr const char* kWalkerReader = "walker seat";
// The walker's move record sits 4 bytes into the walker's own words.
constexpr size_t kWalkerRecordAt = 4;
constexpr uint32_t kWalkerGroundMask = 0x440;
constexpr float kWalkerFootRadius = 1.0f;
}  // namespace

WalkerSeat::WalkerSeat(VehicleInterface* vehicle, int8_t index, const WalkerSeatRecord* record,
                       Kit::DOHandle seatDO, const vrk::RecordExtent& extent)
    : VehicleSeat(vehicle, index, &record->seat, seatDO, extent) {
  const auto* move = drive::CheckWalkerRecord(record->walker + kWalkerRecordAt, extent, kWalkerReader);
  vrk::Creature* c = vehicle_->GetCreature();
  if (move == nullptr || c == nullptr) return;
  drive::WalkerHost& host = *this;
  mover_ = std::make_unique<drive::WalkerMover>(host, *move, Position3(c), c->GetOrientation().z);
  mover_->SetState(drive::kWalkerIdle);
}

WalkerSeat::~WalkerSeat() {
  mover_.reset();
  vrk::ReleaseSoundHandle(&occupiedLoop_);
}

void WalkerSeat::OnOccupantEnter() {
  if (mover_ != nullptr) mover_->Enter();
}

void WalkerSeat::OnOccupantLeave() {
  if (mover_ == nullptr) return;
  mover_->Leave();
  mover_->SetState(drive::kWalkerIdle);
}

void WalkerSeat::OnVehicleDestroyed() {
  VehicleSeat::OnVehicleDestroyed();
  if (mover_ != nullptr) mover_->Destroyed();
}

// The master walks under its driver; a duplica follows its DO. Either
// way the creature stands where the mover is, and the occupied sounds
// follow the DOVehicle's occupant entry.
void WalkerSeat::Update(float dt) {
  VehicleSeat::Update(dt);
  if (mover_ == nullptr || IsDestroyed()) return;
  const auto* seat = SeatDO<DOWalkerSeat>();
  if (seat != nullptr && !seat->IsADuplicationMaster()) {
    mover_->Follow(seat->GetPlacement().Position(), static_cast<uint16_t>(seat->GetPlacement().rot[2]),
                   seat->GetAnimState());
    if (GetRig() != nullptr) GetRig()->SetAim(seat->GetAim().Yaw(), seat->GetAim().Pitch());
  } else {
    const VehicleButtons* buttons = GetVehicleStation().buttons;
    const bool driven = GetState() == kSeated && mover_->Driven();
    const float turn = driven && buttons != nullptr ? buttons->GetAxis(kTurnAxis) : 0.0f;
    const float walk = driven && buttons != nullptr ? buttons->GetAxis(kWalkAxis) : 0.0f;
    mover_->Update(dt, driven, turn, walk);
  }
  if (const DOVehicle* vehicle = vehicle_->GetDOVehicle()) {
    const auto& occupants = vehicle->GetOccupants();
    const size_t i = static_cast<size_t>(GetIndex());
    mover_->SetOccupied(i < occupants.size() && occupants[i].persona != 0);
  }
  Place();
}

void WalkerSeat::Place() {
  vrk::Creature* c = vehicle_->GetCreature();
  if (c == nullptr || mover_ == nullptr) return;
  const vrk::Vector3& p = mover_->GetPosition();
  vrk::Vector4 o = c->GetOrientation();
  o.z = mover_->Heading();
  c->SetPositionOrientation(vrk::Vector4(p.x, p.y, p.z, 1.0f), o);
  c->UpdateTransform();
  if (occupiedLoop_ != nullptr) occupiedLoop_->SetPosition(c->GetPosition());
}

void WalkerSeat::NetUpdate(float dt) {
  VehicleSeat::NetUpdate(dt);
  if (mover_ != nullptr && !IsDestroyed()) {
    mover_->FollowGround();
    Place();
  }
  auto* seat = SeatDO<DOWalkerSeat>();
  if (seat != nullptr && seat->IsADuplicationMaster()) WriteState(seat);
}

void WalkerSeat::WriteState(DOVehicleSeat* seatDO) {
  VehicleSeat::WriteState(seatDO);
  vrk::Creature* c = vehicle_->GetCreature();
  if (seatDO == nullptr || c == nullptr || !seatDO->GetClass().IsAKindOf(DOWalkerSeat::Class())) return;
  auto* seat = static_cast<DOWalkerSeat*>(seatDO);
  seat->SetPosition(Position3(c));
  seat->SetRotation(Angles3(c));
  seat->SetTurretPitch(GetRig() != nullptr ? GetRig()->GetPitch() : 0.0f);
  seat->SetTurretYaw(GetRig() != nullptr ? GetRig()->GetYaw() : 0.0f);
  if (mover_ != nullptr && mover_->State() >= 0) seat->SetAnimState(static_cast<uint8_t>(mover_->State()));
}

void WalkerSeat::PlayAnimation(const char* name) {
  vrk::Creature* c = vehicle_->GetCreature();
  vrk::AnimController* controller = c != nullptr ? c->GetAnimationInstance() : nullptr;
  if (controller == nullptr || name == nullptr) return;
  if (vrk::AnimationRef* animation = vrk::RequestAnimation(c, name)) {
    controller->PlayAnimationRef(animation, c, 0);
    animation->Release();
  }
}

void WalkerSeat::PlaySound(const char* name) {
  vrk::Creature* c = vehicle_->GetCreature();
  if (c != nullptr && name != nullptr) vrk::PlaySound(name, &c->GetPosition());
}

bool WalkerSeat::SweepGround(const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& end) {
  end = to;
  vrk::CollisionSummary hit;
  return vrk::CollideSphereAndWorld(from, end, kWalkerFootRadius, vehicle_->GetCreature(), nullptr, &hit,
                                    kWalkerGroundMask, 2);
}

void WalkerSeat::SetOccupiedLoop(const char* name, bool on) {
  vrk::Creature* c = vehicle_->GetCreature();
  if (!on) vrk::StopSoundHandle(&occupiedLoop_);
  else if (name != nullptr && c != nullptr && occupiedLoop_ == nullptr)
    vrk::PlaySoundWithHandle(name, &occupiedLoop_, &c->GetPosition());
}

}  // namespace game
