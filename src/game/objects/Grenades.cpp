#include "game/objects/Grenades.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "render/effects/EffectInstance.h"
#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/Damageable.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/ProxMine.h"
#include "game/objects/RiotWall.h"
#include "game/objects/Sticky.h"
#include "game/objects/Window.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/NetProjectiles.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"
#include "game/objects/Squib.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "vrkSound/SoundInstance.h"
#include "world/regions/Region.h"
#include "world/services/WorldLookups.h"

namespace game {

namespace {

constexpr int32_t kFragDamage = 3;
constexpr int32_t kImpactDamage = 4;
constexpr int32_t kGasDamage = 9;
constexpr float kWarnSpeedSquared = 400.0f;  // a horizontal speed of 20
constexpr float kNoticeDrop = 7.0f;
constexpr int kMaxCollected = 64;
constexpr float kPi = 3.14159265358979f;
constexpr float kSpinLiftLow = 0.2f;
constexpr float kSpinLiftHigh = 0.7f;

float NextFraction() { return static_cast<float>(vrk::GetRandom().Next() * (1.0 / 4294967296.0)); }
// Who the touch test counts: the main behaviours of player avatars,
// vehicles and assault bases.
constexpr const char* kToucherTypes[] = {"player", "playeravatar", "vehicle", "assaultbase"};

vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}
vrk::Vector4 Point4(const vrk::Vector3& v, float w) { return vrk::Vector4(v.x, v.y, v.z, w); }

bool IsToucher(const vrk::Creature* c) {
  const vrk::Behavior* main = c->GetMainBehavior();
  if (main == nullptr || main->GetFactory() == nullptr) return false;
  // Types not built yet stand in as the inert behaviour: that is no toucher.
  if (main->GetFactory() == vrk::BehaviorRegistry::FindFactory(vrk::Symbol("donothing"))) return false;
  for (const char* type : kToucherTypes) {
    if (main->GetFactory() == vrk::BehaviorRegistry::FindFactory(vrk::Symbol(type))) return true;
  }
  return false;
}

}  // namespace

const GrenadeParameters* CheckGrenadeParameters(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader) {
  const auto* p = vrk::CheckedRecord<GrenadeParameters>(record, extent, reader);
  if (p == nullptr) return nullptr;
  for (const console::Ptr32<const char>& name : {p->usePrompt, p->explosionClass, p->explosionSound, p->spawnClass,
                                                 p->disarmEffect, p->disarmSound}) {
    if (!vrk::NameFits(name, extent, reader)) return nullptr;
  }
  if (p->effectSet != 0 && p->effects.count != 0 &&
      CheckBehaviorFxDescs(p->effects.descs, p->effects.count, extent, reader) == nullptr)
    return nullptr;
  return CreatureAttachmentsFit(p->attachments, p->attachmentCount, extent, reader) ? p : nullptr;
}

const GasCloudParameters* CheckGasCloudParameters(const void* record, const vrk::RecordExtent& extent,
                                                  const char* reader) {
  const auto* p = vrk::CheckedRecord<GasCloudParameters>(record, extent, reader);
  if (p == nullptr) return nullptr;
  for (const console::Ptr32<const char>& name : {p->puffEffect, p->cloudEffect, p->loopSound}) {
    if (!vrk::NameFits(name, extent, reader)) return nullptr;
  }
  return p;
}

bool EstimateVelocity(const vrk::Vector3& current, const vrk::Vector3& last, float dt, vrk::Vector3& out) {
  if (!(dt > 0.0f)) return false;
  const vrk::Vector3 d = Sub(current, last);
  out = vrk::Vector3(d.x / dt, d.y / dt, d.z / dt);
  return true;
}

