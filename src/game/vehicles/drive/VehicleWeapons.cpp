#include "game/vehicles/drive/VehicleWeapons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"

namespace vrk::drive {

namespace {

// Below this a fire rate times overheat time counts as no heating.
constexpr float kNoHeat = 1.1920929e-7f;
// Float sums of 1/n reach 1 only within rounding: the shot that should bring
// the heat to 1 must overheat the gun.
constexpr float kHeatSlack = 1e-5f;

bool ButtonKindOk(int32_t kind, const char* reader) {
  if (kind >= 1 && kind <= 3) return true;
  ReportError("%s: fire button kind %d is not 1, 2 or 3\n", reader, kind);
  return false;
}

bool NotNegative(float v, const char* reader, const char* what) {
  if (std::isfinite(v) && v >= 0.0f) return true;
  ReportError("%s: %s %g is negative or not a number\n", reader, what, static_cast<double>(v));
  return false;
}

bool MuzzlesFit(const MuzzleList& list, const RecordExtent& extent, const char* reader) {
  if (!ListFits(list.names, list.count, extent, reader, "muzzles")) return false;
  for (int32_t i = 0; i < list.count; ++i) {
    if (!NameFits(list.names.get()[i], extent, reader)) return false;
  }
  return true;
}

}  // namespace

int ButtonOf(int32_t kind) { return 0x6B + kind; }

const GunRecord* CheckGunRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<GunRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  bool ok = MuzzlesFit(r->muzzles, extent, reader) && MuzzlesFit(r->muzzleNodes, extent, reader) &&
            ListFits(r->effects, r->effectCount, extent, reader, "muzzle effects") &&
            ButtonKindOk(r->fireButton, reader) && NameFits(r->fireLoop, extent, reader) &&
            NameFits(r->overheatSound, extent, reader) && NameFits(r->overheatLoop, extent, reader) &&
            NameFits(r->projectile, extent, reader) && NameFits(r->cameraShake, extent, reader) &&
            NameFits(r->commandProjectile, extent, reader) && NotNegative(r->overheatTime, reader, "overheat time") &&
            NotNegative(r->readyHeat, reader, "ready heat") && NotNegative(r->coolReady, reader, "cooling time") &&
            NotNegative(r->coolOverheated, reader, "overheated cooling time") &&
            std::isfinite(r->whineFull) && std::isfinite(r->whineCold);
  if (ok && !(std::isfinite(r->fireRate) && r->fireRate > 0.0f)) {
    ReportError("%s: fire rate %g must be above 0\n", reader, static_cast<double>(r->fireRate));
    ok = false;
  }
  return ok ? r : nullptr;
}

const LauncherRecord* CheckLauncherRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<LauncherRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  bool ok = NameFits(r->projectile, extent, reader) && NameFits(r->feedback, extent, reader) &&
            ButtonKindOk(r->fireButton, reader) && NotNegative(r->reloadTime, reader, "reload time") &&
            std::isfinite(r->recoil);
  if (ok && r->muzzles.raw() != 0) {
    const MuzzleList* list = CheckedRecords(r->muzzles, 1, extent, reader, "muzzle lists");
    ok = list != nullptr && MuzzlesFit(*list, extent, reader);
  }
  return ok ? r : nullptr;
}

const HornRecord* CheckHornRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<HornRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  const bool ok = ButtonKindOk(r->button, reader) && NameFits(r->sound, extent, reader) &&
                  NotNegative(r->cooldown, reader, "horn cooldown");
  return ok ? r : nullptr;
}

// ---- VehicleGun ----

VehicleGun::~VehicleGun() {
  host_.SetLoop(kFireLoop, nullptr, false);
  host_.SetLoop(kOverheatLoop, nullptr, false);
  host_.SetLoop(kShake, nullptr, false);
  host_.SetLoop(kOverheatEffects, nullptr, false);
}

int VehicleGun::MuzzleCount() const { return std::max(record_.muzzleNodes.count, 0); }

void VehicleGun::EnterState(int state) {
  if (state == state_) return;
  const char* fireLoop = record_.fireLoop.raw() ? record_.fireLoop.get() : nullptr;
  const char* shake = record_.cameraShake.raw() ? record_.cameraShake.get() : nullptr;
  const char* overheatLoop = record_.overheatLoop.raw() ? record_.overheatLoop.get() : nullptr;
  host_.SetLoop(kFireLoop, fireLoop, state == kFiring);
  host_.SetLoop(kShake, shake, state == kFiring);
  if (state == kOverheated && record_.overheatSound.raw() != 0) host_.PlaySound(record_.overheatSound.get());
  host_.SetLoop(kOverheatLoop, overheatLoop, state == kOverheated);
  host_.SetLoop(kOverheatEffects, nullptr, state == kOverheated);
  state_ = state;
}

void VehicleGun::ShowState(int state) {
  if (state >= kReady && state <= kOverheated) EnterState(state);
}

