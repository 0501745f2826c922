#include "sp/ai/Traversal.h"

#include <cfloat>
#include <cmath>

#include "anim/AnimationInst.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/BodyDrivers.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kHalfGravity = 392.0f;
constexpr float kUpSpeed = 30.0f;
constexpr float kDownSpeed = 200.0f;

vrk::Vector3 Lerp(const vrk::Vector3& a, const vrk::Vector3& b, float s) {
  return vrk::Vector3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

// The vault and the climb start at the end nearer the creature.
void NearEndFirst(vrk::Array<vrk::Vector3>& points, const vrk::Vector3& at) {
  if (SquaredDistance(at, points[1]) < SquaredDistance(at, points[0])) {
    const vrk::Vector3 first = points[0];
    points[0] = points[1];
    points[1] = first;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared part

bool TraversalBase::Begin(const void* parameters, int32_t farPoints) {
  const auto* p = static_cast<const TraversalParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    finished_ = 1;
    return false;
  }
  core->traversalHold = FLT_MAX;
  PlanPointListReply reply;
  if (p->helper != nullptr) {
    p->helper->SendMessage(vrk::CreatureMessage(kMsgPlanHelperPoints, vrk::CreatureMessage::kModeTargeted, &reply));
  }
  if (p->helper == nullptr || reply.points.GetCount() != farPoints) {
    Finish();
    return false;
  }
  points_.Add(PositionOf(p->helper));
  for (const vrk::Vector3& at : reply.points) points_.Add(at);
  return true;
}

void TraversalBase::Finish() {
  finished_ = 1;
  if (AICore* core = GetCore()) core->traversalHold = -1.0f;
  SetInactive();
}

void TraversalBase::Place(const vrk::Vector3& at) {
  vrk::Creature* owner = GetOwner();
  owner->SetPosition(vrk::Vector4(at.x, at.y, at.z, owner->GetPosition().w));
  // Every place of a crossing is logged: it leaves the walking surface.
  vrk::GetDebugStream().Printf("AI %s: %s at %.1f,%.1f,%.1f\n", owner->GetName().GetText(), GetTypeName().CStr(),
                               at.x, at.y, at.z);
}

bool TraversalBase::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (finished_ == 0 && GetCore() != nullptr) Update(message.GetStep());
      return true;
    case aimsg::kHit:
      if (auto* hit = message.Payload<game::DamageInfo>(); hit != nullptr && GetCore() != nullptr) {
        GetCore()->ApplyHit(*hit);
      }
      return true;
    case aimsg::kScriptTakesOver:
      if (points_.GetCount() > 0) Place(points_[points_.GetCount() - 1]);
      Finish();
      return true;
    default:
      return false;
  }
}

void TraversalBase::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  if (finished_ == 0) core->traversalHold = -1.0f;
  if (points_.GetCount() > 0 && GetOwner() != nullptr) Place(points_[points_.GetCount() - 1]);
}

// ---------------------------------------------------------------------------
// jumpdown

vrk::String JumpDown::GetTypeName() const { return vrk::String("jumpdown"); }

float JumpDown::FlightTime(float dz, float* verticalSpeed) {
  const bool up = dz > 0.0f;
  const float v = up ? kUpSpeed : kDownSpeed;
  const float c = up ? -dz : dz;
  if (verticalSpeed != nullptr) *verticalSpeed = v;
  // v t - 392 t^2 = c, with t = v / 784 +- sqrt(v^2 / 784^2 - 2c / 784).
  const float root = std::sqrt(std::fmax(v * v * 1.6269263e-6f - 2.0f * c * 0.0012755102f, 0.0f));
  const float a = v * 0.0012755102f + root;
  const float b = v * 0.0012755102f - root;
  if (a > 0.0f && b > 0.0f) return std::fmax(a, b);
  if (a > 0.0f) return a;
  if (b > 0.0f) return b;
  return 0.0f;
}

void JumpDown::Initialise(const void* parameters) {
  if (!Begin(parameters)) return;
  AICore* core = GetCore();
  core->PlayNamed(vrk::String("runjump"), 0);
  const float dz = points_[1].z - points_[0].z;
  jumpingUp_ = dz > 0.0f ? 1 : 0;
  flightTime_ = FlightTime(dz, &verticalSpeed_);
  if (!(flightTime_ > 0.0f)) Finish();
}