namespace {

bool IsRiotWallClass(const char* className) {
  if (className == nullptr) return false;
  const auto* factory =
      static_cast<const vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
  return factory != nullptr && factory->GetBehaviorFactory() == &RiotWallFactory;
}

bool IsMineClass(const char* className) {
  if (className == nullptr) return false;
  const auto* factory =
      static_cast<const vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
  return factory != nullptr && factory->GetBehaviorFactory() == &ProxMineFactory;
}

// The creation record of a thrown item: a riot wall carries a pooled riot
// wall, a mine a pooled mine (placed where it is born, its thrower its
// host), anything else a pooled projectile. In a network game with none
// free there is no record and nothing is thrown.
vrk::BehaviorParameters* NewThrowRecord(vrk::Creature* owner, const char* className, const vrk::Vector3& position,
                                        const vrk::Vector3& angles, uint32_t& wall, uint32_t& mine) {
  const bool pooled = LocalLaunchMode() == LaunchMode::kPooled;
  if (IsMineClass(className)) {
    mine = pooled ? TakePooledMine() : 0;
    if (pooled && mine == 0) return nullptr;
    auto* record = new MinePlacement();
    record->host = owner;
    record->attachment.kind = AttachmentRecord::kWorld;
    record->attachment.position = vrk::Vector4(position.x, position.y, position.z, 1.0f);
    record->attachment.orientation = vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
    record->networkHandle = mine;
    return record;
  }
  if (IsRiotWallClass(className)) {
    wall = pooled ? TakePooledRiotWall() : 0;
    if (pooled && wall == 0) return nullptr;
    auto* record = new RiotWallSpawnParams();
    record->networkHandle = wall;
    return record;
  }
  const uint32_t projectile = pooled ? TakePooledProjectile() : 0;
  if (pooled && projectile == 0) return nullptr;
  auto* record = new GrenadeSpawnRecord();
  if (owner != nullptr) record->thrower = owner->GetWeakRef();
  record->projectile = PooledProjectile(projectile);
  return record;
}

}  // namespace

vrk::Creature* SpawnGrenade(vrk::Creature* owner, const char* className, const vrk::Vector3& position,
                            const vrk::Vector3& velocity) {
  const float horizontal = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  const vrk::Vector3 angles(0.0f, -std::atan2(velocity.z, horizontal), std::atan2(velocity.y, velocity.x));
  uint32_t wall = 0, mine = 0;
  vrk::BehaviorParameters* record = NewThrowRecord(owner, className, position, angles, wall, mine);
  if (record == nullptr) return nullptr;
  std::string name = "birthed grenade";
  if (owner != nullptr) name = std::string("grenade from ") + (owner->GetName().GetText() ? owner->GetName().GetText() : "");
  vrk::Creature* grenade = vrk::CreateCreature(className, position, angles, vrk::Vector3::kOne, record,
                                               vrk::String(name.c_str()), nullptr, owner);
  if (grenade == nullptr) {
    // A refused birth deleted the record (and gave a projectile back); a
    // wall that never stood or a mine never placed gives its own back here.
    Kit::DOHandle unusedWall = wall, unusedMine = mine;
    const DeviceNetwork* network = GetDeviceNetwork();
    ReturnDevice(unusedWall, network != nullptr ? network->releaseRiotWall : nullptr);
    ReturnDevice(unusedMine, network != nullptr ? network->releaseMine : nullptr);
    return nullptr;
  }
  PhysicalPropertiesQuery properties;
  if (SendGameMessage(grenade, properties)) {
    // Pushed a little above its centre, so that it spins.
    const float lift = kSpinLiftLow + NextFraction() * (kSpinLiftHigh - kSpinLiftLow);
    ImpulseMessage push;
    push.impulse = vrk::Vector4(velocity.x * properties.mass, velocity.y * properties.mass,
                                velocity.z * properties.mass, 0.0f);
    push.point = vrk::Vector4(position.x, position.y, position.z + lift, 1.0f);
    SendGameMessage(grenade, push);
    AllowPush refuse;
    SendGameMessage(grenade, refuse);
  }
  if (vrk::Region* region = grenade->GetLookupRegion()) region->AddObject(grenade);
  return grenade;
}

// ---- Grenade ----

Grenade::~Grenade() {
  EndNetProjectile(pooled_.Get());
  effects_.reset();
  DestroyAdded();
  if (GetOwner() != nullptr) BroadcastGroups::LeaveAll(GetOwner());
}

void Grenade::Shutdown() {
  DestroyAdded();
  if (GetOwner() != nullptr) BroadcastGroups::LeaveAll(GetOwner());
  effects_.reset();
}