void VehicleGun::Fire() {
  const int count = MuzzleCount();
  const char* marker = nullptr;
  if (count > 0) {
    muzzle_ = (muzzle_ + 1) % count;
    const auto& name = record_.muzzleNodes.names.get()[muzzle_];
    marker = name.raw() ? name.get() : nullptr;
  }
  const auto& slot = commanded_ ? record_.commandProjectile : record_.projectile;
  const char* projectile = slot.raw() ? slot.get() : nullptr;
  const float parameter = commanded_ ? record_.commandShotParameter : record_.shotParameter;
  host_.Launch(projectile, record_.projectileMode == 0 ? 2 : record_.projectileMode, parameter,
               host_.MuzzleTransform(marker));
  ++shots_;
  const float product = record_.fireRate * record_.overheatTime;
  if (product > kNoHeat) heat_ = std::min(heat_ + 1.0f / product, 1.0f);
  if (heat_ + kHeatSlack >= 1.0f) {
    heat_ = 1.0f;
    EnterState(kOverheated);
  }
}

void VehicleGun::Cool(float dt) {
  const float time = state_ == kOverheated ? record_.coolOverheated : record_.coolReady;
  if (state_ == kFiring || heat_ <= 0.0f) return;
  heat_ = time > 0.0f ? std::max(heat_ - dt / time, 0.0f) : 0.0f;  // no cooling time cools at once
  if (state_ == kOverheated && heat_ <= record_.readyHeat) EnterState(kReady);
}

void VehicleGun::SetCommand(bool commanded, bool fire) {
  commanded_ = commanded;
  commandFire_ = fire;
}

void VehicleGun::Update(float dt) {
  if (!host_.Master()) return;  // a duplica shows ShowState's state
  const int button = ButtonOf(record_.fireButton);
  const bool seated = host_.Seated();
  bool pressed = seated && host_.ButtonPressed(button), held = seated && host_.ButtonDown(button);
  if (commanded_) {
    pressed = seated && commandFire_ && !lastCommandFire_;
    held = seated && commandFire_;
    lastCommandFire_ = commandFire_;
  }
  if (state_ == kReady && pressed) {
    timer_ = 0.0f;
    EnterState(kFiring);
  }
  if (state_ == kFiring) {
    timer_ -= dt;
    if (!held) {
      EnterState(kReady);
    } else if (timer_ < 0.0f) {
      Fire();
      timer_ = 1.0f / record_.fireRate;
    }
  }
  Cool(dt);
  host_.SetWhinePitch(record_.whineCold + (record_.whineFull - record_.whineCold) * heat_);
}

// ---- VehicleLauncher ----

const char* VehicleLauncher::NextMuzzle() {
  if (record_.muzzles.raw() == 0) return nullptr;
  const MuzzleList& list = *record_.muzzles.get();
  if (list.count <= 0) return nullptr;
  muzzle_ = (muzzle_ + 1) % list.count;
  const auto& name = list.names.get()[muzzle_];
  return name.raw() ? name.get() : nullptr;
}

void VehicleLauncher::Update(float dt) {
  timer_ = std::max(timer_ - dt, 0.0f);
  if (!host_.Master() || !host_.Seated() || timer_ > 0.0f) return;
  const int button = ButtonOf(record_.fireButton);
  const bool fire = host_.ButtonPressed(button) || (record_.automatic == 1 && host_.ButtonDown(button));
  if (!fire) return;
  const Matrix from = host_.MuzzleTransform(NextMuzzle());
  if (record_.feedback.raw() != 0) host_.PlaySound(record_.feedback.get());
  if (record_.recoil > 0.0f) host_.Push(record_.recoil);
  host_.Launch(record_.projectile.raw() ? record_.projectile.get() : nullptr, 0, 0.0f, from);
  timer_ = record_.reloadTime;
  ++launches_;
  host_.SendMissileLaunch(muzzle_);
}

// Another station's launch: its muzzle and its sound.
void VehicleLauncher::ReplayLaunch() {
  NextMuzzle();
  if (record_.feedback.raw() != 0) host_.PlaySound(record_.feedback.get());
  ++launches_;
}

float VehicleLauncher::ReloadFraction() const {
  if (!(record_.reloadTime > 0.0f)) return 0.0f;
  return std::clamp(timer_ / record_.reloadTime, 0.0f, 1.0f);
}

// ---- TurretAnimation ----

const char* TurretAnimation::Follow(int gunState) {
  const char* next = current_;
  if (gunState == VehicleGun::kFiring) {
    next = "fire";
  } else if (gunState == VehicleGun::kOverheated) {
    next = "overheated";
  } else if (std::strcmp(current_, "idle") != 0) {
    next = "ready";
  }
  if (std::strcmp(next, current_) == 0) return nullptr;
  current_ = next;
  return next;
}

// ---- VehicleHorn ----

void VehicleHorn::Update(float dt) {
  if (!host_.Seated()) return;
  cooldown_ -= dt;
  if (cooldown_ > 0.0f || !host_.ButtonPressed(ButtonOf(record_.button))) return;
  cooldown_ = record_.cooldown;
  Remote();
  host_.SendHorn();
}

void VehicleHorn::Remote() {
  if (record_.sound.raw() != 0) host_.PlaySound(record_.sound.get());
}

}  // namespace vrk::drive
