#include "game/objects/Damageable.h"

#include <cmath>
#include <cstring>

#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/ManagedEffects.h"
#include "game/objects/RandomSpawn.h"
#include "game/objects/Squib.h"
#include "world/creatures/Creature.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/StateStream.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

constexpr const char* kReader = "damageable";
constexpr float kMovingSpeed = 0.01f;
constexpr float kTwoPi = 6.2831853f;

const char* Name(const console::Ptr32<const char>& name) { return name.raw() != 0 ? name.get() : nullptr; }

vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

// The creature's up axis in the world; +z without a world matrix.
vrk::Vector3 UpAxis(const vrk::Creature* c) {
  vrk::Vector3 up(0.0f, 0.0f, 1.0f);
  if (const vrk::Matrix* m = c->GetWorldMatrix()) vrk::Matrix::RotateVector(up, *m, vrk::Vector3(0.0f, 0.0f, 1.0f));
  return up;
}

int32_t ModelCount(vrk::ModelSetInst* models) {
  const vrk::ModelSet* set = models != nullptr ? models->GetModelSet() : nullptr;
  return set != nullptr ? set->GetModelCount() : 0;
}

}  // namespace

const DamageableTune* CheckDamageableTune(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<DamageableTune>(record, extent, reader);
  if (t == nullptr) return nullptr;
  bool ok = vrk::NameFits(t->deathEffect, extent, reader) && vrk::NameFits(t->deathSound, extent, reader) &&
            vrk::ListFits(t->states, t->stateCount, extent, reader, "damage states") &&
            vrk::ListFits(t->debris, t->debrisCount, extent, reader, "debris entries");
  for (int32_t i = 0; ok && i < t->stateCount; ++i) {
    const DamageStateEntry& e = t->states.get()[i];
    ok = vrk::NameFits(e.effect, extent, reader) && vrk::NameFits(e.sound, extent, reader);
  }
  for (int32_t i = 0; ok && i < t->debrisCount; ++i) ok = vrk::NameFits(t->debris.get()[i].className, extent, reader);
  return ok ? t : nullptr;
}

Damageable::~Damageable() { ClearStateVisuals(); }

vrk::String Damageable::GetTypeName() const { return vrk::String("damageable"); }

bool Damageable::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case kContactMessageId:
      Contact();
      return false;
    case vrk::kMsgProcess:
      Process(message.GetStep());
      return true;
    case IdentifyQuery::kId:
      message.Payload<IdentifyQuery>()->identity = 0;
      return true;
    case Trigger::kId:
      if (tune_ != nullptr && tune_->mayBeWeak != 0 && message.Payload<Trigger>()->value == 1) weak_ = true;
      return true;
    case AllegianceQuery::kId:
      if (tune_ == nullptr || tune_->groupOne == 0) return false;
      message.Payload<AllegianceQuery>()->allegiance = 0;
      return true;
    case BlastRadiusQuery::kId:
      if (tune_ != nullptr && tune_->deathEffect.raw() != 0)
        message.Payload<BlastRadiusQuery>()->blastRadius = GetBlastRadiusOfClass(Name(tune_->deathEffect));
      return true;
    case DamageInfo::kId:
      Damage(message);
      return true;
    case ImpactClassQuery::kId:
      if (message.Payload<ImpactClassQuery>()->impactClass == kImpactNoAnswer)
        message.Payload<ImpactClassQuery>()->impactClass = kImpactBreakable;
      return true;
    case MaySleepQuery::kId:
      if (deathPending_ || removalTimer_ > 0.0f || Drains()) message.Payload<MaySleepQuery>()->maySleep = 0;
      return false;
    default:
      return false;
  }
}

void Damageable::Contact() {
  if (tune_ == nullptr) return;
  ++contacts_;
  if (tune_->fragile == 1 || weak_ || contacts_ == tune_->contactCount) ApplyDamage(kFatal, nullptr);
}

void Damageable::Damage(const vrk::CreatureMessage& message) {
  if (tune_ == nullptr) return;
  const DamageInfo* info = message.Payload<DamageInfo>();
  float amount = 0.0f;
  if (info->type != kDamageElectroMagnetic)
    amount = ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), tune_->armourClass, info->type) * info->amount;
  ApplyDamage(amount, HandleCreature(info->attacker));
}

void Damageable::ApplyDamage(float amount, vrk::Creature* attacker) {
  if (destroyed_ || tune_ == nullptr) return;
  const float before = health_;
  health_ -= amount;
  if (tune_->fragile == 1 && amount > 0.0f) health_ = 0.0f;
  if (before > 0.0f && health_ <= 0.0f) {
    Destruction(attacker);
  } else {
    for (int32_t i = 0; i < tune_->stateCount; ++i) {
      const DamageStateEntry& e = tune_->states.get()[i];
      const float threshold = e.fraction * tune_->maximumHealth;
      const bool crossed = before > threshold && threshold >= health_;
      if (crossed || (e.fraction == 1.0f && current_ < 0)) BeginState(i);
    }
  }
  if (health_ < 0.0f) health_ = 0.0f;
}

