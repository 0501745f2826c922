#include "game/objects/Squib.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cinematics/CameraShake.h"
#include "collision/ProbeAccelerator.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/CameraView.h"
#include "game/core/GameTuneRecords.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Grenades.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"
#include "world/regions/Region.h"
#include "world/services/WorldLookups.h"

namespace game {

namespace {

const SquibServices* s_services = nullptr;

constexpr float kPushScale = 1000.0f;
constexpr float kPushLift = 20.0f;
constexpr float kFacingCosine = 0.70710677f;
constexpr float kLingerTime = 1.0f;

vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Length(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

// The event kind a noise kind announces, or 0 for none.
int32_t NoiseEventKind(int32_t noise) {
  switch (noise) {
    case 0:
      return 0x19;
    case 1:
      return 0x1a;
    case 3:
      return 0x1b;
    default:
      return 0;
  }
}

// The centre distance less half the creature's bounding size, never below 0.
float BlastDistance(const vrk::Creature* victim, const vrk::Vector3& from) {
  vrk::Vector3 centre;
  float radius = 0.0f;
  victim->GetBounds(centre, radius);
  return std::max(Length(Sub(Position3(victim), from)) - radius, 0.0f);
}

// The flash-bang weapon's facing angle (degrees) when its record carries
// one.
bool FlashBangAngle(float& degrees) {
  const WeaponRecordView angle = GunAmmoList::FindWeapon(kFlashBangWeaponId).Sub(WeaponRecordOffset::kFlashRecord, 4);
  if (!angle) return false;
  degrees = angle.F(0);
  return true;
}

// Whether the first camera looks towards the point (within 45 degrees).
// When the flash-bang's record gives an angle, its cosine stands for the
// measured one, so the answer no longer depends on where the camera looks.
uint8_t Facing(const vrk::Vector3& point) {
  float cosine = 0.0f;
  float degrees = 0.0f;
  if (FlashBangAngle(degrees)) {
    cosine = std::cos(degrees * 0.017453292f);
  } else if (!ActiveCameraViewCosine(point, cosine)) {
    return 0;
  }
  return cosine > kFacingCosine ? 1 : 0;
}

// Every sense point a squib is asked for (aim, target and eye of the line
// tests) lies kSquibAimHeight above its origin.
void GiveAimPoint(vrk::Creature* creature) {
  constexpr int kAimEntries = 5;
  vrk::MotionParams* motion = creature->GetMotionParams();
  if (motion == nullptr) return;
  motion->points.Clear();
  for (int i = 0; i < kAimEntries; ++i) {
    vrk::MotionParams::SensePoint point;
    point.offset = vrk::Vector3(0.0f, 0.0f, kSquibAimHeight);
    motion->points.Add(point);
  }
}

}  // namespace

const SquibClassRecord* CheckSquibClassRecord(const void* record, const vrk::RecordExtent& extent,
                                              const char* reader) {
  const auto* r = vrk::CheckedRecord<SquibClassRecord>(record, extent, reader);
  if (r == nullptr) return nullptr;
  bool ok = vrk::NameFits(r->sound, extent, reader) && vrk::NameFits(r->cameraShake, extent, reader) &&
            vrk::NameFits(r->decal.texture, extent, reader) &&
            vrk::ListFits(r->debris, r->debrisCount, extent, reader, "debris entries") &&
            vrk::ListFits(r->timedEffects, r->timedEffectCount, extent, reader, "timed effects");
  for (int32_t i = 0; ok && i < r->debrisCount; ++i) ok = vrk::NameFits(r->debris.get()[i].className, extent, reader);
  for (int32_t i = 0; ok && i < r->timedEffectCount; ++i) ok = vrk::NameFits(r->timedEffects.get()[i].name, extent, reader);
  return ok ? r : nullptr;
}

int32_t SquibDamageType(int32_t kind) {
  static constexpr int32_t kTypes[] = {3, 7, -1, 8, 1, 2, 5};
  return kind >= 0 && kind <= 6 ? kTypes[kind] : -1;
}

float SquibFalloff(float maximum, float minimum, float radius, float distance) {
  if (!(maximum > 0.0f) || !(radius > 0.0f)) return 0.0f;
  return (maximum - minimum) * (radius - distance) / radius + minimum;
}

void SetSquibServices(const SquibServices* services) { s_services = services; }
const SquibServices* GetSquibServices() { return s_services; }

Squib::~Squib() {
  DropProbe();
  victims_.clear();
  if (blastContext_ != nullptr) blastContext_->Release();
}

void Squib::Initialise(const void* parameters) {
  record_ = CheckSquibClassRecord(GetClassData(), GetClassDataExtent(), "squib");
  vrk::Creature* owner = GetOwner();
  // Parameters from a record (a known extent) are a placed squib's own; an
  // object made by code is what a spawner handed over.
  const SquibSpawnParams* p = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    p = dynamic_cast<const SquibSpawnParams*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  if (p != nullptr) {
    instigator_ = p->instigator != nullptr ? p->instigator->GetWeakRef() : vrk::WeakRef();
    if (p->blastContext != nullptr) {
      blastContext_ = p->blastContext;
      blastContext_->AddRef();
    }
    direction_ = p->direction;
    spawnFlag_ = p->spawnFlag;
    sourceId_ = p->sourceId;
    second_ = p->second != nullptr ? p->second->GetWeakRef() : vrk::WeakRef();
  } else if (owner != nullptr) {
    instigator_ = owner->GetWeakRef();
  }
  state_ = kDormant;
  sinceDetonation_ = running_ = 0.0f;
  if (owner == nullptr) return;
  GiveAimPoint(owner);
  // A blast goes on while the world is suspended.
  const uint32_t before = owner->GetStateWord();
  owner->SetFlagWordBits(uint64_t{vrk::Creature::kProcessWhilePaused} << 32);
  owner->UpdateProcessLists(before, owner->GetStateWord());
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

void Squib::Shutdown() { DropProbe(); }

void Squib::DropProbe() {
  vrk::DestroyProbeAccelerator(probe_);
  probe_ = nullptr;
}

bool Squib::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  Update(message.GetStep());
  return true;
}

void Squib::Detonate(vrk::Creature* creature) {
  if (creature == nullptr || creature->GetMainBehavior() == nullptr) return;
  if (creature->GetMainBehavior()->GetFactory() != &SquibFactory) return;
  auto* squib = static_cast<Squib*>(creature->GetMainBehavior());
  if (squib->state_ != kDormant) return;
  squib->state_ = kDetonating;
  creature->EnableMessageHook(vrk::Symbol("process_msg"));
  creature->ForceProcessFrameDt();
  squib->CollectVictims();
}

vrk::Creature* Squib::Instigator() const { return instigator_.Get<vrk::Creature>(); }

vrk::Vector3 Squib::Position() const { return GetOwner() != nullptr ? Position3(GetOwner()) : vrk::Vector3(); }

void Squib::CollectVictims() {
  const float radius = record_ != nullptr ? record_->radius : 0.0f;
  const vrk::Vector3 at = Position();
  constexpr int kCapacity = 256;
  vrk::Creature* found[kCapacity];
  // Wide enough for any member whose bounds reach the radius; each is then
  // measured to its bounds.
  const int n = BroadcastGroups::CollectInRange(kBlastGroup, at, FLT_MAX, found, kCapacity);
  for (int i = 0; i < n; ++i) {
    if (found[i] != GetOwner() && BlastDistance(found[i], at) <= radius) victims_.push_back(found[i]->GetWeakRef());
  }
}

void Squib::StartBlast() {
  const vrk::Vector3 at = Position();
  const vrk::Vector4 at4(at.x, at.y, at.z, 1.0f);
  if (const char* sound = record_->sound.get()) vrk::PlaySound(sound, &at4);
  ItemKindQuery category;
  SendGameMessage(Instigator(), category);
  if (const int32_t kind = NoiseEventKind(record_->noiseKind)) {
    vrk::Creature* about = Instigator() != nullptr ? Instigator() : GetOwner();
    GameEvent event;
    if (about != nullptr) event.creature = about->GetWeakRef();
    event.position = at4;
    event.category = category.kind;
    event.kind = kind;
    BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), GetOwner());
  }
  if (s_services != nullptr && s_services->flash != nullptr && record_->flash.duration > 0.0f) {
    const vrk::Vector4& o = GetOwner()->GetOrientation();
    s_services->flash(at, vrk::Vector3(o.x, o.y, o.z), record_->flash);
  }
  if (s_services != nullptr && s_services->decal != nullptr && record_->decal.enable != 0)
    s_services->decal(at, direction_, record_->decal, GetClassDataExtent());
  if (record_->cameraShakeStart != 0 && record_->cameraShake.raw() != 0) {
    if (vrk::CameraShakeManager* shakes = vrk::CameraShakeManager::Get())
      shakes->Start(vrk::String(record_->cameraShake.get()), at, 0);
  }
  SpawnDebris();
  running_ = 0.0f;
  // The line tests of this blast run through a probe of the squib's own.
  DropProbe();
  probe_ = vrk::CreateProbeAccelerator(vrk::Symbol("squib"));
}

