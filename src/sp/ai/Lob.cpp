#include "sp/ai/Lob.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationInst.h"
#include "collision/WorldSweep.h"
#include "console/core/Wire.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Grenades.h"
#include "game/objects/GunModels.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/RangeHunt.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kUpperBodyLayer = 3;
constexpr int32_t kMaxNear = 64;
constexpr uint32_t kGroundMask = 0x10000000;

float RecordFloat(const uint8_t* record, uint32_t offset, float hi) {
  if (record == nullptr) return 0.0f;
  const float v = console::wire::GetF32(record + offset);
  return std::isfinite(v) ? std::clamp(v, 0.0f, hi) : 0.0f;
}

float Signed() { return AIRandom() * 2.0f - 1.0f; }

RangeHunt* HuntOf(vrk::Behavior* parent) {
  return AIClassOf(parent) == &RangeHuntFactory ? static_cast<RangeHunt*>(parent) : nullptr;
}

}  // namespace

// ---- the ballistic rules ----

vrk::Vector3 LobAimPoint(const vrk::Vector3& target, const vrk::Vector3& correction, const LobGroundProbe& probe) {
  const vrk::Vector3 aim(target.x - correction.x, target.y - correction.y, target.z - correction.z);
  vrk::Vector3 hit;
  if (!probe(vrk::Vector3(aim.x, aim.y, aim.z + 10.0f), vrk::Vector3(aim.x, aim.y, aim.z - 20.0f), hit)) return aim;
  return vrk::Vector3(hit.x, hit.y, hit.z + Lob::kGroundHeight + 1.0f);
}

vrk::Vector3 LearnLobMiss(const vrk::Vector3& correction, const vrk::Vector3& offset) {
  return vrk::Vector3(correction.x + offset.x, correction.y + offset.y, correction.z);
}

float LobLaunchSpeed(float throwRange) {
  return throwRange > 0.0f && std::isfinite(throwRange) ? std::sqrt(kLobGravity * throwRange) : 0.0f;
}

std::vector<float> LobSampleFractions(float a) {
  std::vector<float> out;
  const int32_t before = a > 0.0f ? static_cast<int32_t>(std::min(3.0f * a, 30.0f)) : 0;
  auto third = [&](int32_t k) {
    const float f = static_cast<float>(k) / 3.0f;
    if (std::fabs(f - a) > 1.0f / 15.0f) out.push_back(std::min(f, 1.0f));
  };
  for (int32_t k = 1; k <= before; ++k) third(k);
  if (a > 0.0f) out.push_back(a);
  for (int32_t k = std::max(before + 1, 1); k <= 3; ++k) third(k);
  return out;
}

float LobArcHeight(float x, float f, float speed, float elevation) {
  const float vh = speed * std::cos(elevation);
  if (!(std::fabs(vh) > 0.0f)) return 0.0f;
  return std::tan(elevation) * x * f - 0.5f * kLobGravity * x * x * f * f / (vh * vh);
}

LobSolution SolveLob(const vrk::Vector3& launch, const vrk::Vector3& aim, float launchSpeed, float heading,
                     const LobAccuracy& accuracy, const float random[3], const LobArcTest& clear) {
  LobSolution out;
  const float v = launchSpeed;
  const float dx = aim.x - launch.x, dy = aim.y - launch.y;
  const float x = std::sqrt(dx * dx + dy * dy);
  const float y = aim.z - launch.z;
  const float length = std::sqrt(x * x + y * y);
  if (!(v > 0.0f) || !(x > 0.0f)) return out;
  const float s = y / length + kLobGravity * x * x / (v * v * length);
  if (!(s < 1.0f)) return out;
  const float phi = std::atan2(y, x);
  const float low = (std::asin(s) + phi) * 0.5f;
  const float high = (kPi - std::asin(s) + phi) * 0.5f;
  auto apex = [&](float t) {
    const float vz = v * std::sin(t);
    return vz * vz / (2.0f * kLobGravity);
  };
  const int32_t n = std::max(1, static_cast<int32_t>(std::min(1.0f + 0.01f * (apex(high) - apex(low)), 1000.0f)));
  const float step = (high - low) / static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i) {
    const float t = low + static_cast<float>(i) * step;
    const float denominator = length * std::sin(2.0f * t - phi) - y;
    if (!(denominator > 0.0f)) continue;
    out.candidate = true;
    ++out.candidates;
    out.speed = std::sqrt(kLobGravity * x * x / denominator);
    out.elevation = t;
    if (clear == nullptr || clear(out.speed, t)) {
      out.found = true;
      break;
    }
  }
  if (!out.candidate) return out;
  const float u = out.speed * (1.0f + accuracy.speed * random[0]);
  const float e = out.elevation + accuracy.elevation * random[1];
  const float h = heading + accuracy.heading * random[2];
  const float flat = u * std::cos(e);
  out.velocity = vrk::Vector3(flat * std::cos(h), flat * std::sin(h), u * std::sin(e));
  return out;
}

