#include "game/objects/Missiles.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/NetProjectiles.h"
#include "game/objects/ProjectilePayload.h"
#include "game/objects/SendDamage.h"
#include "game/objects/Window.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/Region.h"
#include "world/services/WorldLookups.h"

namespace game {

namespace {

constexpr float kLaunchStep = 0.0001f;
constexpr float kPushScale = 1000.0f;
constexpr int32_t kImpactDamageType = 4;
constexpr uint16_t kMissileTimeGroup = 3;
constexpr int kFlightGroups[2] = {3, 15};

const MissileNetwork* s_network = nullptr;

bool NetworkActive() { return s_network != nullptr && s_network->active != nullptr && s_network->active(); }

vrk::Vector3 Add(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
vrk::Vector3 Scale(const vrk::Vector3& a, float k) { return vrk::Vector3(a.x * k, a.y * k, a.z * k); }
float Dot(const vrk::Vector3& a, const vrk::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const vrk::Vector3& a) { return std::sqrt(Dot(a, a)); }
vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}
// The turn (0, -pitch, yaw) that points the x axis along the direction.
vrk::Vector3 FacingAngles(const vrk::Vector3& d) {
  const float length = Length(d);
  if (length <= 0.0f) return vrk::Vector3();
  return vrk::Vector3(0.0f, -std::asin(d.z / length), std::atan2(d.y, d.x));
}

const vrk::CreatureFactory* MissileClass(const char* className) {
  if (className == nullptr) return nullptr;
  const auto* factory =
      static_cast<const vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
  return factory != nullptr && factory->GetBehaviorFactory() == &MissileFactory ? factory : nullptr;
}

}  // namespace

const MissileParameters* CheckMissileParameters(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader) {
  const auto* p = vrk::CheckedRecord<MissileParameters>(record, extent, reader);
  if (p == nullptr) return nullptr;
  for (const console::Ptr32<const char>& name :
       {p->launchSound, p->motorLoopSound, p->motorEffect, p->trailEffect, p->explosionClass}) {
    if (!vrk::NameFits(name, extent, reader)) return nullptr;
  }
  if (!CreatureAttachmentsFit(p->attachments, p->attachmentCount, extent, reader)) return nullptr;
  return CheckMoverParameters(&p->mover, extent, reader) != nullptr ? p : nullptr;
}

void SetMissileNetwork(const MissileNetwork* network) { s_network = network; }
const MissileNetwork* GetMissileNetwork() { return s_network; }

uint32_t TakePooledProjectile() {
  return NetworkActive() && s_network->takeProjectile != nullptr ? s_network->takeProjectile() : 0;
}

uint32_t TakePooledDroneSwarm() {
  return NetworkActive() && s_network->takeDroneSwarm != nullptr ? s_network->takeDroneSwarm() : 0;
}

uint32_t TakePooledRiotWall() {
  return NetworkActive() && s_network->takeRiotWall != nullptr ? s_network->takeRiotWall() : 0;
}

uint32_t TakePooledMine() {
  return NetworkActive() && s_network->takeMine != nullptr ? s_network->takeMine() : 0;
}

// Not only while the game is active: a projectile outliving its session
// finds no hook or session to take it, and nothing happens.
void ReturnPooledProjectile(uint32_t& handle) {
  if (handle == 0) return;
  if (s_network != nullptr && s_network->releaseProjectile != nullptr) s_network->releaseProjectile(handle);
  handle = 0;
}

LaunchMode LocalLaunchMode() { return NetworkActive() ? LaunchMode::kPooled : LaunchMode::kIndependent; }

ProjectileSpawnRecord::~ProjectileSpawnRecord() {
  if (context != nullptr) context->Release();
}

vrk::Creature* SpawnProjectile(vrk::Creature* owner, const char* className, const vrk::Vector3& position,
                               const vrk::Vector3& aim, const vrk::Vector3& launchVelocity,
                               const vrk::Vector3& spin, vrk::Creature* target, GameCallback* context,
                               LaunchMode mode) {
  // What cannot be launched takes no pooled projectile.
  bool refused = owner == nullptr || owner->GetRegion() == nullptr || MissileClass(className) == nullptr;
  uint32_t projectile = 0;
  if (!refused && mode == LaunchMode::kPooled) {
    projectile = TakePooledProjectile();
    refused = projectile == 0;
  }
  auto* record = refused ? nullptr : new ProjectileSpawnRecord();
  if (record == nullptr) {
    if (context != nullptr) context->Release();
    return nullptr;
  }
  record->aim = aim;
  record->launchVelocity = launchVelocity;
  record->spin = spin;
  record->owner = owner->GetWeakRef();
  record->mode = mode;
  record->projectile = PooledProjectile(projectile);
  if (target != nullptr) record->target = target->GetWeakRef();
  record->context = context;  // the record's reference now, released with it
  const vrk::String name((std::string("birthed ") + className).c_str());
  vrk::Creature* creature = vrk::CreateCreature(className, position, FacingAngles(aim), vrk::Vector3::kOne, record,
                                                name, nullptr, owner);
  if (creature != nullptr) owner->GetRegion()->AddObject(creature);
  return creature;
}

float GetMissileBlastRadius(const char* className) {
  const vrk::CreatureFactory* factory = MissileClass(className);
  vrk::TuneData* data = factory != nullptr ? factory->GetTuneRecord() : nullptr;
  if (data == nullptr) return 0.0f;
  const MissileParameters* p = CheckMissileParameters(data->GetData(), vrk::RecordExtent(data), className);
  return p != nullptr && p->explosionClass.get() != nullptr ? GetBlastRadiusOfClass(p->explosionClass.get()) : 0.0f;
}

Missile::~Missile() {
  EndNetProjectile(pooled_.Get());
  StopMotor();
  if (GetOwner() != nullptr) BroadcastGroups::LeaveAll(GetOwner());
  delete payload_;
  delete mover_;
}

void Missile::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  params_ = CheckMissileParameters(GetClassData(), GetClassDataExtent(), "missile");
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    spawn_ = dynamic_cast<const ProjectileSpawnRecord*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  // The missile's end gives its pooled projectile back, however it ends.
  if (spawn_ != nullptr) pooled_ = std::move(spawn_->projectile);
  if (owner == nullptr || params_ == nullptr) {
    state_ = kDetonated;  // reported by the check: a missile without a record stays inert
    return;
  }
  ignitionTimer_ = params_->ignitionDelay;
  owner->SetTimeGroup(kMissileTimeGroup);
  const uint32_t before = owner->GetStateWord();
  owner->SetFlagWordBits(uint64_t{vrk::Creature::kProcessWhilePaused} << 32);
  owner->UpdateProcessLists(before, owner->GetStateWord());
  lastPosition_ = Position();