// Health reached 0: tell the listeners now, run the rest on the next frame.
void Damageable::Destruction(vrk::Creature* attacker) {
  ClearStateVisuals();
  current_ = -1;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (tune_->announcement == 0 || tune_->announcement == 1) {
    GameEvent announce(owner, GameEvent::kCategoryDestroyed,
                       tune_->announcement == 0 ? kAnnounceKind0 : kAnnounceKind1);
    announce.cause = CountedHandle(attacker);
    BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &announce), owner);
  }
  GameEvent own(owner, GameEvent::kCategoryDestroyed, GameEvent::kKindDestroyed);
  own.cause = CountedHandle(attacker);
  SendGameMessage(owner, own);
  SpawnDrop();
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
  if ((owner->GetStateWord() & vrk::Creature::kForceProcess) == 0) {
    owner->ForceProcess();
    forcedProcessing_ = true;
  }
  deathPending_ = true;
}

// The collectible the placement names falls where the object stood; a
// class whose behaviour is no collectible drops nothing.
void Damageable::SpawnDrop() {
  vrk::Creature* owner = GetOwner();
  if (dropClass_.IsEmpty() || owner == nullptr) return;
  const vrk::Symbol type = vrk::BehaviorRegistry::FindAlias(vrk::BehaviorRegistry::Get(), dropClass_);
  const char* typeName = type.GetText();
  if (typeName == nullptr || std::strstr(typeName, "collectible") == nullptr) return;
  vrk::CreatureFactoryType* factories = vrk::CreatureFactoryType::Get();
  vrk::BirthParams birth;
  birth.factory = factories != nullptr ? factories->FindFactory(dropClass_) : nullptr;
  birth.position = Position3(owner);
  birth.orientation = vrk::Vector3(0.0f, 0.0f, vrk::RandomFloat(0.0f, kTwoPi));
  birth.region = owner->GetRegion();
  vrk::BirthCreature(birth);
}

void Damageable::BeginState(int32_t index) {
  const DamageStateEntry& e = tune_->states.get()[index];
  ClearStateVisuals();
  current_ = index;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  // The effect follows the state's node (the creature's own frame when the
  // node is negative) through its attachment.
  if (e.managedEffectId == 0 && e.effect.raw() != 0)
    stateEffect_ = vrk::StartCreatureEffectHandle(vrk::Symbol(Name(e.effect)), owner, e.node);
  if (e.managedEffectId != 0) {
    stateAttachment_ = ManagedEffectList::Create(owner, e.managedEffectId, e.managedParameter, e.node);
    ManagedEffectList::Get().Add(stateAttachment_);
  }
  if (e.sound.raw() != 0) vrk::PlaySoundWithHandle(Name(e.sound), &stateSound_, &owner->GetPosition());
  vrk::ModelSetInst* models = vrk::GetModelSetInst(owner);
  if (models != nullptr && e.modelVariant > models->GetModelIndex() && e.modelVariant < ModelCount(models))
    models->SelectModel(e.modelVariant);
}

void Damageable::ClearStateVisuals() {
  vrk::EffectHandle::Release(&stateEffect_);
  ManagedEffectList::Get().Remove(stateAttachment_);
  ManagedEffectList::Delete(stateAttachment_);
  stateAttachment_ = nullptr;
  vrk::StopSoundHandle(&stateSound_);
}

bool Damageable::Drains() const {
  return tune_ != nullptr && current_ >= 0 && tune_->states.get()[current_].drainPercent > 0.0f;
}

void Damageable::Process(float dt) {
  if (tune_ == nullptr) return;
  if (deathPending_) RunDeath();
  if (Drains()) ApplyDamage(dt * tune_->states.get()[current_].drainPercent * 0.01f * tune_->maximumHealth, nullptr);
  if (!destroyed_) return;
  removalTimer_ -= dt;
  vrk::Creature* owner = GetOwner();
  if (removalTimer_ <= 0.0f && owner != nullptr && !(owner->GetRegion() != nullptr && tune_->keepWreck != 0))
    vrk::QueueCreatureDeletion(owner);
}

// Blasts against the direction of motion, or along the up axis at rest.
vrk::Vector3 Damageable::DeathDirection() {
  vrk::Creature* owner = GetOwner();
  vrk::MotionQueryPayload query{};
  const vrk::Vector3 up = UpAxis(owner);
  query.angularVelocity = vrk::Vector4(up.x, up.y, up.z, 0.0f);
  if (owner->SendMessage(vrk::CreatureMessage(vrk::kMsgMotionQuery, 0, &query))) {
    const vrk::Vector4& v = query.linearVelocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (speed > kMovingSpeed) return vrk::Vector3(-v.x / speed, -v.y / speed, -v.z / speed);
  }
  const vrk::Vector4& d = query.angularVelocity;
  return vrk::Vector3(d.x, d.y, d.z);
}

