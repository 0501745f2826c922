#include "game/objects/AttackDrones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "collision/WorldSweep.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanPath.h"
#include "game/planner/PlanRegion.h"
#include "world/creatures/LineOfSight.h"
#include "world/creatures/CreatureMessage.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "render/effects/EffectInstance.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

vrk::Vector3 Position(const vrk::Creature& c) {
  const vrk::Vector4& p = c.GetPosition();
  return {p.x, p.y, p.z};
}

// A name that is set and not empty, or null.
const char* Name(const char* name) { return name != nullptr && name[0] != '\0' ? name : nullptr; }

AttackDroneSwarmConfig::Team ReadTeam(const DroneTeamRecord& t, const vrk::RecordExtent& extent) {
  AttackDroneSwarmConfig::Team out;
  out.trailEffect = vrk::CheckedText(t.trailEffect, extent, "attack drone swarm");
  out.zapEffect = vrk::CheckedText(t.zapEffect, extent, "attack drone swarm");
  out.deathEffect = vrk::CheckedText(t.deathEffect, extent, "attack drone swarm");
  return out;
}

vrk::Vector4 ToPoint(const vrk::Vector3& v) { return {v.x, v.y, v.z, 1.0f}; }

// Ends an effect the swarm started and forgets it.
void EndEffect(vrk::WeakRef& ref) {
  if (vrk::EffectInstance* fx = ref.Get<vrk::EffectInstance>()) fx->Stop();
  ref.Reset();
}

}  // namespace

bool ReadAttackDroneSwarmParams(const void* data, const vrk::RecordExtent& extent, AttackDroneSwarmConfig& out) {
  const auto* p = vrk::CheckedRecord<AttackDroneSwarmParams>(data, extent, "attack drone swarm");
  if (p == nullptr) return false;
  const char* reader = "attack drone swarm";
  out.loopSound = vrk::CheckedText(p->loopSound, extent, reader);
  out.dismissSound = vrk::CheckedText(p->dismissSound, extent, reader);
  out.droneletClass = vrk::CheckedText(p->droneletClass, extent, reader);
  out.zapSound = vrk::CheckedText(p->zapSound, extent, reader);
  out.team = ReadTeam(p->team, extent);
  out.team1 = ReadTeam(p->team1, extent);
  out.zapDuration = p->zapDuration;
  return true;
}

AttackDroneSwarm::AttackDroneSwarm(const AttackDroneSwarmConfig& config, int32_t capacity, const vrk::Vector3& position,
                                   int32_t team, vrk::Creature* owner)
    : config_(config), team_(team == 1 ? config.team1 : config.team), dronelets_(vrk::kMemBehaviors) {
  if (owner != nullptr) owner_ = owner->GetWeakRef();
  if (capacity > 0) dronelets_.Reserve(capacity);
  const vrk::Vector4 at = ToPoint(position);
  vrk::PlaySoundWithHandle(Name(config_.loopSound), &loop_, &at);
}

AttackDroneSwarm::~AttackDroneSwarm() {
  for (Dronelet& d : dronelets_) {
    EndEffect(d.trail);
    EndEffect(d.zap);
    if (vrk::Creature* c = d.creature.Get<vrk::Creature>()) vrk::QueueCreatureDeletion(c);
  }
  vrk::ReleaseSoundHandle(&loop_);
}

uint8_t AttackDroneSwarm::AddDronelet(const vrk::Vector3& position, const vrk::Vector3& direction) {
  const uint8_t index = static_cast<uint8_t>(dronelets_.GetCount());
  Dronelet d;
  d.pull = (vrk::RandomFloat(0.0f, 1.0f) + 0.5f) * 70.0f;
  const char* className = Name(config_.droneletClass);
  vrk::Creature* c = nullptr;
  if (className != nullptr)
    c = vrk::CreateCreature(className, position, vrk::Vector3(), vrk::Vector3::kOne, nullptr,
                            vrk::String("birthed attack dronelet"), nullptr, owner_.Get<vrk::Creature>());
  if (c != nullptr) {
    c->ForceProcessFrameDt();
    d.creature = c->GetWeakRef();
    if (const char* trail = Name(team_.trailEffect)) d.trail = vrk::StartCreatureEffectHandle(vrk::Symbol(trail), c, 0);
  }
  vrk::Vector3 jitter;
  vrk::RandomVector(jitter, -100.0f, 100.0f);
  d.velocity = vrk::Vector3(direction.x * 200.0f + jitter.x, direction.y * 200.0f + jitter.y,
                            direction.z * 200.0f + jitter.z, 1.0f);
  d.pull += 100.0f;
  dronelets_.Add(d);
  return index;
}