  mover_ = new RigidBodyMover(owner, params_->mover, nullptr, true);
  mover_->Start();
  // Barb and sticky payloads hear of the network game only for shots it sees.
  const bool networked = NetworkActive() && (spawn_ == nullptr || spawn_->mode != LaunchMode::kLocal);
  payload_ = BuildProjectilePayload(owner, mover_, *params_, GetClassDataExtent(), spawn_,
                                    networked ? s_network : nullptr);
  ApplyCreatureAttachments(owner, params_->attachments.get(), params_->attachmentCount);
  // A marked missile shows up in vision mode.
  if (params_->visionMarker != 0) owner->SetSecondFlagBits(vrk::Creature::kVisionMarker);
  vrk::Vector3 velocity = Scale(Forward(), params_->launchSpeed);
  if (spawn_ != nullptr) velocity = Add(velocity, spawn_->launchVelocity);
  if (params_->turnToVelocity == 1 || params_->faceLaunch == 1) {
    vrk::Matrix facing;
    vrk::Matrix::FromEuler(facing, FacingAngles(velocity));
    const vrk::Vector3 p = Position();
    facing.m[3][0] = p.x;
    facing.m[3][1] = p.y;
    facing.m[3][2] = p.z;
    mover_->SetMotionState(facing, mover_->GetVelocity(), mover_->GetWorldAngularVelocity());
  }
  // One tiny step without gravity leaves at the launch velocity and spin.
  const float m = mover_->GetMass();
  vrk::Vector3 torque;
  if (spawn_ != nullptr) vrk::Matrix::RotateVector(torque, mover_->GetInertia(), spawn_->spin);
  mover_->Step(kLaunchStep, Scale(velocity, m / kLaunchStep), Scale(torque, 1.0f / kLaunchStep), true, true);