void Grenade::DestroyAdded() {
  for (console::Ptr32<vrk::Behavior>& b : added_) vrk::DestroyBehaviorChain(b);
  added_.clear();
}

vrk::Behavior* Grenade::Added(vrk::BehaviorFactory factory) const {
  for (const console::Ptr32<vrk::Behavior>& b : added_) {
    if (b.get() != nullptr && b->GetFactory() == factory) return b.get();
  }
  return nullptr;
}

// The physical body moves the grenade; the damageable lets it be shot, with
// the thrower as the one who shot it.
void Grenade::AddBodies() {
  vrk::Creature* owner = GetOwner();
  const vrk::RecordExtent extent = GetClassDataExtent();
  if (params_->physicalBody != 0) {
    vrk::Behavior* b = owner->AddBehavior(&PhysObFactory, params_->bodyParameters, nullptr, nullptr, nullptr, extent,
                                          extent);
    if (b != nullptr) added_.push_back(b);
  }
  if (params_->damageable != 0) {
    vrk::Behavior* b =
        owner->AddBehavior(&DamageableFactory, nullptr, &params_->health, nullptr, nullptr, extent, extent);
    if (b != nullptr) {
      added_.push_back(b);
      Damageable::SetInstigator(b, thrower_.Get<vrk::Creature>(), 0);
    }
  }
}

void Grenade::Stick(vrk::Creature* struck, const vrk::Matrix& frame) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || stuck_) return;
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, frame);
  owner->SetPositionOrientation(vrk::Vector4(frame.m[3][0], frame.m[3][1], frame.m[3][2], 1.0f),
                                vrk::Vector4(angles.x, angles.y, angles.z, 0.0f));
  for (console::Ptr32<vrk::Behavior>& b : added_) {
    if (b.get() != nullptr && b->GetFactory() == &PhysObFactory) {
      vrk::DestroyBehaviorChain(b);
      b = nullptr;
    }
  }
  std::erase_if(added_, [](const console::Ptr32<vrk::Behavior>& b) { return b.get() == nullptr; });
  vrk::SetObjectCollisionFlags(owner, kStuckCategory, 0, -1);
  RemoveCreatureAttachments(owner);
  // The sticky rides on the struck creature. The grenade record carries no
  // sticky record of its own (its stick word is a flag), so a grenade whose
  // host goes simply vanishes with it.
  const AttachmentRecord attachment = ComputeAttachment(struck, owner->GetPosition(), owner->GetOrientation());
  if (vrk::Behavior* sticky = AddStickyChild(owner, attachment, nullptr, vrk::RecordExtent(), struck))
    added_.push_back(sticky);
  stuck_ = true;
  StickNetProjectile(pooled_.Get(), owner, struck);
}

void Grenade::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  params_ = CheckGrenadeParameters(GetClassData(), GetClassDataExtent(), "grenade");
  const GrenadeSpawnRecord* spawn = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    spawn = dynamic_cast<const GrenadeSpawnRecord*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  if (spawn != nullptr) thrower_ = spawn->thrower;
  // The grenade's end gives its pooled projectile back, however it ends.
  if (spawn != nullptr) pooled_ = std::move(spawn->projectile);
  if (owner == nullptr) return;
  start_ = lastPosition_ = Position();
  if (params_ == nullptr) {
    disarmed_ = true;  // reported by the check: a grenade without a record never goes off
    return;
  }
  AddBodies();
  ApplyCreatureAttachments(owner, params_->attachments.get(), params_->attachmentCount);
  if (params_->effectSet != 0 && params_->effects.count > 0)
    effects_ = std::make_unique<BehaviorFxSet>(owner, params_->effects.descs.get(), params_->effects.count);
  BroadcastGroups::Join(0, owner);
  BroadcastGroups::Join(BroadcastGroups::kGameEvents, owner);
  if (params_->type == 0) BroadcastGroups::Join(15, owner);
  LaunchNetProjectile(pooled_.Get(), owner, params_->launchValue);
}

vrk::Vector3 Grenade::Position() const { return GetOwner() != nullptr ? Position3(GetOwner()) : vrk::Vector3(); }