vrk::Vector3 AttackDroneSwarm::Zap(uint8_t index, vrk::Creature* target) {
  if (index >= dronelets_.GetCount()) return vrk::Vector3();
  Dronelet& d = dronelets_[index];
  vrk::Creature* c = d.creature.Get<vrk::Creature>();
  if (c == nullptr) return vrk::Vector3();
  const vrk::Vector3 at = Position(*c);
  const vrk::Vector4& turn = c->GetOrientation();
  EndEffect(d.zap);
  d.zapTimer = 0.0f;
  if (const char* zap = Name(team_.zapEffect)) {
    vrk::EffectInstance* fx = vrk::StartEffectWithParams(vrk::Symbol(zap), at, {turn.x, turn.y, turn.z}, nullptr);
    if (fx != nullptr) {
      d.zap = vrk::WeakRef(fx);
      if (target != nullptr) fx->SetEndPoint(Position(*target));
    }
  }
  const vrk::Vector4 where = ToPoint(at);
  vrk::PlaySound(Name(config_.zapSound), &where);
  vrk::RandomVector(d.velocity, -200.0f, 200.0f);
  return at;
}

void AttackDroneSwarm::Kill(Dronelet& d) {
  vrk::Creature* c = d.creature.Get<vrk::Creature>();
  if (c == nullptr) return;
  if (const char* death = Name(team_.deathEffect)) vrk::StartEffectAt(vrk::Symbol(death), Position(*c), nullptr);
  EndEffect(d.trail);
  EndEffect(d.zap);
  vrk::QueueCreatureDeletion(c);
  d.creature.Reset();
}

void AttackDroneSwarm::Dismiss() {
  for (Dronelet& d : dronelets_) Kill(d);
  vrk::PlaySound(Name(config_.dismissSound), nullptr);
}

void AttackDroneSwarm::UpdateDronelet(Dronelet& d, float dt, const vrk::Vector3& target, vrk::Creature* zapTarget) {
  vrk::Creature* c = d.creature.Get<vrk::Creature>();
  if (c == nullptr) return;
  vrk::Vector3 p = Position(*c);
  // A spring toward the target point, capped in speed.
  d.velocity.x += (target.x - p.x) * d.pull * dt;
  d.velocity.y += (target.y - p.y) * d.pull * dt;
  d.velocity.z += (target.z - p.z) * d.pull * dt;
  const float speed = std::sqrt(d.velocity.x * d.velocity.x + d.velocity.y * d.velocity.y + d.velocity.z * d.velocity.z);
  if (speed > kMaxSpeed) {
    const float s = kMaxSpeed / speed;
    d.velocity = vrk::Vector3(d.velocity.x * s, d.velocity.y * s, d.velocity.z * s, d.velocity.w);
  }
  p = vrk::Vector3(p.x + d.velocity.x * dt, p.y + d.velocity.y * dt, p.z + d.velocity.z * dt);
  c->SetPosition(ToPoint(p));
  c->UpdateTransform();

  vrk::EffectInstance* zap = d.zap.Get<vrk::EffectInstance>();
  if (zap != nullptr && zapTarget != nullptr) {
    d.zapTimer += dt;
    if (d.zapTimer <= config_.zapDuration) {
      zap->SetPosition(p, 0);
      zap->SetEndPoint(Position(*zapTarget));
      return;
    }
  }
  d.zapTimer = 0.0f;
  EndEffect(d.zap);
}