void JumpDown::Update(float dt) {
  AICore* core = GetCore();
  const vrk::Vector3& start = points_[0];
  const vrk::Vector3& landing = points_[1];
  if (phase_ == 0) {
    core->TurnTowards(dt, landing);
    core->Step(dt, nullptr, nullptr);
    Place(start);
    if ((core->stepResult & 0x4) != 0 || !core->HasAnimation(vrk::String("runjump"))) {
      phase_ = 1;
      core->PlayNamed(vrk::String("fall"), 0);
    }
    return;
  }
  if (phase_ == 1) {
    core->TurnTowards(dt, landing);
    core->Step(dt, nullptr, nullptr);
    elapsed_ += dt;
    if (elapsed_ > flightTime_) {
      core->PlayNamed(vrk::String("landing"), 0);
      phase_ = 2;
      Place(landing);
      return;
    }
    const float s = elapsed_ / flightTime_;
    vrk::Vector3 at = Lerp(start, landing, s);
    const float v = verticalSpeed_;
    if (jumpingUp_ == 0) {
      at.z = start.z + v * elapsed_ - kHalfGravity * elapsed_ * elapsed_;
    } else {
      const float r = flightTime_ - elapsed_;
      at.z = start.z + (landing.z - start.z) + v * r - kHalfGravity * r * r;
    }
    Place(at);
    return;
  }
  core->Step(dt, nullptr, nullptr);
  Place(landing);
  if ((core->stepResult & 0x4) != 0 || !core->HasAnimation(vrk::String("landing"))) Finish();
}

// ---------------------------------------------------------------------------
// ambleover

vrk::String AmbleOver::GetTypeName() const { return vrk::String("ambleover"); }

void AmbleOver::Initialise(const void* parameters) {
  if (!Begin(parameters)) return;
  NearEndFirst(points_, PositionOf(GetOwner()));
  GetCore()->PlayNamed(vrk::String("ambleover_run36"), 0);
}

void AmbleOver::Update(float dt) {
  AICore* core = GetCore();
  core->Step(dt, nullptr, nullptr);
  elapsed_ += dt;
  const float s = std::fmin(elapsed_ / kDuration, 1.0f);
  Place(Lerp(points_[0], points_[1], s));
  core->TurnTowards(dt, points_[1]);
  if (elapsed_ > kDuration) Finish();
}

// ---------------------------------------------------------------------------
// tankwall

vrk::String TankWall::GetTypeName() const { return vrk::String("tankwall"); }

void TankWall::Initialise(const void* parameters) {
  const auto* p = static_cast<const TraversalParams*>(parameters);
  if (p != nullptr && p->core != nullptr) p->core->DeleteBodyDriver();
  if (!Begin(parameters)) return;
  NearEndFirst(points_, PositionOf(GetOwner()));
  heading_ = std::atan2(points_[1].y - points_[0].y, points_[1].x - points_[0].x);
  vrk::Creature* owner = GetOwner();
  vrk::Vector4 o = owner->GetOrientation();
  o.z = heading_;
  owner->SetOrientation(o);
  AICore* core = GetCore();
  core->PlayNamedWithVariant(vrk::String("wallclimb"), 0, false);
  vrk::AnimationInst* animation = core->GetAnimation();
  duration_ = animation != nullptr ? animation->GetLayerClipLength(0) : 0.0f;
  if (!(duration_ > 0.0f) || !std::isfinite(duration_)) duration_ = 1.0f;
}

void TankWall::Update(float dt) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  core->Step(dt, nullptr, nullptr);
  elapsed_ += dt;
  const float t = std::fmin(elapsed_ / duration_, 1.0f);
  Place(Lerp(points_[0], points_[1], t));
  vrk::Vector4 o = owner->GetOrientation();
  const float most = core->GetTurnRate() * dt;
  float turn = WrapAngle(heading_ - o.z);
  turn = turn > most ? most : (turn < -most ? -most : turn);
  o.z += turn;
  owner->SetOrientation(o);
  if (elapsed_ > duration_) Finish();
}

void TankWall::Shutdown() {
  TraversalBase::Shutdown();
  if (AICore* core = GetCore()) core->CreateBodyDriver();
}

// ---------------------------------------------------------------------------
// highvault

