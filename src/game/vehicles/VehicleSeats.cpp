#include "game/vehicles/VehicleSeats.h"

#include <cmath>
#include <cstring>

#include "anim/AnimController.h"
#include "game/vehicles/VehicleAimRig.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleInterface.h"
#include "game/vehicles/VehicleStation.h"
#include "ui/UIDataStore.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/CreatureScriptNatives.h"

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

VehicleSeat::VehicleSeat(VehicleInterface* vehicle, int8_t index, const SeatRecord* record, Kit::DOHandle seatDO)
    : vehicle_(vehicle), index_(index), record_(record), seatDO_(seatDO) {
  if (record_ != nullptr) rig_ = new AimRig(&record_->rig, vehicle_->GetCreature());
}

VehicleSeat::~VehicleSeat() {
  delete entry_;
  delete rig_;
}

template <class T>
T* VehicleSeat::SeatDO() const {
  return Kit::DORef(seatDO_).As<T>();
}

bool VehicleSeat::IsDOMaster() const {
  const DOVehicleSeat* seat = SeatDO<DOVehicleSeat>();
  return seat != nullptr && seat->IsADuplicationMaster();
}

void VehicleSeat::TakeLocal(uint32_t occupantWord, vrk::Creature* occupant) {
  state_ = kEntering;
  occupantWord_ = occupantWord;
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
  OnOccupantEnter();
  SetViewMode(record_ != nullptr && record_->view == 1 ? 1 : 2);
}

void VehicleSeat::Release(bool) {
  if (state_ == kEntering) {
    delete entry_;
    entry_ = nullptr;
  } else if (state_ == kSeated) {
    OnOccupantLeave();
    SetViewMode(2);  // back into the world
    SetViewMode(0);
  }
  state_ = kEmpty;
  occupantWord_ = 0;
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
  return mode;
}

void VehicleSeat::Update(float dt) {
  if (state_ == kEntering && entry_ != nullptr && entry_->Update(dt)) FinishEntering();
  UpdateRig(dt);
}

// The local driver turns the rig from the pad with the look settings.
void VehicleSeat::UpdateRig(float dt) {
  constexpr int32_t kRecenterButton = 0x6B, kYawAxis = 0x6C, kPitchAxis = 0x6D;
  constexpr uint32_t kSensitivityId = 12, kInvertId = 6;
  if (rig_ == nullptr) return;
  AimRigInput in;
  in.seated = state_ == kSeated;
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
  rig_->Update(dt, in);
}

void VehicleSeat::NetUpdate(float) {}

void VehicleSeat::OnVehicleDestroyed() { destroyed_ = 1; }

// The base seat holds nothing of its own to send; the gun state is its
// gun's to write.
void VehicleSeat::WriteState(DOVehicleSeat*) {}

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
                                     Kit::DOHandle seatDO)
    : VehicleSeat(vehicle, index, record != nullptr ? &record->seat : nullptr, seatDO), driverRecord_(record) {}

VehicleDriverSeat::~VehicleDriverSeat() {
  vrk::ReleaseSoundHandle(&engineLoop_);
  vrk::ReleaseSoundHandle(&reverseLoop_);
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

void VehicleDriverSeat::Update(float dt) {
  VehicleSeat::Update(dt);
  if (GetState() != kSeated) RunEngine();
  FollowDO();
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
}

void VehicleDriverSeat::NetUpdate(float dt) {
  VehicleSeat::NetUpdate(dt);
  auto* seat = SeatDO<DOVehicleDriverSeat>();
  if (seat != nullptr && seat->IsADuplicationMaster()) WriteState(seat);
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
                                     Kit::DOHandle seatDO)
    : VehicleSeat(vehicle, index, &record->seat, seatDO), turretRecord_(record) {}

WalkerSeat::WalkerSeat(VehicleInterface* vehicle, int8_t index, const SeatRecord* record, Kit::DOHandle seatDO)
    : VehicleSeat(vehicle, index, record, seatDO) {}

void WalkerSeat::NetUpdate(float dt) {
  VehicleSeat::NetUpdate(dt);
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
}

}  // namespace game