void Squib::SpawnDebris() {
  if (s_services == nullptr || s_services->spawnDebris == nullptr) return;
  for (int32_t e = 0; e < record_->debrisCount; ++e) {
    const SquibDebris& debris = record_->debris.get()[e];
    if (debris.className.raw() == 0) continue;
    for (int32_t i = 0; i < debris.count; ++i) s_services->spawnDebris(debris.className.get(), GetOwner(), i, debris.count);
  }
}

bool Squib::StartTimedEffects(float before, float after) {
  bool done = true;
  if (record_ == nullptr) return done;
  for (int32_t i = 0; i < record_->timedEffectCount; ++i) {
    const vrk::EffectRecord& e = record_->timedEffects.get()[i];
    if (e.name.raw() == 0) continue;
    if (before < e.delay && after >= e.delay)
      vrk::StartEffectInCreatureFrame(vrk::Symbol(e.name.get()), e.GetOffset(), e.GetAngles(), GetOwner());
    if (after < e.delay) done = false;
  }
  return done;
}

void Squib::Hit(vrk::Creature* victim, float distance) {
  const float radius = record_->radius;
  const vrk::Vector3 at = Position();
  const float damage = SquibFalloff(record_->maximumDamage, record_->minimumDamage, radius, distance);
  if (record_->damageKind == 2) {
    if (damage > 0.0f) {
      StunMessage stun;
      stun.seconds = damage;
      SendGameMessage(victim, stun);
      Flash flash;
      flash.blastPosition = vrk::Vector4(at.x, at.y, at.z, 1.0f);
      flash.sourceId = sourceId_;
      flash.facing = Facing(at);
      SendGameMessage(victim, flash);
    }
  } else if (damage > 0.0f && SquibDamageType(record_->damageKind) > 0) {
    DamageRequest request;
    request.target = victim;
    request.type = SquibDamageType(record_->damageKind);
    request.position = at;
    request.attacker = Instigator();
    request.networkIdentity = static_cast<uint32_t>(sourceId_);
    request.second = second_.Get<vrk::Creature>();
    if (blastContext_ != nullptr) blastContext_->AddRef();
    request.source = blastContext_;
    request.amount = damage;
    request.senderFlag = spawnFlag_;
    SendDamage(request);
  }
  const float push = SquibFalloff(record_->maximumPush, record_->minimumPush, radius, distance);
  if (push <= 0.0f) return;
  vrk::Vector3 aim;
  vrk::GetCreatureMotionVector(aim, victim);
  const vrk::Vector3 away = Sub(aim, at);
  const float length = Length(away);
  if (length <= 0.0f) return;
  float strength = push * kPushScale / length;
  PhysicalPropertiesQuery properties;
  if (SendGameMessage(victim, properties)) strength *= std::sqrt(properties.mass * 0.001f);
  ImpulseMessage impulse;
  impulse.impulse = vrk::Vector4(away.x * strength, away.y * strength, away.z * strength, 0.0f);
  impulse.point = vrk::Vector4(aim.x, aim.y, aim.z + kPushLift, 1.0f);
  SendGameMessage(victim, impulse);
}