bool Grenade::HandleMessage(const vrk::CreatureMessage& message) {
  bool handled = HandleOwn(message);
  // Impact damage stays with the grenade; everything else reaches the
  // physical body and the damageable too.
  const auto* damage = message.GetId() == DamageInfo::kId ? message.Payload<DamageInfo>() : nullptr;
  if (damage != nullptr && damage->type == kImpactDamage) return handled;
  for (const console::Ptr32<vrk::Behavior>& b : added_) {
    if (b.get() != nullptr && b->HandleMessage(message)) handled = true;
  }
  return handled;
}

bool Grenade::HandleOwn(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case kContactMessageId: {
      // The collision step's contacts: sticking and the owner's touch here,
      // the bounce in the physical body.
      std::vector<MoverContact> storage;
      MoverContacts contacts;
      if (MoverContactsOf(message, storage, contacts)) ProcessContacts(contacts);
      return false;
    }
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case Trigger::kId: {
      const auto* m = message.Payload<Trigger>();
      const int32_t value = m != nullptr ? m->value : 0;
      const bool holds = params_ != nullptr && (params_->type == 2 || params_->type == 3 || params_->type == 5);
      if (value == 0 || (value == 2 && !holds)) Explode();
      return true;
    }
    case OwnerNotice::kId: {
      const auto* m = message.Payload<OwnerNotice>();
      if (m != nullptr) owner_ = m->owner.get() != nullptr ? m->owner.get()->GetWeakRef() : vrk::WeakRef();
      if (m != nullptr && m->first.get() != nullptr) {
        const vrk::Vector4& aimed = *m->first.get();
        aimed_ = vrk::Vector3(aimed.x, aimed.y, aimed.z);
        hasAimed_ = true;
      }
      return true;
    }
    case kDirectBlastFlagId:
      directBlast_ = true;
      return true;
    case AllowPush::kId: {
      const auto* m = message.Payload<AllowPush>();
      if (m != nullptr) pushAllowed_ = m->allowed != 0;
      return true;
    }
    case ImpulseMessage::kId:
      return !pushAllowed_;  // a refused push still reaches the physical body
    case IncomingGrenadeWarning::kId: {
      auto* m = message.Payload<IncomingGrenadeWarning>();
      if (Warn() && m != nullptr) m->warned = 1;
      return true;
    }
    case BlastRadiusQuery::kId: {
      auto* m = message.Payload<BlastRadiusQuery>();
      if (m == nullptr || params_ == nullptr) return false;
      m->blastRadius = params_->dangerRadius;
      return true;
    }
    case OwnerQuery::kId: {
      auto* m = message.Payload<OwnerQuery>();
      if (m == nullptr) return false;
      m->owner = owner_.Get<vrk::Creature>();
      return true;
    }
    default:
      return false;
  }
}

void Grenade::Update(float dt) {
  if (params_ == nullptr || GetOwner() == nullptr) return;
  if (params_->fuseTime > 0.0f && !goneOff_ && !disarmed_) {
    elapsed_ += dt;
    if (elapsed_ >= params_->fuseTime && params_->onlyOverGround == 0 && params_->fuseDoesNotSetOff == 0) Explode();
  }
  // Once down, a live grenade tells the AI listeners about itself until it
  // has warned someone (they answer with the incoming-grenade warning,
  // which measures its speed against the last position: before it moves
  // on).
  if (landed_ && params_->type == 0 && !warned_ && !goneOff_ && !disarmed_) {
    GameEvent event(GetOwner(), kLandedCategory, kLandedKind);
    BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), GetOwner());
  }
  lastPosition_ = Position();
  lastDt_ = dt;
  total_ += dt;
  if (!stuck_ && !goneOff_) MoveNetProjectile(pooled_.Get(), GetOwner());
  if (params_->type == 5 && total_ > kType5Lifetime) Explode();
  if (effects_ != nullptr) effects_->Update(dt);
}