vrk::String HighVault::GetTypeName() const { return vrk::String("highvault"); }

void HighVault::BuildPath(vrk::Array<vrk::Vector3>& path, const vrk::Vector3& helper, const vrk::Vector3& top,
                          const vrk::Vector3& landing, const vrk::Vector3& creature) {
  path.Clear();
  path.Add(helper);
  path.Add(vrk::Vector3(top.x, top.y, top.z - kTopDrop));
  path.Add(landing);
  if (SquaredDistance(creature, path[2]) < SquaredDistance(creature, path[0])) {
    const vrk::Vector3 first = path[0];
    path[0] = path[2];
    path[2] = first;
  }
}

vrk::Vector3 HighVault::PathAt(const vrk::Array<vrk::Vector3>& path, float elapsed, float length) {
  const float half = length * 0.5f;
  if (!(half > 0.0f)) return path[2];
  if (elapsed < half) return Lerp(path[0], path[1], elapsed / half);
  return Lerp(path[1], path[2], std::fmin((elapsed - half) / half, 1.0f));
}

void HighVault::Initialise(const void* parameters) {
  if (!Begin(parameters, 2)) return;
  const vrk::Array<vrk::Vector3> helper = points_;
  BuildPath(points_, helper[0], helper[1], helper[2], PositionOf(GetOwner()));
  AICore* core = GetCore();
  core->PlayNamed(vrk::String("vaultover"), 0);
  vrk::AnimationInst* animation = core->GetAnimation();
  length_ = animation != nullptr ? animation->GetLayerClipLength(0) : 0.0f;
  // A class without the animation still crosses, in a second.
  if (!(length_ > 0.0f) || !std::isfinite(length_)) length_ = 1.0f;
}

void HighVault::Update(float dt) {
  AICore* core = GetCore();
  core->Step(dt, nullptr, nullptr);
  elapsed_ += dt;
  Place(PathAt(points_, elapsed_, length_));
  core->TurnTowards(dt, points_[2]);
  if (elapsed_ > length_) Finish();
}

void HighVault::Shutdown() {
  TraversalBase::Shutdown();
  vrk::Creature* owner = GetOwner();
  auto* script = owner != nullptr ? dynamic_cast<MonsterScriptObject*>(owner->GetScriptObject()) : nullptr;
  if (PerceptionSensor* sensor = script != nullptr ? script->GetSensor() : nullptr) sensor->Refresh();
}

// ---------------------------------------------------------------------------

vrk::Behavior* JumpDownFactory(vrk::Creature*) { return new JumpDown; }
vrk::Behavior* HighVaultFactory(vrk::Creature*) { return new HighVault; }
vrk::Behavior* AmbleOverFactory(vrk::Creature*) { return new AmbleOver; }
vrk::Behavior* TankWallFactory(vrk::Creature*) { return new TankWall; }

bool IsTraversalFactory(vrk::BehaviorFactory factory) {
  return factory != nullptr &&
         (factory == &JumpDownFactory || factory == &AmbleOverFactory || factory == &TankWallFactory ||
          factory == &HighVaultFactory);
}

bool TraversalHelper::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() == aimsg::kTraversalQuery) {
    if (auto* query = message.Payload<TraversalQuery>()) query->factory = crossing_;
    return true;
  }
  return PlanHelperLine::HandleMessage(message);
}

namespace {
vrk::Behavior* NewJumpDownHelper(vrk::Creature*) { return new TraversalHelper(&JumpDownFactory); }
vrk::Behavior* NewAmbleOverHelper(vrk::Creature*) { return new TraversalHelper(&AmbleOverFactory); }
vrk::Behavior* NewTankWallMarker(vrk::Creature*) { return new TraversalHelper(&TankWallFactory); }
vrk::Behavior* NewHighVaultHelper(vrk::Creature*) { return new TraversalHelper(&HighVaultFactory); }
}  // namespace

int RegisterTraversalHelpers() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  if (registry == nullptr) return 0;
  return vrk::RegisterBehaviorFactory(registry, vrk::Symbol("jumpdownhelper"), &NewJumpDownHelper) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("ambleoverhelper"), &NewAmbleOverHelper) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("tankwallmarker"), &NewTankWallMarker) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("highvaulthelper"), &NewHighVaultHelper);
}

}  // namespace sp