// ---- lob ----

vrk::String Lob::GetTypeName() const { return vrk::String("lob"); }

int32_t Lob::Layer() const { return waistUp_ != 0 ? kUpperBodyLayer : 0; }

void Lob::SetThrowComplete(bool done) {
  if (RangeHunt* hunt = HuntOf(parent_)) hunt->SetThrowComplete(done);
}

void Lob::Initialise(const void* parameters) {
  GunBehaviorBase::Initialise(parameters);
  const auto* p = static_cast<const LobParams*>(parameters);
  AICore* core = GetCore();
  step_ = kAiming;
  AIWeaponSet* weapons = core != nullptr ? core->weaponSet.get() : nullptr;
  weapon_ = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  if (p == nullptr || weapon_ == nullptr || state == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  timer_ = RecordFloat(state->weaponData, AILobOffset::kAimDelay, 60.0f);
  settings_ = p->settings;
  waistUp_ = p->waistUp;
  parent_ = p->parent;
  result_ = kRunning;
  spare_ = 0;
  game::BlastRadiusQuery blast;
  game::SendGameMessage(weapon_, blast);
  const float radius = std::isfinite(blast.blastRadius) ? std::clamp(blast.blastRadius, 0.0f, 10000.0f) : 0.0f;
  if (radius > 0.0f && AllyNearTarget(1.2f * radius)) {
    result_ = state->lastLobResult = kAllyNear;
    vrk::GetDebugStream().Printf("AI %s: holds its grenade: an ally is near the target\n",
                                 GetOwner()->GetName().GetText());
    SetInactive();
    return;
  }
  core->powerInUse = 0;
  BurstRecord record;
  CurrentBurstRecord(*core, record);
  CountTriggerPull(*state, record, -1, vrk::GetRandom().Next());
  core->Bark("throw_grenade", false);
  if (state->lastLobResult == 0 && Live(core->GetTarget())) state->lobTarget = PositionOf(core->GetTarget());
  released_ = 0;
}

bool Lob::AllyNearTarget(float radius) const {
  AICore& core = *GetCore();
  vrk::Creature* target = core.GetTarget();
  if (target == nullptr) return false;
  const vrk::Vector3 at = PositionOf(target);
  vrk::Creature* found[kMaxNear];
  const int n = game::BroadcastGroups::CollectInRange(0, at, radius, found, kMaxNear);
  for (int i = 0; i < n; ++i) {
    vrk::Creature* c = found[i];
    if (c == target || c == GetOwner() || !(SquaredDistance(PositionOf(c), at) < radius * radius)) continue;
    game::ItemKindQuery side;
    side.kind = 20;
    if (!game::SendGameMessage(c, side) || !game::DamageKindMatches(core.side, side.kind)) continue;
    // A clear line from the target to the ally puts the ally in the blast.
    if (vrk::CheckLineOfSightNow(target, c, nullptr, false)) return true;
  }
  return false;
}

bool Lob::ChooseTargetPoints() {
  AICore& core = *GetCore();
  CombatActorStateData& state = *core.combatState.get();
  vrk::Creature* target = core.GetTarget();
  const vrk::Vector3 at = PositionOf(target);
  vrk::Vector3 ground(at.x, at.y, at.z - kGroundHeight);
  vrk::CollisionSummary summary;
  if (vrk::CollideLineSegmentAndWorld(vrk::Vector3(at.x, at.y, at.z + 1.0f), ground, target, core.probe.get(),
                                      &summary, kGroundMask, 2)) {
    if (std::fabs(ground.z - at.z) > 5.0f) return false;
    targetPoint_ = ground;
  } else {
    targetPoint_ = at;
  }
  if (SquaredDistance(targetPoint_, state.lobTarget) > 10000.0f) state.lobCorrection = vrk::Vector3();
  const vrk::Vector3& c = state.lobCorrection;
  if (0.25f * SquaredDistance(PositionOf(GetOwner()), targetPoint_) < c.x * c.x + c.y * c.y + c.z * c.z)
    state.lobCorrection = vrk::Vector3();
  aimPoint_ = LobAimPoint(targetPoint_, c, [&](const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& hit) {
    hit = to;
    return vrk::CollideLineSegmentAndWorld(from, hit, target, core.probe.get(), &summary, kGroundMask, 2) != 0;
  });
  return true;
}

bool Lob::ArcClear(const vrk::Vector3& to, float speed, float elevation) const {
  const float dx = to.x - launch_.x, dy = to.y - launch_.y;
  const float x = std::sqrt(dx * dx + dy * dy);
  const float vh = speed * std::cos(elevation), vz = speed * std::sin(elevation);
  if (!(x > 0.0f) || !(std::fabs(vh) > 0.0f)) return false;
  const float a = (vh * vz / kLobGravity) / x;
  vrk::Creature* target = GetCore()->GetTarget();
  vrk::Vector3 from = launch_;
  for (const float f : LobSampleFractions(a)) {
    const vrk::Vector3 point(launch_.x + dx * f, launch_.y + dy * f, launch_.z + LobArcHeight(x, f, speed, elevation));
    vrk::Vector3 end = point;
    vrk::Array<vrk::CollisionSummary> hits(vrk::kMemAI);
    if (vrk::CollideSphereAndWorld(from, end, kLobArcRadius, GetOwner(), nullptr, hits, 0xFFFFFFFFu, 2)) {
      for (int32_t i = 0; i < hits.GetCount(); ++i) {
        vrk::Collideable* what = hits[i].owner.get();
        if (what == nullptr) continue;
        if (what->GetKind() != 3) return false;  // the world
        if (what != target && what != GetOwner()) return false;
      }
    }
    from = point;
  }
  return true;
}

bool Lob::Solve(const vrk::Vector3& to, const LobAccuracy& accuracy) {
  const CombatActorStateData& state = *GetCore()->combatState.get();
  const float range = RecordFloat(state.weaponData, AILobOffset::kThrowRange, 1.0e6f);
  const vrk::Matrix& aim = state.aim;
  float heading = GetOwner()->GetOrientation().z;
  if (aim.m[0][0] != 0.0f || aim.m[0][1] != 0.0f) heading = std::atan2(aim.m[0][1], aim.m[0][0]);
  const float random[3] = {Signed(), Signed(), Signed()};
  const LobSolution solution =
      SolveLob(launch_, to, LobLaunchSpeed(range), heading, accuracy, random,
               [&](float speed, float elevation) { return ArcClear(to, speed, elevation); });
  if (solution.candidate) velocity_ = solution.velocity;
  return solution.found;
}

bool Lob::Aim() {
  AICore& core = *GetCore();
  CombatActorStateData& state = *core.combatState.get();
  game::MuzzleNodeQuery node;
  game::SendGameMessage(weapon_, node);
  const vrk::Vector4& w = weapon_->GetPosition();
  launch_ = node.node >= 0 ? weapon_->GetNodePosition(node.node, nullptr) : vrk::Vector3(w.x, w.y, w.z);
  auto accuracy = [&](bool visible) {
    const uint32_t at = visible ? AILobOffset::kAccuracyVisible : AILobOffset::kAccuracyBlind;
    return LobAccuracy{core.tune.Bounded(at, 0.0f, 1.0f), core.tune.Bounded(at + 4, 0.0f, kPi),
                       core.tune.Bounded(at + 8, 0.0f, kPi)};
  };
  bool direct = false;
  if (core.lineOfFireClear != 0 || state.lastLobResult == kAtTarget) {
    direct = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
      // No ground under the target (a ledge): no arc to it either.
      if (!ChooseTargetPoints()) {
        result_ = kNoArc;
        continue;
      }
      if (Solve(aimPoint_, accuracy(core.targetVisible != 0))) {
        result_ = state.lastLobResult = kAtTarget;
        return true;
      }
      state.lobCorrection = vrk::Vector3();
      result_ = state.lastLobResult = kNoArc;
    }
  }
  if (direct && result_ != kNoArc) return false;
  // The remembered point may be the target's feet: it is raised off the
  // ground as an aimed point is, or the arc's end would always meet the
  // floor.
  vrk::Creature* target = core.GetTarget();
  vrk::CollisionSummary summary;
  targetPoint_ = LobAimPoint(state.lobTarget, vrk::Vector3(),
                             [&](const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& hit) {
                               hit = to;
                               return vrk::CollideLineSegmentAndWorld(from, hit, target, core.probe.get(), &summary,
                                                                      kGroundMask, 2) != 0;
                             });
  if (Solve(targetPoint_, accuracy(state.visibleAtLastLob != 0))) {
    aimPoint_ = targetPoint_;
    result_ = state.lastLobResult = kAtRemembered;
    return true;
  }
  result_ = state.lastLobResult = kNoArc;
  return false;
}