  for (int group : kFlightGroups) BroadcastGroups::Join(group, owner);
  if (const char* explosion = params_->explosionClass.get()) blastRadius_ = GetBlastRadiusOfClass(explosion);
  if (params_->ignitionDelay <= 0.0f) Ignite();
  LaunchNetProjectile(pooled_.Get(), owner, params_->launchValue);
}

bool Missile::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case Trigger::kId:
      Detonate();
      return true;
    case kContactMessageId: {
      // The collision step's contacts; the pose is left to the creature.
      std::vector<MoverContact> storage;
      MoverContacts contacts;
      if (MoverContactsOf(message, storage, contacts)) ProcessContacts(contacts);
      return false;
    }
    case BlastRadiusQuery::kId: {
      auto* query = message.Payload<BlastRadiusQuery>();
      if (query == nullptr) return false;
      query->blastRadius = blastRadius_;
      query->outerRadius = blastRadius_ * 1.1f;
      return true;
    }
    case OwnerQuery::kId: {
      auto* query = message.Payload<OwnerQuery>();
      if (query == nullptr) return false;
      query->owner = Owner();
      return true;
    }
    default:
      return mover_ != nullptr && mover_->HandleMessage(message);
  }
}

vrk::Creature* Missile::Owner() const { return spawn_ != nullptr ? spawn_->owner.Get<vrk::Creature>() : nullptr; }

vrk::Vector3 Missile::Position() const { return GetOwner() != nullptr ? Position3(GetOwner()) : vrk::Vector3(); }

vrk::Vector3 Missile::Forward() const {
  if (mover_ != nullptr) {
    const vrk::Matrix& m = mover_->GetMatrix();
    return vrk::Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
  }
  vrk::Matrix m;
  vrk::Matrix::FromEuler(m, vrk::Vector3(GetOwner()->GetOrientation().x, GetOwner()->GetOrientation().y,
                                         GetOwner()->GetOrientation().z));
  return vrk::Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
}

void Missile::Ignite() {
  vrk::Creature* owner = GetOwner();
  if (const char* fx = params_->motorEffect.get()) motorFx_ = vrk::StartCreatureEffectHandle(vrk::Symbol(fx), owner, 0);
  if (const char* fx = params_->trailEffect.get()) trailFx_ = vrk::StartCreatureEffectHandle(vrk::Symbol(fx), owner, 0);
  if (const char* sound = params_->launchSound.get()) vrk::PlaySound(sound, &owner->GetPosition());
  if (const char* loop = params_->motorLoopSound.get()) vrk::PlaySoundWithHandle(loop, &motorSound_, &owner->GetPosition());
  StartMotorLights();
  if (payload_ != nullptr) payload_->OnIgnite();
  state_ = kBurning;
}

// The motor light rides behind the missile at the motor's offset; the
// flash marks the ignition.
void Missile::StartMotorLights() {
  const SquibServices* services = GetSquibServices();
  if (services == nullptr) return;
  vrk::Creature* owner = GetOwner();
  if (services->attachLight != nullptr && params_->lightRadius > 0.0f)
    services->attachLight(owner, params_->lightRadius, vrk::Vector3(-params_->motorOffset, 0.0f, 0.0f),
                          params_->lightColour);
  if (services->flash != nullptr && params_->flash.duration > 0.0f) {
    const vrk::Vector4& o = owner->GetOrientation();
    services->flash(Position(), vrk::Vector3(o.x, o.y, o.z), params_->flash);
  }
}

