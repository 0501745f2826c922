#include "game/vehicles/VehicleSeatWeapons.h"

#include <cmath>

#include "foundation/DebugOutput.h"

#include "game/objects/Missiles.h"
#include "game/objects/MoverMessages.h"
#include "game/vehicles/VehicleAimRig.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleInterface.h"
#include "game/vehicles/VehicleSeats.h"
#include "game/vehicles/VehicleStation.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

constexpr const char* kReader = "vehicle seat weapons";

template <class T>
const T* At(const uint8_t* bytes) {
  return reinterpret_cast<const T*>(bytes);
}

}  // namespace

SeatWeaponRecords CheckSeatWeapons(const SeatRecord& record, const vrk::RecordExtent& extent) {
  using namespace vrk::drive;
  SeatWeaponRecords out;
  if (At<GunRecord>(record.gun)->fireButton != 0) out.gun = CheckGunRecord(record.gun, extent, kReader);
  if (At<LauncherRecord>(record.launcher)->fireButton != 0) {
    if (const LauncherRecord* first = CheckLauncherRecord(record.launcher, extent, kReader)) out.launchers.push_back(first);
  }
  if (record.extraLauncherCount > 0 && record.extraLaunchers.raw() != 0) {
    const auto* extra = vrk::CheckedRecords(console::Ptr32<const LauncherRecord>::FromRaw(record.extraLaunchers.raw()),
                                            record.extraLauncherCount, extent, kReader, "launchers");
    for (int32_t i = 0; extra != nullptr && i < record.extraLauncherCount; ++i) {
      if (const LauncherRecord* r = CheckLauncherRecord(&extra[i], extent, kReader)) out.launchers.push_back(r);
    }
  }
  if (At<HornRecord>(record.horn)->button != 0) out.horn = CheckHornRecord(record.horn, extent, kReader);
  return out;
}

SeatWeapons::SeatWeapons(const VehicleSeat& seat, vrk::Creature* vehicle, const SeatRecord& record,
                         const vrk::RecordExtent& extent)
    : seat_(seat), vehicle_(vehicle) {
  using namespace vrk::drive;
  const SeatWeaponRecords records = CheckSeatWeapons(record, extent);
  if (records.gun != nullptr) gun_ = std::make_unique<VehicleGun>(*this, *records.gun);
  for (const LauncherRecord* r : records.launchers) launchers_.push_back(std::make_unique<VehicleLauncher>(*this, *r));
  if (records.horn != nullptr) horn_ = std::make_unique<VehicleHorn>(*this, *records.horn);
}

SeatWeapons::~SeatWeapons() {
  gun_.reset();  // its loops stop through this host
  for (vrk::SoundInst*& loop : loops_) vrk::ReleaseSoundHandle(&loop);
}

void SeatWeapons::Update(float dt) {
  const VehicleButtons* buttons = GetVehicleStation().buttons;
  for (int i = 0; i < kButtonCount; ++i) {
    const bool down = Seated() && buttons != nullptr && buttons->IsDown(kFirstButton + i);
    pressed_[i] = down && !down_[i];
    down_[i] = down;
  }
  const bool wasOverheated = gun_ != nullptr && gun_->Overheated();
  if (gun_ != nullptr) gun_->Update(dt);
  for (auto& launcher : launchers_) {
    const int before = launcher->Launches();
    launcher->Update(dt);
    if (launcher->Launches() != before) Log("launches");
  }
  const int32_t blasts = hornBlasts_;
  if (horn_ != nullptr) horn_->Update(dt);
  if (hornBlasts_ != blasts) Log("sounds the horn");
  if (gun_ != nullptr && gun_->Overheated() != wasOverheated)
    Log(wasOverheated ? "gun cooled" : "gun overheats");
  for (vrk::SoundInst* loop : loops_) {
    if (loop != nullptr && vehicle_ != nullptr) loop->SetPosition(vehicle_->GetPosition());
  }
}

void SeatWeapons::Log(const char* what) const {
  if (vehicle_ != nullptr) vrk::GetDebugStream().Printf("vehicle %s: %s\n", vehicle_->GetName().GetText(), what);
}