void Lob::PlayShoot() {
  AICore& core = *GetCore();
  const vrk::String name(waistUp_ != 0 ? "weapon_shoot_waist_up"
                                        : core.stance == 1 ? "weapon_kneel_shoot" : "weapon_shoot");
  const uint8_t* range = core.Section(2);
  const bool fromWeapon = range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1;
  const bool played = fromWeapon ? core.PlayFromOwner(name, weapon_, Layer()) : core.PlayNamed(name, Layer());
  SetThrowComplete(false);
  // Without a throwing animation no fire event comes: it throws now.
  if (!played) {
    Release();
    SetInactive();
  }
}

void Lob::Process(float dt) {
  AICore& core = *GetCore();
  if (!Live(core.GetTarget())) {
    SetInactive();
    return;
  }
  timer_ = std::max(timer_ - dt, 0.0f);
  switch (step_) {
    case kAiming:
      if (timer_ > 0.0f) return;
      if (Aim()) {
        step_ = kThrowing;
        PlayShoot();
      } else {
        step_ = kGivingUp;
        vrk::GetDebugStream().Printf("AI %s: finds no arc for its grenade from %.0f,%.0f,%.0f\n",
                                     GetOwner()->GetName().GetText(), launch_.x, launch_.y, launch_.z);
      }
      return;
    case kGivingUp:
      SetInactive();
      return;
    default: {
      if (!started_) {
        started_ = true;
        return;
      }
      vrk::AnimationInst* animation = core.GetAnimation();
      if (animation == nullptr || animation->GetLayerPlayer(Layer()) == nullptr ||
          (animation->GetLayerResult(Layer()) & 0x4) != 0)
        SetInactive();
      return;
    }
  }
}

