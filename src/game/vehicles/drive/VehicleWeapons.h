// The weapons of a vehicle seat: a gun that heats while it fires and locks
// when overheated until it cools to its ready heat, launchers that reload
// between projectiles, and a horn with a cooldown. They fire only while the
// seat is seated and only on the station that masters the seat; the seat
// (VehicleWeaponHost) supplies the buttons, the muzzles, the sounds and the
// projectile launches.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk::drive {

// A list of muzzle marker names (reference and count).
struct MuzzleList {
  console::Ptr32<const console::Ptr32<const char>> names;
  int32_t count;
};
static_assert(sizeof(MuzzleList) == 8);

struct GunRecord {
  uint32_t unused00[3];
  MuzzleList muzzles;                          // 0x0C
  uint32_t barrelAnimation[4];                 // 0x14
  MuzzleList muzzleNodes;                      // 0x24
  int32_t fireButton;                          // 0x2C 1..3
  console::Ptr32<const char> fireLoop;         // 0x30
  console::Ptr32<const char> overheatSound;    // 0x34
  console::Ptr32<const char> overheatLoop;     // 0x38
  float whineFull;                             // 0x3C
  float whineCold;                             // 0x40
  uint32_t unused44;
  float fireRate;                              // 0x48 shots per second
  console::Ptr32<const char> projectile;       // 0x4C
  int32_t projectileMode;                      // 0x50 (0 means 2)
  float shotParameter;                         // 0x54
  float overheatTime;                          // 0x58 (0 = never)
  float readyHeat;                             // 0x5C
  float coolReady;                             // 0x60
  float coolOverheated;                        // 0x64
  uint32_t unused68[2];
  console::Ptr32<const char> cameraShake;      // 0x70
  uint32_t unused74[36];
  console::Ptr32<const uint32_t> effects;      // 0x104 muzzle effects
  int32_t effectCount;                         // 0x108
  console::Ptr32<const char> commandProjectile;  // 0x10C
  float commandShotParameter;                  // 0x110
};
static_assert(sizeof(GunRecord) == 0x114);

struct LauncherRecord {
  console::Ptr32<const char> projectile;       // +0
  console::Ptr32<const MuzzleList> muzzles;    // +4
  int32_t fireButton;                          // +8
  uint32_t unused0C[5];
  float recoil;                                // +0x20
  float reloadTime;                            // +0x24
  int32_t automatic;                           // +0x28
  uint32_t unused2C[2];
  console::Ptr32<const char> feedback;         // +0x34
};
static_assert(sizeof(LauncherRecord) == 56);

struct HornRecord {
  int32_t button;                              // +0 1..3
  console::Ptr32<const char> sound;            // +4
  float cooldown;                              // +8
};
static_assert(sizeof(HornRecord) == 12);

const GunRecord* CheckGunRecord(const void* p, const RecordExtent& extent, const char* reader);
const LauncherRecord* CheckLauncherRecord(const void* p, const RecordExtent& extent, const char* reader);
const HornRecord* CheckHornRecord(const void* p, const RecordExtent& extent, const char* reader);

// The logical pad button of a record's button kind 1..3 (0x6C..0x6E).
int ButtonOf(int32_t kind);

// What the weapons need of their seat and vehicle.
class VehicleWeaponHost {
 public:
  virtual ~VehicleWeaponHost() = default;
  virtual bool Seated() const = 0;   // the seat is in state 2
  virtual bool Master() const = 0;   // this station masters the seat DO
  virtual bool ButtonDown(int button) const = 0;
  virtual bool ButtonPressed(int button) const = 0;  // went down this frame
  virtual Matrix MuzzleTransform(const char* marker) const = 0;
  // Launches a projectile class from a transform; the shot parameter and
  // mode pass through.
  virtual void Launch(const char* projectile, int mode, float parameter, const Matrix& from) = 0;
  virtual void PlaySound(const char* name) = 0;
  // Looping sounds and effects by slot, started or stopped.
  virtual void SetLoop(int slot, const char* name, bool on) = 0;
  virtual void SetWhinePitch(float pitch) = 0;
  virtual void Push(float impulse) = 0;                // the launcher's recoil
  virtual void SendMissileLaunch(int muzzle) = 0;      // the seat DO's call
  virtual void SendHorn() = 0;
};

class VehicleGun {
 public:
  enum State { kReady = 0, kFiring = 1, kOverheated = 2 };
  enum Loop { kFireLoop = 0, kOverheatLoop = 1, kShake = 2, kOverheatEffects = 3 };

  VehicleGun(VehicleWeaponHost& host, const GunRecord& record) : host_(host), record_(record) {}
  ~VehicleGun();

  void Update(float dt);
  // A duplica's gun shows the master's published state.
  void ShowState(int state);
  // A seat driven by a command record: its fire flag stands for the pad's
  // button and the command record's projectile and shot parameter are used.
  void SetCommand(bool commanded, bool fire);

  int GetState() const { return state_; }
  float Heat() const { return heat_; }
  uint16_t ShotCounter() const { return shots_; }
  bool Overheated() const { return state_ == kOverheated; }

 private:
  void Fire();
  void Cool(float dt);
  void EnterState(int state);
  int MuzzleCount() const;

  VehicleWeaponHost& host_;
  const GunRecord& record_;
  int state_ = kReady;
  float heat_ = 0.0f;
  float timer_ = 0.0f;
  uint16_t shots_ = 0;
  int muzzle_ = 0;
  bool commanded_ = false;
  bool commandFire_ = false;
  bool lastCommandFire_ = false;
};

class VehicleLauncher {
 public:
  VehicleLauncher(VehicleWeaponHost& host, const LauncherRecord& record) : host_(host), record_(record) {}
  void Update(float dt);
  // A launch another station reported: shown on the next muzzle with its
  // sound, no projectile.
  void ReplayLaunch();
  float ReloadFraction() const;
  int Launches() const { return launches_; }

 private:
  const char* NextMuzzle();

  VehicleWeaponHost& host_;
  const LauncherRecord& record_;
  float timer_ = 0.0f;
  int muzzle_ = 0;
  int launches_ = 0;
};

// The turret seat's animation layer follows its gun: "fire" while firing,
// "overheated" while overheated, "ready" once back from either; it starts
// in "idle". A change of name is what the layer plays next.
class TurretAnimation {
 public:
  // The name to play for the gun's state, or null when it stays as it is.
  const char* Follow(int gunState);
  const char* Current() const { return current_; }

 private:
  const char* current_ = "idle";
};

// A turret DO's aim: pitch a signed byte, yaw a 16-bit value.
inline float TurretPitch(int8_t stored) { return static_cast<float>(stored) * 0.01840777f; }
inline float TurretYaw(uint16_t stored) { return static_cast<float>(stored) * 0.024543693f; }

class VehicleHorn {
 public:
  VehicleHorn(VehicleWeaponHost& host, const HornRecord& record) : host_(host), record_(record) {}
  void Update(float dt);
  // A horn call from another station.
  void Remote();

 private:
  VehicleWeaponHost& host_;
  const HornRecord& record_;
  float cooldown_ = 0.0f;
};

}  // namespace vrk::drive