void AttackDroneSwarm::Update(float dt, const vrk::Vector3& target, vrk::Creature* zapTarget) {
  for (Dronelet& d : dronelets_) UpdateDronelet(d, dt, target, zapTarget);
  if (loop_ != nullptr) loop_->SetPosition(ToPoint(target));
}

// ---- the attack drone ----

namespace {

float Distance(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A fraction in [0, 1) from the game's random sequence.
float Fraction() { return static_cast<float>(vrk::GetRandom().Next()) * 2.3283064e-10f; }

}  // namespace

AttackDrone::~AttackDrone() {
  delete swarm_;
  DropPath();
}

vrk::Creature* AttackDrone::GetTarget() const { return target_.Get<vrk::Creature>(); }

vrk::String AttackDrone::GetTypeName() const { return vrk::String("attackdrones"); }

namespace {

const AttackDroneNetwork* s_network = nullptr;

const AttackDroneNetwork& Network() {
  static const AttackDroneNetwork kNone;
  return s_network != nullptr ? *s_network : kNone;
}

// The planner's request for a flyer: body kind 2, planning flags 12.
constexpr int32_t kPathBodyKind = 2;
constexpr uint32_t kPathFlags = 12;
// Half the vision cone, as the arcsine of the sideways part.
constexpr float kVisionHalfAngle = 0.5f;

bool Listed(const std::vector<vrk::WeakRef>& list, const vrk::Creature* c) {
  return std::any_of(list.begin(), list.end(), [c](const vrk::WeakRef& r) { return r.Get<vrk::Creature>() == c; });
}

vrk::Vector3 Unit(const vrk::Vector3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? vrk::Vector3(v.x / l, v.y / l, v.z / l) : vrk::Vector3();
}

}  // namespace

void SetAttackDroneNetwork(const AttackDroneNetwork* network) { s_network = network; }
const AttackDroneNetwork* GetAttackDroneNetwork() { return s_network; }

bool AttackDrone::IsUnplannable(const vrk::Creature* c) const { return Listed(unplannable_, c); }

bool AttackDrone::IsUnreachable(const vrk::Creature* c) const { return Listed(unreachable_, c); }

void AttackDrone::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  tune_ = vrk::CheckedRecord<AttackDroneTune>(GetClassData(), GetClassDataExtent(), "attack drone");
  // Code hands its creation record; placed data its checked fields.
  const AttackDroneParameters* params = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown()) {
    const auto* made = dynamic_cast<const AttackDroneCreationRecord*>(static_cast<const vrk::BehaviorParameters*>(parameters));
    if (made != nullptr) params = &made->fields;
    // The launcher's pool entry, whatever becomes of the swarm.
    if (made != nullptr) pooled_ = made->fields.networkObject;
  } else {
    params = vrk::CheckedRecord<AttackDroneParameters>(parameters, GetParametersExtent(), "attack drone");
  }
  if (params != nullptr) {
    if (vrk::Creature* deployer = params->deployer.get()) deployer_ = deployer->GetWeakRef();
    launchPoint_ = params->launchPoint;
  }
  if (owner == nullptr || tune_ == nullptr) return;
  AttackDroneSwarmConfig config;
  if (!ReadAttackDroneSwarmParams(&tune_->swarm, GetClassDataExtent(), config)) return;
  hitPoints_ = tune_->hitPoints;
  wanderTimer_ = FLT_MAX;
  const int32_t team = Network().ownerTeam != nullptr ? Network().ownerTeam() : 0;
  delete swarm_;
  swarm_ = new AttackDroneSwarm(config, tune_->maxDrones, Position(*owner), team, owner);
  owner->ForceProcessFrameDt();
  owner->EnableMessageHook(vrk::Symbol("process_msg"));  // the swarm moves every frame
  BroadcastGroups::Push(kSwarmGroup, owner);
  Search(true);
  Settle();
  Chase();
  if (target_.Get<vrk::Creature>() == nullptr) Wander(0.0f);
  const uint32_t handle = params != nullptr ? params->networkObject : 0;
  if (handle != 0) {
    owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
    // A handle that names no swarm object is reported there; the swarm then
    // works locally.
    if (Network().activate != nullptr && Network().activate(handle, Position(*owner), team)) networkObject_ = handle;
  }
}

