#include "sp/ai/LookBehaviors.h"

#include <cmath>

#include "anim/AnimLayerDriver.h"
#include "console/core/Wire.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/variants/TurnToFace.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kArrived = 0.05f;
constexpr float kBodyCaughtUp = 0.998f;
// The angle between look and body beyond which the body turns too.
constexpr float kDefaultBodyTurnAngle = 1.0471976f;
constexpr float kFaceBlendTime = 0.1f;

float Clamp(float v, float limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

}  // namespace

// ---- look ----

vrk::String Look::GetTypeName() const { return vrk::String("look"); }

float Look::GetLookYaw() const {
  vrk::Vector3 angles;
  vrk::Quaternion::GetEulerAngles(angles, look_);
  return angles.z;
}

void Look::PlayLooping(const char* name) {
  ActorPlayanimParams p;
  p.core = GetCore();
  p.name = vrk::Symbol(name);
  SetState(&ActorPlayanimFactory, &p);
}

void Look::Initialise(const void* parameters) {
  const auto* p = static_cast<const LookParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  animation_ = p->animation;
  dwell_ = std::isfinite(p->dwell) && p->dwell > 0.0f ? std::fmin(p->dwell, 600.0f) : 0.0f;
  turnRate_ = p->turnRate > 0.0f && std::isfinite(p->turnRate) ? p->turnRate : core->GetTurnRate();
  dwellTimer_ = 0.0f;
  visited_ = nextHeading_ = 0;
  const vrk::Vector4& o = owner->GetOrientation();
  targetHeading_ = o.z;
  vrk::Quaternion::FromEuler(look_, vrk::Vector3(0.0f, 0.0f, o.z));
  if (p->headingStep > 0.0f && std::isfinite(p->headingStep)) {
    const int32_t n = static_cast<int32_t>(kTwoPi / p->headingStep);
    for (int32_t i = 1; i < n; ++i) headings_.Add(o.z + static_cast<float>(i) * p->headingStep);
  }
  core->SetLookMode(0);
  state_ = 1;
  PlayLooping(animation_.GetText());
  combat_ = new CombatActorStateData;
  core->combatState = combat_;
  const AIWeaponSet* weapons = core->weaponSet.get();
  CombatActorStateData::UpdateForWeapon(*core, weapons != nullptr ? weapons->CurrentWeapon() : nullptr);
}

void Look::Process(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) return;
  if (state_ == 1) {
    dwellTimer_ += dt;
    if (dwellTimer_ < dwell_) return;
    const int32_t planned = headings_.GetCount();
    if (visited_ < (planned < kMostHeadings ? planned : kMostHeadings) && nextHeading_ < planned) {
      targetHeading_ = headings_[nextHeading_++];
      state_ = 0;
    } else {
      SetInactive();
    }
    return;
  }
  const float lookYaw = GetLookYaw();
  const float d = WrapAngle(lookYaw - targetHeading_);
  const float newYaw = lookYaw + Clamp(-d, turnRate_ * dt);
  vrk::Quaternion::FromEuler(look_, vrk::Vector3(0.0f, 0.0f, newYaw));
  if (core->aimLayerDriver != nullptr) core->aimLayerDriver->SetTarget(look_);
  bool bodyTurn = combat_ != nullptr && combat_->bodyTurn != 0;
  if (bodyTurn) {
    vrk::Vector4 o = owner->GetOrientation();
    o.z += Clamp(WrapAngle(targetHeading_ - o.z), turnRate_ * dt);
    owner->SetOrientation(o);
  }
  const float heading = owner->GetOrientation().z;
  const float dot = std::cos(newYaw) * std::cos(heading) + std::sin(newYaw) * std::sin(heading);
  const uint8_t* range = core->Section(2);
  float angle = range != nullptr ? console::wire::GetF32(range + AIRangeOffset::kBodyTurnAngle) : 0.0f;
  if (!(angle > 0.0f) || !std::isfinite(angle)) angle = kDefaultBodyTurnAngle;
  const bool wasTurning = bodyTurn;
  if (dot < std::cos(angle)) bodyTurn = true;
  else if (dot > kBodyCaughtUp) bodyTurn = false;
  if (combat_ != nullptr) combat_->bodyTurn = bodyTurn ? 1 : 0;
  if (!wasTurning && bodyTurn) PlayLooping("turn");
  else if (wasTurning && !bodyTurn) PlayLooping(animation_.GetText());
  if (std::fabs(WrapAngle(newYaw - targetHeading_)) < kArrived && !bodyTurn) {
    if (core->aimLayerDriver != nullptr) core->aimLayerDriver->ClearDirection();
    state_ = 1;
    PlayLooping(animation_.GetText());
    dwellTimer_ = 0.0f;
    ++visited_;
  }
}

bool Look::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      Process(message.GetStep());
      return true;
    default:
      return false;
  }
}

void Look::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->ClearLook();
  if (core->aimLayerDriver != nullptr) core->aimLayerDriver->ClearDirection();
  if (combat_ != nullptr && core->combatState.get() == combat_) core->combatState = nullptr;
  delete combat_;
  combat_ = nullptr;
}

// ---- actorface ----

vrk::String ActorFace::GetTypeName() const { return vrk::String("actorface"); }

void ActorFace::Initialise(const void* parameters) {
  const auto* p = static_cast<const ActorFaceParams*>(parameters);
  AICore* core = p != nullptr ? p->core : nullptr;
  brain_[0] = core;
  if (core == nullptr) {
    SetInactive();
    return;
  }
  elapsed_ = 0.0f;
  minimumTime_ = std::isfinite(p->minimumTime) ? std::fmax(0.0f, std::fmin(p->minimumTime, 600.0f)) : 0.0f;
  TurnToFaceParams turn;
  turn.yaw = p->heading;
  turn.rate = p->turnRate;
  turn.point = p->point;
  turn.usePoint = p->usePoint;
  turn_ = SetState(&TurnToFaceFactory, &turn);
  savedLookMode_ = core->headLook.mode;
  core->SetLookMode(0);
  if (core->headLook.driver != nullptr) {
    savedBlendTime_ = core->headLook.blendTime;
    core->SetLookBlendTime(kFaceBlendTime);
  } else {
    savedBlendTime_ = 0.5f;
  }
}

ActorFace::~ActorFace() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->SetLookMode(savedLookMode_);
  core->SetLookBlendTime(savedBlendTime_);
}

bool ActorFace::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != aimsg::kProcess) return false;
  AICore* core = GetCore();
  const float dt = message.GetStep();
  if (core != nullptr) core->Step(dt, nullptr, nullptr);
  elapsed_ += dt;
  const bool turned = turn_ == nullptr || GetNext() != turn_ || turn_->IsInactive();
  if (turned && elapsed_ >= minimumTime_) SetInactive();
  return true;
}

vrk::Behavior* LookFactory(vrk::Creature*) { return new Look; }
vrk::Behavior* ActorFaceFactory(vrk::Creature*) { return new ActorFace; }

}  // namespace sp