bool Squib::ApplyBlast() {
  const bool all = record_->damageKind == 1;
  int taken = 0;
  while (!victims_.empty() && (all || taken < kVictimsPerTick)) {
    vrk::WeakRef ref = victims_.front();
    victims_.erase(victims_.begin());
    ++taken;
    vrk::Creature* victim = ref.Get<vrk::Creature>();
    if (victim == nullptr) continue;
    if (!all && !vrk::CheckLineOfSightNow(GetOwner(), victim, probe_, true)) continue;
    Hit(victim, BlastDistance(victim, Position()));
  }
  if (victims_.empty()) DropProbe();
  return victims_.empty();
}

void Squib::Update(float dt) {
  if (state_ == kDetonating) {
    if (record_ != nullptr) StartBlast();
    state_ = kRunning;
    return;
  }
  if (state_ != kRunning) return;
  const float before = running_;
  sinceDetonation_ += dt;
  running_ += dt;
  const bool effectsDone = StartTimedEffects(before, running_);
  const bool blastDone = record_ == nullptr || ApplyBlast();
  if (!effectsDone || !blastDone) return;
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr && owner->GetRegion() != nullptr) {
    owner->DisableMessageHook(vrk::Symbol("process_msg"));
    state_ = kDormant;
    sinceDetonation_ = running_ = 0.0f;
  } else if (running_ > kLingerTime) {
    if (owner != nullptr) vrk::QueueCreatureDeletion(owner);
    state_ = kFinished;
  }
}

vrk::Behavior* SquibFactory(vrk::Creature*) { return new Squib(); }