void AttackDrone::Shutdown() {
  EndNetworkObject(false);
  drones_.Clear();
  delete swarm_;
  swarm_ = nullptr;
  if (vrk::Creature* owner = GetOwner()) BroadcastGroups::LeaveAll(owner);
  DropPath();
}

// Once: the active networked object is told of the end, and the pool
// entry (a swarm that could not use it still holds it) goes back.
void AttackDrone::EndNetworkObject(bool announce) {
  const AttackDroneNetwork& net = Network();
  if (networkObject_ != 0) {
    if (announce && net.die != nullptr && GetOwner() != nullptr) net.die(networkObject_, Position(*GetOwner()));
    if (!announce && net.reset != nullptr) net.reset(networkObject_);
  }
  const uint32_t entry = pooled_ != 0 ? pooled_ : networkObject_;
  if (entry != 0 && net.release != nullptr) net.release(entry);
  networkObject_ = 0;
  pooled_ = 0;
}

void AttackDrone::DropPath() {
  delete path_;
  path_ = nullptr;
}

void AttackDrone::Hover() {
  GetOwner()->SetPosition(ToPoint(vrk::Vector3(position_.x, position_.y, position_.z + kHoverHeight)));
  GetOwner()->UpdateTransform();
}

void AttackDrone::Settle() {
  const vrk::Vector3 start = Position(*GetOwner());
  const vrk::Vector3 ahead = Unit(Forward());
  vrk::Vector3 end(start.x + ahead.x * kSettleReach, start.y + ahead.y * kSettleReach, start.z + ahead.z * kSettleReach);
  vrk::CollideSphereAndWorld(start, end, PresetBodyRadius(kSettleBody) + 1.0f, deployer_.Get<vrk::Creature>(), nullptr,
                             nullptr, kSettleMask, kSettleFlags);
  DropToGround(end, nullptr, nullptr);
  position_ = end;
  Hover();
}

vrk::Vector3 AttackDrone::Forward() const {
  const vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return {1.0f, 0.0f, 0.0f};
  const float yaw = owner->GetOrientation().z;
  return {std::cos(yaw), std::sin(yaw), 0.0f};
}

void AttackDrone::Release() {
  const uint8_t index = swarm_->AddDronelet(launchPoint_, Forward());
  drones_.Add(Drone{Fraction() * tune_->fireInterval, index});
}

void AttackDrone::Search(bool vision) {
  const vrk::Creature* owner = GetOwner();
  if (owner == nullptr || target_.Get<vrk::Creature>() != nullptr) return;
  const int group = Network().teamGroup != nullptr ? Network().teamGroup() : kEnemyGroup;
  vrk::Creature* members[64];
  const vrk::Vector3 at = Position(*owner);
  const int n = BroadcastGroups::CollectInRange(group, at, FLT_MAX, members, 64);
  const vrk::Vector3 forward = Unit(Forward());
  vrk::Creature* best = nullptr;
  vrk::Creature* fallback = nullptr;
  float bestDistance = FLT_MAX;
  for (int i = 0; i < n; ++i) {
    const vrk::Vector3 p = Position(*members[i]);
    const vrk::Vector3 to(p.x - at.x, p.y - at.y, p.z - at.z);
    const float d = Distance(Position(*members[i]), at);
    bool seen;
    if (vision) {
      const vrk::Vector3 u = Unit(to);
      const vrk::Vector3 side = vrk::Vector3(forward.y * u.z - forward.z * u.y, forward.z * u.x - forward.x * u.z,
                                             forward.x * u.y - forward.y * u.x);
      const float sine = std::min(1.0f, std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z));
      seen = forward.x * u.x + forward.y * u.y + forward.z * u.z >= 0.0f && std::asin(sine) < kVisionHalfAngle;
    } else {
      seen = d < tune_->searchRadius;
    }
    if (!seen) continue;
    if (d < bestDistance && !Listed(unplannable_, members[i])) {
      best = members[i];
      bestDistance = d;
    }
    if (!Listed(unreachable_, members[i])) fallback = members[i];
  }
  vrk::Creature* chosen = best != nullptr ? best : fallback;
  planned_ = best != nullptr || fallback == nullptr;
  target_ = chosen != nullptr ? chosen->GetWeakRef() : vrk::WeakRef();
}

