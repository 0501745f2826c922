// A seat's weapons: the gun, the launchers and the horn its record holds
// (each present when its record's enabling word is set and the record
// passes its checks), run for the seat as their VehicleWeaponHost: the
// vehicle input set's buttons, the vehicle's muzzles turned by the seat's
// aim, the projectiles launched from the vehicle, and their sounds.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/vehicles/VehicleRecords.h"
#include "game/vehicles/drive/VehicleWeapons.h"

namespace vrk {
class Creature;
class SoundInst;
}  // namespace vrk

namespace game {

class VehicleSeat;

// The weapon records of a seat record that are present and pass their
// checks: the gun, the first launcher and the further ones, the horn.
struct SeatWeaponRecords {
  const vrk::drive::GunRecord* gun = nullptr;
  std::vector<const vrk::drive::LauncherRecord*> launchers;
  const vrk::drive::HornRecord* horn = nullptr;
};
SeatWeaponRecords CheckSeatWeapons(const SeatRecord& record, const vrk::RecordExtent& extent);

class SeatWeapons : public vrk::drive::VehicleWeaponHost {
 public:
  // The buttons the weapons read: the three fire kinds (0x6C to 0x6E).
  static constexpr int kFirstButton = 0x6C;
  static constexpr int kButtonCount = 3;

  SeatWeapons(const VehicleSeat& seat, vrk::Creature* vehicle, const SeatRecord& record,
              const vrk::RecordExtent& extent);
  ~SeatWeapons() override;

  // Reads the buttons, then runs the gun, every launcher and the horn.
  void Update(float dt);
  // The gun stops firing (the seat is left).
  void Stop();
  // Another station's launch or horn (first launcher, horn).
  void RemoteLaunch();
  void RemoteHorn();

  vrk::drive::VehicleGun* GetGun() const { return gun_.get(); }
  int32_t GetLauncherCount() const { return static_cast<int32_t>(launchers_.size()); }
  vrk::drive::VehicleLauncher* GetLauncher(int32_t i) const { return launchers_[static_cast<size_t>(i)].get(); }
  vrk::drive::VehicleHorn* GetHorn() const { return horn_.get(); }
  int32_t GetHornBlasts() const { return hornBlasts_; }
  float GetWhinePitch() const { return whine_; }

  // VehicleWeaponHost
  bool Seated() const override;
  bool Master() const override;
  bool ButtonDown(int button) const override;
  bool ButtonPressed(int button) const override;
  vrk::Matrix MuzzleTransform(const char* marker) const override;
  void Launch(const char* projectile, int mode, float parameter, const vrk::Matrix& from) override;
  void PlaySound(const char* name) override;
  void SetLoop(int slot, const char* name, bool on) override;
  void SetWhinePitch(float pitch) override { whine_ = pitch; }
  void Push(float impulse) override;
  void SendMissileLaunch(int muzzle) override;
  void SendHorn() override;

 private:
  // One line of the run's log about the vehicle.
  void Log(const char* what) const;
  void SendSeatEvent(int32_t event) const;

  const VehicleSeat& seat_;
  vrk::Creature* vehicle_;
  std::unique_ptr<vrk::drive::VehicleGun> gun_;
  std::vector<std::unique_ptr<vrk::drive::VehicleLauncher>> launchers_;
  std::unique_ptr<vrk::drive::VehicleHorn> horn_;
  std::array<bool, kButtonCount> down_{};
  std::array<bool, kButtonCount> pressed_{};
  std::array<vrk::SoundInst*, 4> loops_{};
  float whine_ = 0.0f;
  int32_t hornBlasts_ = 0;
};

}  // namespace game