SquibSpawnParams::~SquibSpawnParams() {
  if (blastContext != nullptr) blastContext->Release();
}

namespace {

const vrk::CreatureFactory* SquibClass(const char* className) {
  if (className == nullptr) return nullptr;
  const auto* factory = static_cast<const vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
  return factory != nullptr && factory->GetBehaviorFactory() == &SquibFactory ? factory : nullptr;
}

const vrk::CreatureFactory* GasCloudClass(const char* className) {
  if (className == nullptr) return nullptr;
  const auto* factory = static_cast<const vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
  return factory != nullptr && factory->GetBehaviorFactory() == &GasCloudFactory ? factory : nullptr;
}

// A gas cloud spawned like a squib: its thrower, the source id as the
// persona its damage is credited to, and a reference to the context.
vrk::BehaviorParameters* GasCloudSpawnRecord(vrk::Creature* instigator, const int32_t* sourceRecord,
                                             GameCallback** contextHolder) {
  auto* record = new GasCloudRecord();
  if (record == nullptr) return nullptr;
  if (instigator != nullptr) record->thrower = instigator->GetWeakRef();
  record->persona = sourceRecord != nullptr ? static_cast<uint32_t>(sourceRecord[1]) : 0;
  if (contextHolder != nullptr && *contextHolder != nullptr) {
    record->context = *contextHolder;
    record->context->AddRef();
  }
  return record;
}

}  // namespace

vrk::Creature* SpawnSquib(vrk::Creature* spawner, const char* className, const vrk::Vector3& position,
                          const vrk::Vector3& orientation, vrk::Creature* instigator, const int32_t* sourceRecord,
                          vrk::Creature* second, const vrk::Vector3* direction, GameCallback** contextHolder,
                          uint8_t spawnFlag) {
  if (SquibClass(className) == nullptr) {
    if (GasCloudClass(className) == nullptr) return nullptr;
    vrk::BehaviorParameters* record = GasCloudSpawnRecord(instigator, sourceRecord, contextHolder);
    if (record == nullptr) return nullptr;
    return vrk::CreateCreature(className, position, orientation, vrk::Vector3::kOne, record, vrk::String(), nullptr,
                               spawner);
  }
  auto* params = new SquibSpawnParams();
  if (params == nullptr) return nullptr;
  params->instigator = instigator;
  params->sourceId = sourceRecord != nullptr ? sourceRecord[1] : 0;
  params->second = second;
  params->direction = direction != nullptr ? *direction : vrk::Vector3(0.0f, 0.0f, 1.0f);
  if (contextHolder != nullptr && *contextHolder != nullptr) {
    params->blastContext = *contextHolder;
    params->blastContext->AddRef();
  }
  params->spawnFlag = spawnFlag;
  // The creature takes the parameters over (and deletes them when refused).
  return vrk::CreateCreature(className, position, orientation, vrk::Vector3::kOne, params, vrk::String(), nullptr,
                             spawner);
}

vrk::Creature* SpawnAndDetonateSquib(vrk::Creature* spawner, const char* className, const vrk::Vector3& position,
                                     const vrk::Vector3& orientation, vrk::Creature* instigator,
                                     const int32_t* sourceRecord, vrk::Creature* second,
                                     const vrk::Vector3* direction, GameCallback** contextHolder, uint8_t spawnFlag) {
  vrk::Creature* creature = SpawnSquib(spawner, className, position, orientation, instigator, sourceRecord, second,
                                       direction, contextHolder, spawnFlag);
  if (contextHolder != nullptr && *contextHolder != nullptr) {
    (*contextHolder)->Release();
    *contextHolder = nullptr;
  }
  if (creature == nullptr) return nullptr;
  Squib::Detonate(creature);
  if (vrk::Region* region = creature->GetLookupRegion()) region->AddObject(creature);
  return creature;
}

float GetBlastRadiusOfClass(const char* className) {
  if (const vrk::CreatureFactory* gas = GasCloudClass(className)) {
    vrk::TuneData* data = gas->GetTuneRecord();
    const GasCloudParameters* p =
        data != nullptr ? CheckGasCloudParameters(data->GetData(), vrk::RecordExtent(data), className) : nullptr;
    return p != nullptr ? p->radius : 0.0f;
  }
  const vrk::CreatureFactory* factory = SquibClass(className);
  vrk::TuneData* data = factory != nullptr ? factory->GetTuneRecord() : nullptr;
  if (data == nullptr) return 0.0f;
  const SquibClassRecord* record = CheckSquibClassRecord(data->GetData(), vrk::RecordExtent(data), className);
  return record != nullptr ? record->radius : 0.0f;
}

}  // namespace game