void Grenade::ProcessContacts(const MoverContacts& contacts) {
  if (params_ == nullptr || contacts.count <= 0) return;
  landed_ = true;
  if (params_->stick != 0 && !stuck_) {
    const MoverContact& first = contacts.contacts.get()[0];
    vrk::Creature* struck = first.partner.get();
    if (struck == nullptr || !IsWindow(struck)) {
      vrk::Matrix frame = contacts.pose;
      frame.m[3][0] = first.point.x;
      frame.m[3][1] = first.point.y;
      frame.m[3][2] = first.point.z;
      Stick(struck, frame);
    }
  }
  if (params_->goOffOnContact == 1) Explode();
  if (params_->touchSetsOff != 1) return;
  for (int32_t i = 0; i < contacts.count; ++i) {
    if (vrk::Creature* c = contacts.contacts.get()[i].partner.get()) TouchTest(c);
  }
}

void Grenade::TouchTest(vrk::Creature* toucher) {
  if (!IsToucher(toucher)) return;
  if (toucher == owner_.Get<vrk::Creature>() && !(elapsed_ > kOwnerTouchDelay)) return;
  Explode();
}

void Grenade::Explode() {
  if (disarmed_ || goneOff_ || params_ == nullptr) return;
  goneOff_ = true;
  vrk::Creature* self = GetOwner();
  const int32_t type = params_->type;
  const vrk::Vector3 where = Position();
  vrk::GetDebugStream().Printf("%s goes off at %.0f,%.0f,%.0f\n", self->GetName().GetText(), where.x, where.y,
                               where.z);
  ExplodeNetProjectile(pooled_.Get(), where);
  if (type == 1 || type == 4 || ((type == 0 || type == 6) && !directBlast_)) {
    // The damageable's destruction does the rest.
    DamageRequest request;
    request.target = self;
    request.type = kFragDamage;
    request.position = Position();
    request.attacker = self;
    request.amount = params_->health * 2.0f;
    SendDamage(request);
  } else if (type == 0 || type == 6) {
    if (const char* explosion = params_->explosionClass.get()) {
      SpawnAndDetonateSquib(self, explosion, Position(), vrk::Vector3(), owner_.Get<vrk::Creature>(), nullptr, self,
                            nullptr, nullptr, 1);
    }
    if (const char* sound = params_->explosionSound.get()) vrk::PlaySound(sound, &self->GetPosition());
    vrk::QueueCreatureDeletion(self);
  } else {
    if (type == 2 || type == 5) SpawnInPlace();
    vrk::QueueCreatureDeletion(self);
  }
  GoneOffNotice notice;
  const vrk::Vector3 at = Position();
  // How far from the point it was aimed at it went off (none aimed: no
  // offset).
  if (hasAimed_) notice.offset = vrk::Vector4(at.x - aimed_.x, at.y - aimed_.y, at.z - aimed_.z - kNoticeDrop, 0.0f);
  notice.owner = owner_.Get<vrk::Creature>();
  notice.item = self;
  if (vrk::Creature* owner = owner_.Get<vrk::Creature>()) SendGameMessage(owner, notice);
  for (const vrk::WeakRef& ref : warnedCreatures_) {
    if (vrk::Creature* c = ref.Get<vrk::Creature>()) SendGameMessage(c, notice);
  }
}

void Grenade::SpawnInPlace() {
  const char* name = params_->spawnClass.get();
  if (name == nullptr || (params_->type == 5 && total_ > kType5Lifetime)) return;
  vrk::Creature* self = GetOwner();
  GasCloudRecord* record = nullptr;
  if (params_->type == 2) {
    record = new GasCloudRecord();
    if (record != nullptr) record->thrower = thrower_;
  }
  const vrk::Vector3 angles(0.0f, 0.0f, self->GetOrientation().z);
  vrk::Creature* spawned =
      vrk::CreateCreature(name, Position(), angles, vrk::Vector3::kOne, record, vrk::String(), nullptr, self);
  if (spawned == nullptr) return;
  SpawnedByNotice notice;
  notice.owner = owner_.Get<vrk::Creature>();
  SendGameMessage(spawned, notice);
  if (vrk::Region* region = spawned->GetLookupRegion()) region->AddObject(spawned);
}