void Missile::StopMotor() {
  vrk::EffectHandle::Release(&motorFx_);
  vrk::EffectHandle::Release(&trailFx_);
  vrk::StopSoundHandle(&motorSound_);
}

bool Missile::ProximityTriggered() const {
  const float radius = params_->proximityRadius;
  if (radius <= 0.0f) return false;
  const vrk::Vector3 at = Position();
  const vrk::Creature* shooter = Owner();
  for (int group : kProximityGroups) {
    vrk::Creature* found[64];
    const int n = BroadcastGroups::CollectInRange(group, at, radius, found, 64);
    for (int i = 0; i < n; ++i) {
      if (found[i] == GetOwner() || found[i] == shooter) continue;
      const vrk::Vector3 d = Sub(Position3(found[i]), at);
      if (Dot(d, d) <= radius * radius) return true;
    }
  }
  return false;
}

void Missile::Update(float dt) {
  if (state_ == kDetonated || mover_ == nullptr) return;
  lastPosition_ = Position();
  lastDt_ = dt;
  if (travelled_ > params_->range || ProximityTriggered()) {
    Detonate();
    return;
  }
  if (state_ == kCoasting) {
    ignitionTimer_ -= dt;
    if (ignitionTimer_ <= 0.0f) Ignite();
  }
  if (payload_ != nullptr) payload_->Update(dt);
  const vrk::Vector3 v = mover_->GetVelocity();
  const float m = mover_->GetMass();
  vrk::Vector3 force;
  if (state_ == kBurning) force = Scale(Forward(), params_->thrust * m * kGravity);
  const float speed = Length(v);
  if (speed > 0.0f && params_->topSpeed > 0.0f) {
    // Drag grows with the square of the speed and equals the thrust at top speed.
    const float drag = Length(force) / (params_->topSpeed * params_->topSpeed) * speed * speed;
    force = Sub(force, Scale(v, drag / speed));
  }
  vrk::Vector3 torque;
  if (params_->turnToVelocity == 1 && speed > 0.0f) {
    const vrk::Matrix& r = mover_->GetMatrix();
    // The unit velocity in the missile's own frame: dot with each axis.
    vrk::Vector3 u(Dot(v, vrk::Vector3(r.m[0][0], r.m[0][1], r.m[0][2])),
                     Dot(v, vrk::Vector3(r.m[1][0], r.m[1][1], r.m[1][2])),
                     Dot(v, vrk::Vector3(r.m[2][0], r.m[2][1], r.m[2][2])));
    u = Scale(u, 1.0f / speed);
    const vrk::Vector3 t(0.0f, u.z, -u.y);
    vrk::Vector3 a, b;
    vrk::Matrix::RotateVector(a, mover_->GetInertia(), Scale(t, -100.0f));
    vrk::Matrix::RotateVector(b, mover_->GetInertia(), Scale(mover_->GetAngularVelocity(), -10.0f));
    torque = Add(a, b);
  }
  if (payload_ != nullptr) {
    force = Add(force, payload_->GetSteeringForce());
    torque = Add(torque, payload_->GetSteeringTorque());
  }
  const bool noGravity = state_ == kBurning && params_->gravityWhileBurning != 1;
  mover_->Step(dt, force, torque, true, noGravity);
  if (motorSound_ != nullptr) motorSound_->SetPosition(GetOwner()->GetPosition());
  travelled_ += Length(Sub(Position(), lastPosition_));
  MoveNetProjectile(pooled_.Get(), GetOwner());
}