void Lob::Release() {
  if (released_ != 0 || step_ != kThrowing) return;
  released_ = 1;
  AICore& core = *GetCore();
  core.powerInUse = 1;
  SetThrowComplete(true);
  AICore::PlayAnimation(vrk::String("shoot"), weapon_, nullptr, 0);
  const CombatActorStateData& state = *core.combatState.get();
  if (state.rounds < 0) {
    const vrk::Vector4 at = weapon_->GetPosition();
    if (const char* sound = WeaponRecordName(weapon_, state.weaponData, AIShotOffset::kDryFireSound))
      vrk::PlaySound(sound, &at);
    return;
  }
  Launch();
}

void Lob::Launch() {
  AICore& core = *GetCore();
  CombatActorStateData& state = *core.combatState.get();
  game::WeaponRecordQuery record;
  game::SendGameMessage(weapon_, record);
  const auto* gun = reinterpret_cast<const game::GunWeaponRecord*>(record.weaponRecord.get());
  const char* projectile = gun != nullptr && gun->projectileClass.raw() != 0 ? gun->projectileClass.get() : nullptr;
  vrk::Creature* grenade =
      projectile != nullptr ? game::SpawnGrenade(GetOwner(), projectile, launch_, velocity_) : nullptr;
  const float* clock = vrk::GetInstalledLineOfSightClock();
  vrk::GetDebugStream().Printf("AI %s: lobs a grenade (%s) at %.2f s towards %.0f,%.0f,%.0f%s\n",
                               GetOwner()->GetName().GetText(), projectile != nullptr ? projectile : "none",
                               clock != nullptr ? *clock : 0.0f, aimPoint_.x, aimPoint_.y, aimPoint_.z,
                               grenade != nullptr ? "" : ", which could not be made");
  if (grenade == nullptr) {
    result_ = state.lastLobResult = kNotSpawned;
  } else {
    vrk::Vector4 aimed(aimPoint_.x, aimPoint_.y, aimPoint_.z, 1.0f);
    vrk::Vector4 target(targetPoint_.x, targetPoint_.y, targetPoint_.z, 1.0f);
    game::OwnerNotice notice;
    notice.first = &aimed;
    notice.second = &target;
    notice.owner = GetOwner();
    game::SendGameMessage(grenade, notice);
    state.lobTarget = aimPoint_;
    state.visibleAtLastLob = core.targetVisible;
    const vrk::Vector4 at(launch_.x, launch_.y, launch_.z, 1.0f);
    if (const char* sound = WeaponRecordName(weapon_, state.weaponData, AIShotOffset::kShotSound))
      vrk::PlaySound(sound, &at);
  }
  state.blindLobs = core.targetVisible != 0 ? 0 : state.blindLobs + 1;
}

void Lob::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->powerInUse = 1;
  if (released_ == 0) SetThrowComplete(true);
  if (waistUp_ != 0 && restoreLayer_ != 0) core->ResetLayer(-1, kUpperBodyLayer);
}

bool Lob::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kFireEvent:
      Release();
      return true;
    case aimsg::kReloadEvent:
      if (weapon_ != nullptr) AICore::PlayAnimation(vrk::String("reload"), weapon_, nullptr, 0);
      return true;
    default:
      return false;
  }
}

int32_t LobResultOf(const vrk::Behavior* behaviour) {
  return AIClassOf(behaviour) == &LobFactory
             ? static_cast<const Lob*>(static_cast<const AIBehavior*>(behaviour))->GetResult()
             : Lob::kNotALob;
}

vrk::Behavior* LobFactory(vrk::Creature*) { return new Lob; }

}  // namespace sp