void AttackDrone::Zap(vrk::Creature& target, float dt) {
  vrk::Creature* owner = GetOwner();
  for (Drone& drone : drones_) {
    drone.fireTimer -= dt;
    if (drone.fireTimer > 0.0f) continue;
    drone.fireTimer = (0.66f + 0.84f * Fraction()) * tune_->fireInterval;
    const vrk::Vector3 at = swarm_->Zap(drone.index, &target);
    const struct {
      int32_t type;
      float amount;
    } hits[2] = {{kElectroMagnetic, tune_->emDamage}, {kHazard, tune_->hazardDamage}};
    for (const auto& hit : hits) {
      if (!(hit.amount > 0.0f)) continue;
      DamageRequest request;
      request.target = &target;
      request.type = hit.type;
      request.amount = hit.amount;
      request.position = at;
      request.attacker = owner;
      request.networkIdentity = Network().localPersona != nullptr ? Network().localPersona() : 0;
      request.source = new GameCallback(nullptr, 7, 0);
      SendDamage(request);
      if (target_.Get<vrk::Creature>() != &target) return;  // the hit ended the target
    }
  }
}

void AttackDrone::FollowPath(float dt) {
  if (path_ == nullptr) return;
  float budget = tune_->speed * dt;
  PlanPath::Advance(position_, budget, *path_, false);
  Hover();
  if (budget > 0.0f) {
    // The path's end was reached.
    DropPath();
    wanderTimer_ = 0.0f;
  }
}

void AttackDrone::Chase() {
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (target == nullptr) return;
  DropPath();
  const vrk::Vector3 start = position_;
  const vrk::Vector3 goal = Position(*target);
  if (planned_) {
    const GamePlannerInterface flyer = GamePlannerInterface::Flyer();
    path_ = PlanPath::PlanTo(start, goal, GetCreaturePlanRegion(GetOwner()), kPathBodyKind, kPathFlags, nullptr,
                             nullptr, &flyer);
  } else if (vrk::CanSeeCreature(GetOwner(), target, nullptr, nullptr, nullptr)) {
    path_ = MakeDirectPath(GetOwner(), start, goal);
  }
  if (path_ != nullptr) {
    position_ = path_->GetCurrentPoint().position;
  } else {
    (planned_ ? unplannable_ : unreachable_).push_back(target->GetWeakRef());
    target_.Reset();
  }
  chaseTimer_ = 0.0f;
  targetMark_ = goal;
}

void AttackDrone::Wander(float dt) {
  wanderTimer_ += dt;
  vrk::Creature* deployer = deployer_.Get<vrk::Creature>();
  if (deployer == nullptr || path_ != nullptr || wanderTimer_ <= 1.0f) return;
  const float rx = (Fraction() - 0.5f) * 360.0f, ry = (Fraction() - 0.5f) * 360.0f;
  const float yaw = deployer->GetOrientation().z, c = std::cos(yaw), s = std::sin(yaw);
  const vrk::Vector3 at = Position(*deployer);
  const vrk::Vector3 goal(at.x + c * (360.0f + rx) - s * ry, at.y + s * (360.0f + rx) + c * ry, at.z);
  const GamePlannerInterface flyer = GamePlannerInterface::Flyer();
  path_ = PlanPath::PlanTo(position_, goal, GetCreaturePlanRegion(GetOwner()), kPathBodyKind, kPathFlags, nullptr,
                           nullptr, &flyer);
  if (path_ != nullptr) position_ = path_->GetCurrentPoint().position;
  wanderTimer_ = 0.0f;
}