void Damageable::RunDeath() {
  deathPending_ = false;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (forcedProcessing_) {
    owner->ClearForceProcess();
    forcedProcessing_ = false;
  }
  const vrk::Vector3 direction = DeathDirection();
  const vrk::Vector3 at = Position3(owner);
  if (tune_->deathEffect.raw() != 0) {
    const int32_t source[2] = {0, instigatorValue_};
    SpawnAndDetonateSquib(owner, Name(tune_->deathEffect), at, vrk::Vector3(), HandleCreature(instigator_), source,
                          nullptr, &direction, nullptr, 0);
  }
  if (tune_->deathSound.raw() != 0) vrk::PlaySound(Name(tune_->deathSound), &owner->GetPosition());
  destroyed_ = true;
  SendDestroyedNotice();
  for (int32_t d = 0; d < tune_->debrisCount; ++d) {
    const DamageableDebris& debris = tune_->debris.get()[d];
    for (int32_t i = 0; i < debris.count; ++i) SpawnCreaturesRandomly(Name(debris.className), owner, i, debris.count, 1);
  }
  removalTimer_ = tune_->removalTime;
  if (tune_->keepWreck == 0) {
    vrk::OutOfWorldPayload out;
    out.outOfWorld = 1;
    owner->SendMessage(vrk::CreatureMessage(vrk::kMsgOutOfWorld, 0, &out));
    vrk::RemoveObjectCollision(owner);
  }
}

void Damageable::SendDestroyedNotice() {
  vrk::Creature* owner = GetOwner();
  DestroyedNotification notice;
  notice.creature = owner;
  notice.name = owner->GetName();
  BroadcastGroups::Send(vrk::CreatureMessage(DestroyedNotification::kId, DestroyedNotification::kMode, &notice),
                        owner, BroadcastGroups::kDestroyed);
  noticeSent_ = true;
}

void Damageable::SetInstigator(vrk::Behavior* behavior, vrk::Creature* instigator, int32_t value) {
  if (behavior == nullptr || behavior->GetFactory() != &DamageableFactory) return;
  auto* self = static_cast<Damageable*>(behavior);
  self->instigator_ = CountedHandle(instigator);
  self->instigatorValue_ = value;
}

void Damageable::RestoreState(const void* parameters, vrk::StateReader& reader) {
  tune_ = CheckDamageableTune(GetClassData(), GetClassDataExtent(), kReader);
  dropClass_ = vrk::Symbol();
  using NameWord = console::Ptr32<const char>;
  if (const auto* drop = parameters != nullptr ? vrk::CheckedRecord<NameWord>(parameters, GetParametersExtent(), kReader)
                                               : nullptr;
      drop != nullptr && drop->raw() != 0 && vrk::NameFits(*drop, GetParametersExtent(), kReader)) {
    dropClass_ = vrk::Symbol(drop->get());
  }
  ClearStateVisuals();
  current_ = -1;
  destroyed_ = deathPending_ = weak_ = noticeSent_ = false;
  removalTimer_ = 0.0f;
  contacts_ = 0;
  instigator_ = vrk::WeakRef();
  instigatorValue_ = 0;
  vrk::Creature* owner = GetOwner();
  if (tune_ == nullptr || owner == nullptr) return;
  const float saved = reader.ReadFloat(tune_->maximumHealth);
  noticeSent_ = reader.ReadBool(false);
  if (saved <= 0.0f) {
    // A saved wreck comes back as it was left: no effects, no events.
    destroyed_ = true;
    health_ = 0.0f;
    if (!noticeSent_) SendDestroyedNotice();
    if (owner->GetRegion() == nullptr) vrk::QueueCreatureDeletion(owner);
    else if (tune_->keepWreck != 0) ShowWreckModel();
    else vrk::KillCreature(owner);
  } else {
    health_ = tune_->maximumHealth;
    ApplyDamage(tune_->maximumHealth - saved, nullptr);
  }
  if (tune_->groupOne != 0) BroadcastGroups::Join(1, owner);
  BroadcastGroups::Join(3, owner);
}

// The highest model variant any state names, within the model set.
void Damageable::ShowWreckModel() {
  vrk::ModelSetInst* models = vrk::GetModelSetInst(GetOwner());
  int32_t best = -1;
  for (int32_t i = 0; i < tune_->stateCount; ++i) {
    const int32_t v = tune_->states.get()[i].modelVariant;
    if (v > best && v < ModelCount(models)) best = v;
  }
  if (models != nullptr && best >= 0) models->SelectModel(best);
}

void Damageable::SaveState(vrk::StateWriter& writer) {
  writer.WriteFloat(destroyed_ ? 0.0f : health_);
  writer.WriteBool(noticeSent_);
}

void Damageable::Shutdown() {
  BroadcastGroups::LeaveAll(GetOwner());
  ClearStateVisuals();
}

vrk::Behavior* DamageableFactory(vrk::Creature*) { return new Damageable; }

}  // namespace game