bool Missile::HitCreature(vrk::Creature* struck, const MoverContact& contact) {
  if (struck == Owner()) return false;  // the shooter's own missile flies on through it
  const bool local = spawn_ != nullptr && spawn_->mode == LaunchMode::kLocal;
  if (IsWindow(struck)) {
    // The pane shatters and the missile goes on through it.
    if (!local) {
      DamageRequest request;
      request.target = struck;
      request.type = kImpactDamageType;
      request.position = contact.point;
      request.attacker = Owner();
      request.amount = FLT_MAX;
      SendDamage(request);
    }
    return false;
  }
  if (local) return true;
  if (params_->directDamage > 0.0f) {
    DamageRequest request;
    request.target = struck;
    request.type = params_->damageType != 0 ? params_->damageType : kImpactDamageType;
    request.position = contact.point;
    request.attacker = Owner();
    request.amount = params_->directDamage;
    if (spawn_ != nullptr && spawn_->context != nullptr) {
      spawn_->context->AddRef();
      request.source = spawn_->context;
    }
    SendDamage(request);
  }
  if (params_->directPush > 0.0f) {
    const vrk::Vector3 v = mover_->GetVelocity();
    const float speed = Length(v);
    if (speed > 0.0f) {
      const float k = params_->directPush * kPushScale / speed;
      ImpulseMessage impulse;
      impulse.impulse = vrk::Vector4(v.x * k, v.y * k, v.z * k, 0.0f);
      impulse.point = vrk::Vector4(contact.point.x, contact.point.y, contact.point.z, 1.0f);
      SendGameMessage(struck, impulse);
    }
  }
  return true;
}

void Missile::ProcessContacts(const MoverContacts& contacts) {
  if (state_ == kDetonated || params_ == nullptr) return;
  bool stop = false;
  for (int32_t i = 0; i < contacts.count && !stop; ++i) {
    const MoverContact& contact = contacts.contacts.get()[i];
    vrk::Creature* struck = contact.partner.get();
    // World geometry is always terminal; a terminal contact stops the
    // missile unless its payload bounces it off.
    if (struck != nullptr && !HitCreature(struck, contact)) continue;
    stop = PayloadStops(struck, contact);
    PlaySurfaceImpact(contact);
  }
  if (stop) Detonate();
}

bool Missile::PayloadStops(vrk::Creature* struck, const MoverContact& contact) {
  if (payload_ == nullptr) return true;
  if (payload_->OnContact(contact, *mover_)) {
    payload_->OnStick(struck, contact);
    StickNetProjectile(pooled_.Get(), GetOwner(), struck);
    return true;
  }
  payload_->OnBounce(contact, *mover_);
  return false;
}

// The impact of the struck surface's kind under the missile's impact key,
// with its sounds and effects.
void Missile::PlaySurfaceImpact(const MoverContact& contact) {
  vrk::CollisionSummary summary;
  summary.material = contact.material;
  const int surface = GameSurfaceDatabase::FindSurface(summary);
  SurfaceEffects::PlayImpactAt(SurfaceEffects::StartImpactEffects(surface, params_->impactKey), contact.point,
                               contact.normal, GetOwner(), true);
}

void Missile::Detonate() {
  if (state_ == kDetonated) return;
  vrk::Creature* owner = GetOwner();
  StopMotor();
  const bool local = spawn_ != nullptr && spawn_->mode == LaunchMode::kLocal;
  if (!local && params_ != nullptr && params_->explosionClass.get() != nullptr) {
    GameCallback* context = spawn_ != nullptr ? spawn_->context : nullptr;
    if (context != nullptr) context->AddRef();  // the squib takes this reference over
    SpawnAndDetonateSquib(owner, params_->explosionClass.get(), Position(), vrk::Vector3(), Owner(), nullptr,
                          nullptr, nullptr, &context, 0);
  }
  if (payload_ != nullptr) payload_->OnDetonate();
  ExplodeNetProjectile(pooled_.Get(), Position());
  owner->SetOutOfWorld(true);
  state_ = kDetonated;
  // A missile a spawn record made was birthed: it is killed.
  if (spawn_ != nullptr) {
    vrk::KillCreature(owner);
  } else {
    vrk::QueueCreatureDeletion(owner);
  }
}

vrk::Behavior* MissileFactory(vrk::Creature*) { return new Missile(); }

}  // namespace game