bool Grenade::Warn() {
  if (params_ == nullptr || params_->type != 0 || warned_) return false;
  // The reference point is the grenade's position now: the estimate is its
  // velocity over the last tick.
  const vrk::Vector3 here = Position();
  vrk::Vector3 velocity;
  if (!EstimateVelocity(here, lastPosition_, lastDt_, velocity)) return false;
  // Only a grenade that has come (nearly) to rest is warned of: one still
  // flying may land anywhere.
  if (!(velocity.x * velocity.x + velocity.y * velocity.y < kWarnSpeedSquared)) return false;
  warned_ = true;
  vrk::Vector3 direction = Sub(here, start_);
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (length > 0.0f) direction = vrk::Vector3(direction.x / length, direction.y / length, direction.z / length);
  // The list the warned creatures are handed ends with a null.
  vrk::Creature* found[kMaxCollected + 1];
  const int n = BroadcastGroups::CollectInRange(0, here, params_->warningRadius, found, kMaxCollected);
  found[n] = nullptr;
  std::vector<vrk::Creature*> replied[4];
  for (int i = 0; i < n; ++i) {
    if (found[i] == GetOwner()) continue;
    GrenadeThreatQuery query;
    query.candidates = found;
    query.reference = Point4(here, 1.0f);
    query.direction = Point4(direction, 0.0f);
    query.owner = owner_;
    SendGameMessage(found[i], query);
    if (query.reaction >= 1 && query.reaction <= 3) replied[query.reaction].push_back(found[i]);
  }
  for (int32_t reaction : {2, 3, 1}) {
    if (replied[reaction].empty()) continue;
    SendNotices(reaction, replied[reaction], direction, velocity);
    return true;
  }
  return false;
}

void Grenade::SendNotices(int32_t reaction, std::vector<vrk::Creature*>& list, const vrk::Vector3& direction,
                          const vrk::Vector3& velocity) {
  if (reaction != 1) {
    vrk::Creature* chosen = list[vrk::GetRandom().Next() % list.size()];
    list.assign(1, chosen);
  }
  for (vrk::Creature* c : list) {
    GrenadeWarningNotice notice;
    notice.grenade = GetOwner();
    notice.radiusSquared = params_->warningRadius * params_->warningRadius;
    notice.direction = Point4(direction, 0.0f);
    notice.owner = owner_.Get<vrk::Creature>();
    notice.velocity = Point4(velocity, 0.0f);
    notice.reaction = reaction;
    SendGameMessage(c, notice);
    if (reaction == 2) continue;
    bool known = false;
    for (const vrk::WeakRef& ref : warnedCreatures_) known = known || ref.Get<vrk::Creature>() == c;
    if (!known) warnedCreatures_.push_back(c->GetWeakRef());
  }
}

// ---- GasCloud ----

GasCloudRecord::~GasCloudRecord() {
  if (context != nullptr) context->Release();
}

GasCloud::~GasCloud() { ReleaseAll(); }

void GasCloud::Shutdown() { ReleaseAll(); }

void GasCloud::ReleaseAll() {
  for (vrk::WeakRef& effect : effects_) vrk::EffectHandle::Release(&effect);
  effects_.clear();
  vrk::ReleaseSoundHandle(&loop_);
  if (context_ != nullptr) context_->Release();
  context_ = nullptr;
}

void GasCloud::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  params_ = CheckGasCloudParameters(GetClassData(), GetClassDataExtent(), "gascloud");
  if (owner == nullptr) return;
  if (params_ == nullptr) {
    gone_ = true;
    vrk::QueueCreatureDeletion(owner);
    return;
  }
  if (parameters != nullptr && !GetParametersExtent().IsKnown()) {
    if (const auto* r = dynamic_cast<const GasCloudRecord*>(static_cast<const vrk::BehaviorParameters*>(parameters))) {
      thrower_ = r->thrower;
      persona_ = r->persona;
      context_ = r->context;
      if (context_ != nullptr) context_->AddRef();
    }
  }
  remaining_ = params_->lifetime;
  const vrk::Vector3 centre = Position3(owner);
  if (const char* cloud = params_->cloudEffect.get()) {
    if (vrk::EffectInstance* e = vrk::StartEffectAt(vrk::Symbol(cloud), centre, owner)) effects_.emplace_back(e);
  }
  MeasureSectors(centre);
  StartPuffs(centre);
  const vrk::Vector4 at(centre.x, centre.y, centre.z, 1.0f);
  if (const char* loop = params_->loopSound.get()) vrk::PlaySoundWithHandle(loop, &loop_, &at);
}

