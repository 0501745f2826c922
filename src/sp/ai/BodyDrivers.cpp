#include "sp/ai/BodyDrivers.h"

#include <cfloat>
#include <cmath>

#include "collision/WorldSweep.h"
#include "foundation/Quaternion.h"
#include "foundation/Random.h"
#include "render/effects/EffectInstance.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIUtilities.h"
#include "sp/variants/AnimAdditions.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace sp {

namespace {

using vrk::Vector3;

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Scale(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vector3 Row(const vrk::Matrix& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
void SetRow(vrk::Matrix& m, int r, const Vector3& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}
// A diagonal matrix times a vector.
Vector3 Diagonal(const vrk::Matrix& m, const Vector3& v) {
  return Vector3(m.m[0][0] * v.x, m.m[1][1] * v.y, m.m[2][2] * v.z);
}

constexpr float kSmallTurn = 0.17453294f;
constexpr int32_t kOrthonormaliseEvery = 11;
constexpr float kProbeLength = 72.0f;
constexpr float kRestCompression = 36.0f;

}  // namespace

BodyDriver::~BodyDriver() { delete layer_; }

void BodyDriver::CreateLayerDriver() {
  layer_ = new BoneOverrideDriver(owner_ != nullptr ? owner_->GetSkeletonInstance() : nullptr, kLayer, &bone_, 1);
}

void BodyDriver::WriteBone(const vrk::Matrix& matrix) {
  written_ = matrix;
  if (layer_ != nullptr) layer_->SetBoneMatrix(bone_, matrix);
}

// ---- wobble ----

WobbleBodyDriver::WobbleBodyDriver(vrk::Creature* owner, int32_t bone, const WobbleSettings& settings,
                                   const char* effectName)
    : BodyDriver(owner, bone), settings_(settings), impulseTimer_(FLT_MAX) {
  position_ = lastOwner_ = PositionOf(owner);
  if (effectName != nullptr) effect_ = vrk::StartCreatureEffectHandle(vrk::Symbol(effectName), owner, settings.effectNode);
  CreateLayerDriver();
}

WobbleBodyDriver::~WobbleBodyDriver() { effect_.Reset(); }

void WobbleBodyDriver::Update(float dt) {
  if (owner_ == nullptr || !(dt > 0.0f)) return;
  const float m = kMass;
  const Vector3 o = PositionOf(owner_);
  Vector3 spring = Scale(Sub(o, position_), settings_.stiffness * m);
  spring.z *= 1.5f;
  const Vector3 ownerVelocity = Scale(Sub(o, lastOwner_), 1.0f / dt);
  const Vector3 damping = Scale(Sub(velocity_, ownerVelocity), -settings_.damping * m);
  impulseTimer_ += dt;
  if (impulseTimer_ > settings_.impulsePeriod) {
    impulseTimer_ = 0.0f;
    const float a = settings_.impulseStrength * m;
    vrk::RandomVector(impulse_, -a, a);
  }
  float lift = Length(velocity_) * settings_.liftFactor * m;
  const float limit = settings_.liftLimit * m;
  lift = lift < -limit ? -limit : (lift > limit ? limit : lift);
  const Vector3 force = Add(Add(spring, damping), Add(impulse_, Vector3(0.0f, 0.0f, lift)));
  velocity_ = Add(velocity_, Scale(force, dt / m));
  position_ = Add(position_, Scale(velocity_, dt));
  const vrk::Vector4& angles = owner_->GetOrientation();
  vrk::Matrix bone;
  vrk::Matrix::FromEuler(bone, Vector3(angles.x, angles.y, angles.z));
  SetRow(bone, 3, Vector3(position_.x, position_.y, position_.z + settings_.heightOffset));
  bone.m[3][3] = 1.0f;
  WriteBone(bone);
  lastOwner_ = o;
}

// ---- tracked ----

TrackedBodyDriver::TrackedBodyDriver(vrk::Creature* owner, int32_t bone) : BodyDriver(owner, bone) {
  const vrk::Matrix* model = owner != nullptr ? owner->GetWorldMatrix() : nullptr;
  body_ = model != nullptr ? *model : vrk::Matrix::kIdentity;
  lastOwner_ = Row(body_, 3);
  Vector3 size(1.0f, 1.0f, 1.0f);
  if (const vrk::CollisionModel* collision = owner != nullptr ? owner->GetCollisionModel() : nullptr) {
    Vector3 lo, hi;
    collision->GetWorldBox(vrk::Matrix::kIdentity, lo, hi);
    size = Sub(hi, lo);
  }
  const float m = kMass;
  vrk::Matrix::SetIdentity(inertia_);
  inertia_.m[0][0] = m * (size.y * size.y + size.z * size.z) / 12.0f * 2.0f;
  inertia_.m[1][1] = m * (size.x * size.x + size.z * size.z) / 12.0f * 2.0f;
  inertia_.m[2][2] = m * (size.x * size.x + size.y * size.y) / 12.0f * 2.0f;
  vrk::Matrix::SetIdentity(inverseInertia_);
  for (int a = 0; a < 3; ++a) inverseInertia_.m[a][a] = inertia_.m[a][a] > 0.0f ? 1.0f / inertia_.m[a][a] : 0.0f;
  for (int32_t i = 0; i < kContacts; ++i) {
    const float x = static_cast<float>((i % 2) * 2 - 1) * 66.0f;
    const float y = static_cast<float>(((i / 2) % 2) * 2 - 1) * 66.0f;
    probeTops_[i] = Vector3(x, y, 36.0f);
    feet_[i] = Vector3(x, y, 0.0f);
  }
  CreateLayerDriver();
}

void TrackedBodyDriver::Contacts(Vector3& force, Vector3& torque) {
  const Vector3 t = Row(body_, 3);
  // The owner's height in the hull's frame.
  const Vector3 offset = Sub(PositionOf(owner_), t);
  const float ownerHeight = Dot(offset, Row(body_, 2));
  for (int32_t i = 0; i < kContacts; ++i) {
    const Vector3& p = probeTops_[i];
    const Vector3 lower(p.x, p.y, std::fmax(ownerHeight - 36.0f, p.z - kProbeLength));
    Vector3 top, hit;
    vrk::Matrix::TransformPoint(top, body_, p);
    vrk::Matrix::TransformPoint(hit, body_, lower);
    vrk::CollideLineSegmentAndWorld(top, hit, owner_, nullptr, nullptr, 0xFFFFFFFFu, 2);
    const float compression = kProbeLength - Length(Sub(top, hit));
    const float f = compression * (kMass * kGravity / kContacts) / kRestCompression;
    contactForce_[i] = f;
    Vector3 worldForce;
    vrk::Matrix::RotateVector(worldForce, body_, Vector3(0.0f, 0.0f, f));
    force = Add(force, worldForce);
    torque = Add(torque, Cross(p, Vector3(0.0f, 0.0f, f)));
  }
}

void TrackedBodyDriver::Integrate(float dt, const Vector3& force, const Vector3& torque) {
  velocity_ = Add(velocity_, Scale(force, dt / kMass));
  const Vector3 spin = Cross(angular_, Diagonal(inertia_, angular_));
  const Vector3 alpha = Diagonal(inverseInertia_, Sub(torque, spin));
  angular_ = Add(angular_, Scale(alpha, dt));
  SetRow(body_, 3, Add(Row(body_, 3), Scale(velocity_, dt)));
  const Vector3 turn = Scale(angular_, dt);
  const float theta = Length(turn);
  if (theta < kSmallTurn) {
    for (int r = 0; r < 3; ++r) SetRow(body_, r, Add(Row(body_, r), Cross(turn, Row(body_, r))));
  } else {
    vrk::Quaternion q;
    vrk::Quaternion::FromAxisAngle(q, Scale(turn, 1.0f / theta), theta);
    for (int r = 0; r < 3; ++r) {
      Vector3 rotated;
      vrk::Quaternion::RotateVector(rotated, q, Row(body_, r));
      SetRow(body_, r, rotated);
    }
  }
  if (++steps_ >= kOrthonormaliseEvery) {
    Vector3 angles;
    vrk::Matrix::GetEulerAngles(angles, body_);
    const Vector3 at = Row(body_, 3);
    vrk::Matrix::FromEuler(body_, angles);
    SetRow(body_, 3, at);
    body_.m[3][3] = 1.0f;
    steps_ = 0;
  }
}

void TrackedBodyDriver::Update(float dt) {
  if (owner_ == nullptr || !(dt > 0.0f)) return;
  const float m = kMass;
  const Vector3 o = PositionOf(owner_);
  const Vector3 t = Row(body_, 3);
  const Vector3 spring = Scale(Sub(o, t), 6.0f * m);
  const Vector3 ownerVelocity = Scale(Sub(o, lastOwner_), 1.0f / dt);
  Vector3 damping = Scale(Sub(velocity_, ownerVelocity), -2.0f * m);
  damping.z *= 3.0f;
  Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, body_);
  const float heading = owner_->GetOrientation().z;
  const float d = WrapAngle(angles.z - heading);
  const Vector3 headingTorque(0.0f, 0.0f, inertia_.m[2][2] * (-6.0f * d));
  const Vector3 dampingTorque = Diagonal(inertia_, Scale(angular_, -5.0f));
  Vector3 contactForce, contactTorque;
  Contacts(contactForce, contactTorque);
  const Vector3 gravity(0.0f, 0.0f, -kGravity * m);
  Integrate(dt, Add(Add(spring, damping), Add(contactForce, gravity)),
            Add(Add(headingTorque, dampingTorque), contactTorque));
  Vector3 side(0.0f, 1.0f, 0.0f);
  Vector3::RotateZ(side, heading);
  velocity_ = Sub(velocity_, Scale(side, Dot(velocity_, side)));
  WriteBone(body_);
  const float s = Length(velocity_) * dt * -0.015f;
  const float w = angular_.z * dt;
  leftTread_ += s - w;
  rightTread_ += s + w;
  owner_->PlayRenderAnimBlend(10, 0, 0.0f, leftTread_);
  owner_->PlayRenderAnimBlend(9, 0, 0.0f, rightTread_);
  const vrk::Matrix* model = owner_->GetWorldMatrix();
  lastOwner_ = model != nullptr ? Row(*model, 3) : Vector3();
}

}  // namespace sp