void SeatWeapons::Stop() {
  down_.fill(false);
  pressed_.fill(false);
  if (gun_ != nullptr && gun_->GetState() == vrk::drive::VehicleGun::kFiring) gun_->ShowState(vrk::drive::VehicleGun::kReady);
}

void SeatWeapons::RemoteLaunch() {
  if (!launchers_.empty()) launchers_.front()->ReplayLaunch();
}

void SeatWeapons::RemoteHorn() {
  if (horn_ != nullptr) horn_->Remote();
}

bool SeatWeapons::Seated() const { return seat_.GetState() == VehicleSeat::kSeated; }

bool SeatWeapons::Master() const { return seat_.IsDOMaster(); }

bool SeatWeapons::ButtonDown(int button) const {
  const int i = button - kFirstButton;
  return i >= 0 && i < kButtonCount && down_[static_cast<size_t>(i)];
}

bool SeatWeapons::ButtonPressed(int button) const {
  const int i = button - kFirstButton;
  return i >= 0 && i < kButtonCount && pressed_[static_cast<size_t>(i)];
}

// The seat's aim: the vehicles' models carry no muzzle markers of their
// own, so every muzzle fires from the rig.
vrk::Matrix SeatWeapons::MuzzleTransform(const char*) const {
  const AimRig* rig = seat_.GetRig();
  return rig != nullptr ? rig->GetAimTransform() : vrk::Matrix::kIdentity;
}

void SeatWeapons::Launch(const char* projectile, int mode, float, const vrk::Matrix& from) {
  if (projectile == nullptr || vehicle_ == nullptr) return;
  const vrk::Vector3 at(from.m[3][0], from.m[3][1], from.m[3][2]);
  const vrk::Vector3 aim(from.m[0][0], from.m[0][1], from.m[0][2]);
  SpawnProjectile(vehicle_, projectile, at, aim, vrk::Vector3(), vrk::Vector3(), nullptr, nullptr,
                  static_cast<LaunchMode>(mode));
}

void SeatWeapons::PlaySound(const char* name) {
  if (name != nullptr && vehicle_ != nullptr) vrk::PlaySound(name, &vehicle_->GetPosition());
}

void SeatWeapons::SetLoop(int slot, const char* name, bool on) {
  if (slot < 0 || slot >= static_cast<int>(loops_.size())) return;
  vrk::SoundInst*& loop = loops_[static_cast<size_t>(slot)];
  if (!on) {
    vrk::StopSoundHandle(&loop);
  } else if (loop == nullptr && name != nullptr && vehicle_ != nullptr) {
    vrk::PlaySoundWithHandle(name, &loop, &vehicle_->GetPosition());
  }
}

// The launcher's recoil pushes the vehicle back along the muzzle's aim.
void SeatWeapons::Push(float impulse) {
  if (vehicle_ == nullptr) return;
  const vrk::Matrix m = MuzzleTransform(nullptr);
  ImpulseMessage push;
  push.impulse = vrk::Vector4(-m.m[0][0] * impulse, -m.m[0][1] * impulse, -m.m[0][2] * impulse, 0.0f);
  push.point = vehicle_->GetPosition();
  push.source = vehicle_;
  vehicle_->SendMessage(vrk::CreatureMessage(ImpulseMessage::kId, ImpulseMessage::kMode, &push));
}

// A networked match hands the launch and the horn to the other stations.
void SeatWeapons::SendSeatEvent(int32_t event) const {
  const VehicleStation& station = GetVehicleStation();
  const VehicleInterface* vehicle = seat_.GetVehicle();
  const DOVehicle* v = vehicle != nullptr ? vehicle->GetDOVehicle() : nullptr;
  if (station.seatEvent != nullptr && v != nullptr) station.seatEvent(v->GetHandle(), seat_.GetIndex(), event);
}

void SeatWeapons::SendMissileLaunch(int) { SendSeatEvent(VehicleStation::kSeatMissileLaunch); }

void SeatWeapons::SendHorn() {
  ++hornBlasts_;
  SendSeatEvent(VehicleStation::kSeatHorn);
}

}  // namespace game