void GasCloud::MeasureSectors(const vrk::Vector3& centre) {
  for (int s = 0; s < kSectors; ++s) {
    const float angle = s * (2.0f * kPi / kSectors);
    const vrk::Vector3 along(std::cos(angle) * params_->radius, std::sin(angle) * params_->radius, 0.0f);
    vrk::Vector3 hit;
    extent_[s] = params_->radius;
    if (vrk::CollideLineSegmentAndWorld(centre, along, hit, GetOwner(), nullptr, nullptr, kWallMask, 2)) {
      const vrk::Vector3 d = Sub(hit, centre);
      extent_[s] = std::min(params_->radius, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
  }
}

void GasCloud::StartPuffs(const vrk::Vector3& centre) {
  const char* puff = params_->puffEffect.get();
  if (puff == nullptr || !(params_->puffSpacing > 0.0f)) return;
  for (int s = 0; s < kSectors; ++s) {
    const float angle = s * (2.0f * kPi / kSectors);
    const vrk::Vector3 along(std::cos(angle), std::sin(angle), 0.0f);
    for (float d = params_->puffSpacing; d <= extent_[s]; d += params_->puffSpacing) {
      const vrk::Vector3 at(centre.x + along.x * d, centre.y + along.y * d, centre.z);
      if (vrk::EffectInstance* e = vrk::StartEffectAt(vrk::Symbol(puff), at, GetOwner())) effects_.emplace_back(e);
    }
  }
}

bool GasCloud::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  Update(message.GetStep());
  return true;
}

bool GasCloud::IsInside(const vrk::Vector3& point) const {
  if (params_ == nullptr || GetOwner() == nullptr) return false;
  const vrk::Vector3 d = Sub(point, Position3(GetOwner()));
  if (d.z < params_->bottom || d.z > params_->top) return false;
  float angle = std::fmod(std::atan2(d.y, d.x), 2.0f * kPi);
  if (angle < 0.0f) angle += 2.0f * kPi;
  const int sector = static_cast<int>(angle / (2.0f * kPi / kSectors)) % kSectors;
  return std::sqrt(d.x * d.x + d.y * d.y) < extent_[sector];
}

// The loop sound fades out over the last fade time of the cloud.
void GasCloud::FadeLoop() {
  if (loop_ == nullptr || !(params_->fadeTime > 0.0f) || remaining_ >= params_->fadeTime) return;
  loop_->SetVolume(remaining_ / params_->fadeTime);
}

void GasCloud::Hurt(vrk::Creature* victim, float dt) {
  StunMessage stun;
  stun.seconds = (params_->stunPerSecond + 0.01f) * dt;
  SendGameMessage(victim, stun);
  DamageRequest request;
  request.target = victim;
  request.type = kGasDamage;
  request.position = Position3(victim);
  request.attacker = GetOwner();
  request.networkIdentity = persona_;
  if (context_ != nullptr) context_->AddRef();
  request.source = context_;
  request.amount = params_->damagePerSecond * dt;
  SendDamage(request);
}

void GasCloud::Update(float dt) {
  if (params_ == nullptr || gone_) return;
  remaining_ -= dt;
  if (remaining_ <= 0.0f) {
    remaining_ = 0.0f;
    gone_ = true;
    vrk::QueueCreatureDeletion(GetOwner());
    return;
  }
  FadeLoop();
  vrk::Creature* found[kMaxCollected];
  const int n = BroadcastGroups::CollectInRange(kVictimGroup, Position3(GetOwner()), params_->radius, found,
                                                kMaxCollected);
  for (int i = 0; i < n; ++i) {
    if (found[i] != GetOwner() && IsInside(Position3(found[i]))) Hurt(found[i], dt);
  }
}

vrk::Behavior* GrenadeFactory(vrk::Creature*) { return new Grenade(); }
vrk::Behavior* GasCloudFactory(vrk::Creature*) { return new GasCloud(); }

}  // namespace game
