// The vehicles' drive and weapon records: the first byte picks the record
// (car, tank, hover and legged controllers, gun, launcher, horn, walker move
// record), then a symbol list and the record's body. A record that passes
// its check is put to work: a controller drives a few steps over a flat
// floor, a weapon fires with its button held, the walker walks and falls.
#include <cmath>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/vehicles/drive/HoverController.h"
#include "game/vehicles/drive/LeggedController.h"
#include "game/vehicles/drive/TrackedController.h"
#include "game/vehicles/drive/VehicleWeapons.h"
#include "game/vehicles/drive/WalkerMover.h"
#include "game/vehicles/drive/WheeledController.h"
#include "platform/TuneData.h"

namespace {

using namespace vrk::drive;
using vrk::Matrix;
using vrk::Vector3;

volatile size_t g_sink = 0;

class Floor : public DriveWorld {
 public:
  bool LineTest(const Vector3& from, const Vector3& to, uint32_t, DriveHit& hit) override {
    if (!(from.z >= 0.0f && to.z <= 0.0f) || from.z == to.z) return false;
    const float t = from.z / (from.z - to.z);
    hit.point = Vector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, 0.0f);
    hit.normal = Vector3(0, 0, 1);
    return true;
  }
};

class Vehicle : public DriveVehicle {
 public:
  Matrix transform = Matrix::kIdentity;
  Matrix GetTransform() const override { return transform; }
  void SetTransform(const Matrix& t) override { transform = t; }
  std::vector<Vector3> WheelNodes() const override {
    return {{40, 20, 0}, {40, -20, 0}, {-40, 20, 0}, {-40, -20, 0}};
  }
  void SetSkid(bool, float) override {}
  void PlaySound(const char* name) override { g_sink = g_sink + std::strlen(name); }
  void PlayAnimation(const char* name) override { g_sink = g_sink + std::strlen(name); }
  void AdvanceAnimation(float) override {}
  void SetTrackOffsets(float, float) override {}
  void DamageSelf(int, float) override {}
  bool IsTank(uint32_t) override { return false; }
  void DamageCreature(uint32_t, int, float, const Vector3&) override {}
  void PushCreature(uint32_t, const Vector3&, const Vector3&) override {}
};

class Seat : public VehicleWeaponHost, public WalkerHost {
 public:
  bool Seated() const override { return true; }
  bool Master() const override { return true; }
  bool ButtonDown(int) const override { return true; }
  bool ButtonPressed(int) const override { return true; }
  Matrix MuzzleTransform(const char* marker) const override {
    if (marker != nullptr) g_sink = g_sink + std::strlen(marker);
    return Matrix::kIdentity;
  }
  void Launch(const char* projectile, int, float, const Matrix&) override {
    if (projectile != nullptr) g_sink = g_sink + std::strlen(projectile);
  }
  void PlaySound(const char* name) override { g_sink = g_sink + std::strlen(name); }
  void SetLoop(int, const char* name, bool) override {
    if (name != nullptr) g_sink = g_sink + std::strlen(name);
  }
  void SetWhinePitch(float) override {}
  void Push(float) override {}
  void SendMissileLaunch(int) override {}
  void SendHorn() override {}
  void PlayAnimation(const char* name) override { g_sink = g_sink + std::strlen(name); }
  void SetOccupiedLoop(const char* name, bool) override {
    if (name != nullptr) g_sink = g_sink + std::strlen(name);
  }
  bool SweepGround(const Vector3&, const Vector3& to, Vector3& end) override {
    end = to;
    return to.z < 0.0f;
  }
};

void Drive(DriveController* controller, Vehicle& vehicle) {
  if (controller == nullptr) return;
  DriveInputs in;
  in.accelerate = 1.0f, in.steer = 0.5f, in.forward = -1.0f, in.turn = 0.3f, in.tankTurn = 0.3f;
  controller->SetDriverActive(true);
  controller->SetInputs(in);
  for (int i = 0; i < 4; ++i) controller->Update(1.0f / 60.0f, true);
  g_sink = g_sink + static_cast<size_t>(std::isfinite(vehicle.transform.m[3][2]));
}

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const void* data = record.GetData();
  Floor floor;
  Vehicle vehicle;
  vehicle.transform.m[3][2] = 30.0f;
  Seat seat;
  switch (pick) {
    case 0:
      if (const auto* r = CheckWheeledRecord(data, extent, "fuzz")) Drive(WheeledController::Create(vehicle, floor, *r).get(), vehicle);
      break;
    case 1:
      if (const auto* r = CheckTrackedRecord(data, extent, "fuzz")) Drive(TrackedController::Create(vehicle, floor, *r).get(), vehicle);
      break;
    case 2:
      if (const auto* r = CheckHoverRecord(data, extent, "fuzz")) {
        HoverController c(vehicle, floor, *r);
        Drive(&c, vehicle);
      }
      break;
    case 3:
      if (const auto* r = CheckLeggedRecord(data, extent, "fuzz")) {
        LeggedController c(vehicle, floor, *r);
        Drive(&c, vehicle);
      }
      break;
    case 4:
      if (const auto* r = CheckGunRecord(data, extent, "fuzz")) {
        VehicleGun gun(seat, *r);
        for (int i = 0; i < 8; ++i) gun.Update(0.1f);
      }
      break;
    case 5:
      if (const auto* r = CheckLauncherRecord(data, extent, "fuzz")) {
        VehicleLauncher launcher(seat, *r);
        for (int i = 0; i < 8; ++i) launcher.Update(0.1f);
      }
      break;
    case 6:
      if (const auto* r = CheckHornRecord(data, extent, "fuzz")) {
        VehicleHorn horn(seat, *r);
        for (int i = 0; i < 4; ++i) horn.Update(0.1f);
      }
      break;
    default:
      if (const auto* r = CheckWalkerRecord(data, extent, "fuzz")) {
        WalkerMover mover(seat, *r, Vector3(0, 0, 5), 0.0f);
        mover.SetOccupied(true);
        mover.Enter();
        for (int i = 0; i < 4; ++i) {
          mover.Update(0.1f, true, 0.5f, -1.0f);
          mover.FollowGround();
        }
      }
      break;
  }
}

}  // namespace

VX_FUZZ_TARGET(drive_records) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "drive", [&](vrk::TuneData& record) { Use(data[0] % 8, record); });
}
