#include "game/objects/ProjectilePayload.h"

#include <cfloat>
#include <cmath>

#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/AimPoints.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/MineComponent.h"
#include "game/objects/Missiles.h"
#include "game/objects/Movers.h"
#include "game/objects/RiotWall.h"
#include "game/objects/Sticky.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

constexpr const char* kReader = "missile payload";
constexpr float kSteeringScale = 1000.0f;
constexpr float kPi = 3.14159265358979f;

vrk::Vector3 Add(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
vrk::Vector3 Scale(const vrk::Vector3& a, float k) { return vrk::Vector3(a.x * k, a.y * k, a.z * k); }
float Dot(const vrk::Vector3& a, const vrk::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vrk::Vector3 Cross(const vrk::Vector3& a, const vrk::Vector3& b) {
  return vrk::Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const vrk::Vector3& a) { return std::sqrt(Dot(a, a)); }
// The unit vector, or zero for a zero vector.
vrk::Vector3 Unit(const vrk::Vector3& a) {
  const float length = Length(a);
  return length > 0.0f ? Scale(a, 1.0f / length) : vrk::Vector3();
}
vrk::Vector3 Position(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}
vrk::Vector3 ForwardOf(const vrk::Creature* c) {
  const vrk::Vector4& o = c->GetOrientation();
  vrk::Matrix m;
  vrk::Matrix::FromEuler(m, vrk::Vector3(o.x, o.y, o.z));
  return vrk::Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
}
// Pitch and yaw of a direction, as the engine's turn (0, -pitch, yaw).
vrk::Vector3 Angles(const vrk::Vector3& v) {
  const float length = Length(v);
  if (length <= 0.0f) return vrk::Vector3();
  return vrk::Vector3(0.0f, -std::asin(v.z / length), std::atan2(v.y, v.x));
}
// Wrapped into (-pi, pi].
float Wrap(float a) {
  float w = std::fmod(a, 2.0f * kPi);
  if (w < 0.0f) w += 2.0f * kPi;
  return w > kPi ? w - 2.0f * kPi : w;
}
bool Live(const vrk::Creature* c) { return c != nullptr && c->IsInitialised(); }

// The payload record at the word, or null when unset or not where the
// class record may reach.
template <class T>
const T* PayloadRecord(uint32_t address, const vrk::RecordExtent& extent, const char* what) {
  return vrk::CheckedRecords(console::Ptr32<const T>::FromRaw(address), 1, extent, kReader, what);
}

}  // namespace

const HomingParameters* CheckHomingParameters(const void* record, const vrk::RecordExtent& extent,
                                              const char* reader) {
  const auto* p = vrk::CheckedRecord<HomingParameters>(record, extent, reader);
  if (p == nullptr) return nullptr;
  if (!vrk::NameFits(p->bounceSound, extent, reader) || !vrk::NameFits(p->bounceEffect, extent, reader))
    return nullptr;
  return p;
}

PayloadChoice ChooseProjectilePayload(const MissileParameters& params, const vrk::RecordExtent& extent) {
  const uint32_t* slot = params.payloads;
  PayloadChoice choice;
  if (slot[0] != 0) {
    choice.kind = PayloadChoice::kHoming;
    const auto* p = PayloadRecord<HomingParameters>(slot[0], extent, "homing record");
    choice.record = p != nullptr ? CheckHomingParameters(p, extent, kReader) : nullptr;
  } else if (slot[1] != 0) {
    choice.kind = PayloadChoice::kBarb;
    const auto* p = PayloadRecord<BarbPayloadParams>(slot[1], extent, "barb record");
    choice.record = p != nullptr ? CheckBarbPayloadParams(p, extent, kReader) : nullptr;
  } else if (slot[2] != 0) {
    choice.kind = PayloadChoice::kMine;
    const auto* p = PayloadRecord<MinePayloadParams>(slot[2], extent, "mine record");
    choice.record = p != nullptr ? CheckMinePayloadParams(p, extent, kReader) : nullptr;
  } else if (slot[3] != 0) {
    choice.kind = PayloadChoice::kSticky;
    const auto* p = PayloadRecord<StickyPayloadParams>(slot[3], extent, "sticky record");
    choice.record = p != nullptr ? CheckStickyPayloadParams(p, extent, kReader) : nullptr;
  } else if (slot[4] != 0) {
    // The guide line's record is never read: only its presence counts.
    choice.kind = PayloadChoice::kGuideLine;
    choice.record = &slot[4];
  }
  return choice;
}

ProjectilePayload* BuildProjectilePayload(vrk::Creature* missile, Mover* mover, const MissileParameters& params,
                                          const vrk::RecordExtent& extent, const ProjectileSpawnRecord* spawn,
                                          const MissileNetwork* network) {
  const PayloadChoice choice = ChooseProjectilePayload(params, extent);
  if (choice.record == nullptr) return nullptr;
  vrk::Creature* target = spawn != nullptr ? spawn->target.Get<vrk::Creature>() : nullptr;
  switch (choice.kind) {
    case PayloadChoice::kHoming:
      return new HomingPayload(missile, mover, *static_cast<const HomingParameters*>(choice.record), target);
    case PayloadChoice::kBarb:
      return new BarbPayload(missile, *static_cast<const BarbPayloadParams*>(choice.record), network);
    case PayloadChoice::kMine:
      return new MinePayload(missile, static_cast<const MinePayloadParams*>(choice.record));
    case PayloadChoice::kSticky:
      return new StickyPayload(missile, *static_cast<const StickyPayloadParams*>(choice.record), network != nullptr,
                               target);
    case PayloadChoice::kGuideLine:
      return new GuideLinePayload(missile, mover, spawn != nullptr ? spawn->aim : ForwardOf(missile));
    default:
      return nullptr;
  }
}

// ---- HomingPayload ----

HomingPayload::HomingPayload(vrk::Creature* missile, Mover* mover, const HomingParameters& params,
                             vrk::Creature* target)
    : missile_(missile),
      mover_(mover),
      params_(params),
      pulseTimer_(FLT_MAX),
      target_(target != nullptr ? target->GetWeakRef() : vrk::WeakRef()),
      launchDirection_(ForwardOf(missile)) {
  if (params_.appearanceDelay > 0.0f) missile_->SetOutOfWorld(true);
}

vrk::Creature* HomingPayload::GetTarget() const { return target_.Get<vrk::Creature>(); }

void HomingPayload::Update(float dt) {
  pulseTimer_ += dt;
  if (pulseTimer_ > kPulse) {
    Pulse();
    pulseTimer_ = 0.0f;
  }
  appearTimer_ += dt;
  if (appearTimer_ > params_.appearanceDelay && missile_->IsOutOfWorld()) missile_->SetOutOfWorld(false);
}

bool HomingPayload::Acquires(const vrk::Creature* candidate) const {
  const vrk::Vector3 u = Unit(params_.targetCheck != 0 ? launchDirection_ : mover_->GetVelocity());
  const vrk::Vector3 d = Unit(Sub(Position(candidate), Position(missile_)));
  if (Dot(u, d) < 0.0f) return false;
  const float sine = std::fmin(Length(Cross(u, d)), 1.0f);
  return std::asin(sine) < params_.halfAngle;
}

void HomingPayload::Pulse() {
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (params_.targetCheck != 0 && Live(target) && !Acquires(target)) {
    target_ = vrk::WeakRef();
    target = nullptr;
  }
  if (Live(target) || params_.noRetarget != 0) return;
  vrk::Creature* found[kMaxCandidates];
  const int n = BroadcastGroups::CollectInRange(kScanGroup, Position(missile_), FLT_MAX, found, kMaxCandidates);
  vrk::Creature* best = nullptr;
  float bestDistance = FLT_MAX;
  for (int i = 0; i < n; ++i) {
    vrk::Creature* c = found[i];
    if (c == missile_ || !Live(c) || !Acquires(c)) continue;
    const vrk::Vector3 d = Sub(Position(c), Position(missile_));
    if (Dot(d, d) >= bestDistance) continue;
    AllegianceQuery allegiance;
    SendGameMessage(c, allegiance);
    if (allegiance.allegiance == 1) continue;
    best = c;
    bestDistance = Dot(d, d);
  }
  target_ = best != nullptr ? best->GetWeakRef() : vrk::WeakRef();
}

vrk::Vector3 HomingPayload::GetSteeringForce() {
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (target == nullptr) return vrk::Vector3();
  const vrk::Vector3 u = Unit(mover_->GetVelocity());
  const vrk::Vector3 d = Unit(Sub(GetAimPoint(target, 1), Position(missile_)));
  // The part of d at right angles to the flight.
  return Scale(Cross(Cross(u, d), u), params_.strength * kSteeringScale);
}

bool HomingPayload::OnContact(const MoverContact& contact, Mover& mover) {
  ++bounces_;
  if (bounces_ > params_.maxBounces) return true;
  const vrk::Vector3 v = Unit(mover.GetVelocity());
  const bool glancing = Dot(contact.normal, v) >= -std::cos(params_.ricochetAngle * kPi / 180.0f);
  if (!glancing) return true;
  vrk::Creature* struck = contact.partner.get();
  return struck != nullptr && !IsRiotWall(struck);
}

void HomingPayload::OnBounce(const MoverContact& contact, Mover& mover) {
  const vrk::Vector3& n = contact.normal;
  const vrk::Vector3 at = Position(missile_);
  mover.ApplyImpulse(Scale(n, -2.0f * Dot(n, mover.GetVelocity()) * mover.GetMass()), at, nullptr, false);
  if (const char* sound = params_.bounceSound.get(); sound != nullptr && SurfaceSoundAllowed(at))
    vrk::PlaySound(sound, &missile_->GetPosition());
  if (const char* effect = params_.bounceEffect.get()) vrk::StartEffectAt(vrk::Symbol(effect), at, missile_);
}

// ---- GuideLinePayload ----

GuideLinePayload::GuideLinePayload(vrk::Creature* missile, Mover* mover, const vrk::Vector3& aim)
    : missile_(missile), mover_(mover), start_(Position(missile)), direction_(Unit(aim)) {}

vrk::Vector3 GuideLinePayload::GetSteeringTorque() {
  if (!active_) return vrk::Vector3();
  const vrk::Vector3 c = Add(start_, vrk::Vector3(0.0f, 0.0f, kRaise));
  const vrk::Vector3 p = Position(missile_);
  const vrk::Matrix& world = mover_->GetMatrix();
  const vrk::Vector3 w(world.m[0][0], world.m[0][1], world.m[0][2]);
  const vrk::Vector3 q = Add(c, Scale(direction_, Dot(Sub(p, c), direction_)));
  const vrk::Vector3 heading = Angles(w);
  const vrk::Vector3 far = Sub(Angles(Sub(Add(q, Scale(direction_, 100.0f)), p)), heading);
  const vrk::Vector3 near = Sub(Angles(Sub(Add(q, Scale(direction_, 80.0f)), p)), heading);
  const vrk::Vector3 error(0.0f, Wrap(far.y), Wrap(near.z));
  // The error is in world angles; the torque turns in the missile's frame,
  // so the roll about its x axis is taken back out.
  vrk::Vector3 torque;
  vrk::Matrix::RotateVector(torque, mover_->GetInertia(), Scale(error, 100.0f));
  const float roll = -missile_->GetOrientation().x;
  const float s = std::sin(roll), k = std::cos(roll);
  torque = vrk::Vector3(torque.x, k * torque.y - s * torque.z, s * torque.y + k * torque.z);
  return Sub(torque, Scale(mover_->GetAngularVelocity(), 30000.0f));
}

}  // namespace game