void AttackDrone::Process(float dt) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || tune_ == nullptr || swarm_ == nullptr || destroyed_) return;
  life_ += dt;
  if (life_ > tune_->lifetime) {
    SelfDestruct();
    return;
  }
  // At most one drone a step, once the timer has passed the interval.
  spawnTimer_ += dt;
  if (spawnTimer_ > kReleaseInterval && drones_.GetCount() < tune_->maxDrones) {
    Release();
    spawnTimer_ = 0.0f;
  }
  FollowPath(dt);

  bool searched = false;
  if (vrk::Creature* target = target_.Get<vrk::Creature>()) {
    IdentifyQuery who;
    SendGameMessage(target, who);
    who.creature.Reset();
    if (who.identity == 16 || who.identity == 18 || who.identity == 19) {
      target_.Reset();
      Search(false);
      searched = true;
    }
  } else {
    retargetTimer_ += dt;
    if (retargetTimer_ > 1.0f) {
      retargetTimer_ = 0.0f;
      Search(false);
      searched = true;
    }
  }

  if (vrk::Creature* target = target_.Get<vrk::Creature>()) {
    if (Distance(Position(*target), Position(*owner)) < tune_->attackRange) Zap(*target, dt);
    chaseTimer_ += dt;
    if (vrk::Creature* still = target_.Get<vrk::Creature>()) {
      const bool moved = Distance(targetMark_, Position(*still)) > 36.0f && chaseTimer_ > 1.0f;
      if (moved || chaseTimer_ > 2.0f || searched) Chase();
    }
  } else {
    Wander(dt);
  }
  const vrk::Vector3 hover = Position(*owner);
  swarm_->Update(dt, vrk::Vector3(hover.x, hover.y, hover.z + 5.0f + 20.0f * std::sin(4.0f * life_)),
                 target_.Get<vrk::Creature>());
}

void AttackDrone::SelfDestruct() {
  if (destroyed_) return;
  destroyed_ = true;
  if (swarm_ != nullptr) swarm_->Dismiss();
  if (vrk::Creature* owner = GetOwner()) vrk::QueueCreatureDeletion(owner);
  EndNetworkObject(true);
}

bool AttackDrone::TakeDamage(const vrk::CreatureMessage& message) {
  const auto* info = message.Payload<DamageInfo>();
  if (tune_ == nullptr || !(tune_->hitPoints > 0.0f) || info == nullptr || info->type != kElectroMagnetic) return false;
  hitPoints_ -= info->amount;
  if (hitPoints_ <= 0.0f) {
    hitPoints_ = 0.0f;
    SelfDestruct();
  }
  return true;
}

bool AttackDrone::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (const float* dt = message.Payload<float>()) Process(*dt);
      return true;
    case vrk::kMsgEndOfTick:
      if (networkObject_ != 0 && Network().setPosition != nullptr && GetOwner() != nullptr)
        Network().setPosition(networkObject_, Position(*GetOwner()));
      return true;
    case kSelfDestructId:
      SelfDestruct();
      return true;
    case CreatureNoticeA::kId:
      if (const auto* notice = message.Payload<CreatureNoticeA>())
        if (notice->creature.Get<vrk::Creature>() == target_.Get<vrk::Creature>()) target_.Reset();
      return true;
    case IdentifyQuery::kId:
      if (auto* who = message.Payload<IdentifyQuery>()) {
        who->identity = 9;
        who->creature = target_;
      }
      return true;
    case DamageInfo::kId:
      return TakeDamage(message);
    case SwarmQuery::kId:
      if (auto* swarm = message.Payload<SwarmQuery>()) swarm->swarmMember = 1;
      return true;
    default:
      return false;
  }
}

vrk::Behavior* AttackDroneFactory(vrk::Creature*) { return new AttackDrone; }

}  // namespace game
