#include "game/objects/Sticky.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"
#include "game/objects/TriggerVolumes.h"
#include "render/effects/EffectInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr const char* kReader = "sticky";

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

const vrk::Symbol& ProcessHook() {
  static const vrk::Symbol hook("process_msg");
  return hook;
}

const vrk::Symbol& EndOfTickHook() {
  static const vrk::Symbol hook("end_of_tick_process_msg");
  return hook;
}

vrk::EffectInstance* Effect(const vrk::WeakRef& handle) {
  return static_cast<vrk::EffectInstance*>(handle.Get<vrk::RefObject>());
}

}  // namespace

const StickyTune* CheckStickyTune(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<StickyTune>(record, extent, reader);
  if (t == nullptr || !vrk::NameFits(t->stickSound, extent, reader)) return nullptr;
  if (t->dropAsDebris != 0 && !(t->debrisRadius > 0.0f && std::isfinite(t->debrisRadius))) {
    vrk::ReportError("%s: debris radius %g is not a positive size\n", reader, static_cast<double>(t->debrisRadius));
    return nullptr;
  }
  return CheckMoverParameters(&t->mover, extent, reader) != nullptr ? t : nullptr;
}

vrk::Behavior* AddStickyChild(vrk::Creature* creature, const AttachmentRecord& attachment, const void* record,
                              const vrk::RecordExtent& extent, vrk::Creature* host) {
  if (creature == nullptr) return nullptr;
  StickyParams params;
  params.attachment = attachment;
  params.record = CheckStickyTune(record, extent, kReader);
  params.extent = extent;
  params.host = host;
  // The creature's main behaviour is set before it initialises, so the
  // child never takes its place.
  return creature->AddBehavior(&StickyFactory, &params, nullptr, nullptr, nullptr);
}

// ---- Sticky ----

Sticky::~Sticky() {
  delete mover_;
  vrk::DeleteCollisionModel(debris_);
}

vrk::String Sticky::GetTypeName() const { return vrk::String("sticky"); }

vrk::Creature* Sticky::LiveHost() const {
  vrk::Creature* host = host_.Get<vrk::Creature>();
  return host != nullptr && host->IsInitialised() ? host : nullptr;
}

void Sticky::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  // Only an object made by the barb or grenade code sets a sticky up.
  const StickyParams* p = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    p = dynamic_cast<const StickyParams*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  visible_ = true;
  attached_ = false;
  if (owner == nullptr || p == nullptr) return;
  follower_.Init(owner, p->attachment);
  record_ = p->record != nullptr ? CheckStickyTune(p->record, p->extent, kReader) : nullptr;
  recordExtent_ = record_ != nullptr ? p->extent : vrk::RecordExtent();
  host_ = p->host != nullptr ? p->host->GetWeakRef() : vrk::WeakRef();
  if (vrk::Creature* host = LiveHost()) {
    owner->EnableMessageHook(EndOfTickHook());
    attached_ = true;
    DeviceAttached notice;
    notice.device = owner;
    SendGameMessage(host, notice);
  }
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, category & ~kClearedCategory, mask, -1);
  MaySleepQuery sleep;
  SendGameMessage(owner, sleep);
  if (sleep.maySleep == 1) owner->DisableMessageHook(ProcessHook());
  if (record_ != nullptr && record_->stickSound.raw() != 0) vrk::PlaySound(record_->stickSound.get(), &owner->GetPosition());
}

// A sticky saved hidden comes back hidden; one saved loose keeps its state
// only as far as the world saves its place.
void Sticky::RestoreState(const void*, vrk::StateReader& reader) {
  const bool visible = reader.ReadBool(true);
  attached_ = reader.ReadBool(attached_);
  if (!visible) Show(false);
}

void Sticky::SaveState(vrk::StateWriter& writer) {
  writer.WriteBool(visible_);
  writer.WriteBool(attached_);
}

bool Sticky::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (mover_ != nullptr) mover_->Step(message.GetStep(), vrk::Vector3(), vrk::Vector3(), true, false);
      return true;
    case kStartMovingId:
      if (mover_ != nullptr) mover_->Start();
      return true;
    case vrk::kMsgEndOfTick:
      EndOfTick();
      return true;
    case ShowOrHide::kId:
      Show(message.Payload<ShowOrHide>()->shown != 0);
      return true;
    case AttachmentQuery::kId: {
      auto* query = message.Payload<AttachmentQuery>();
      if (query->attachment.get() != nullptr)
        follower_.GetAttachment(*static_cast<AttachmentRecord*>(query->attachment.get()), GetOwner());
      query->attached = 1;
      return true;
    }
    case RestNotice::kId:
      return false;
    default:
      return mover_ != nullptr && mover_->HandleMessage(message);
  }
}

void Sticky::Show(bool visible) {
  vrk::Creature* owner = GetOwner();
  visible_ = visible;
  if (visible) vrk::EnableObjectCollision(owner);
  else vrk::DisableObjectCollision(owner);
  owner->SetOutOfWorld(!visible);
}

void Sticky::EndOfTick() {
  vrk::Creature* owner = GetOwner();
  vrk::Creature* host = LiveHost();
  if (host != nullptr && host->IsCollisionRegistered()) {
    follower_.Follow();
    return;
  }
  if (!visible_ && host != nullptr) {
    AttachPositionQuery query;
    if (SendGameMessage(host, query)) {
      owner->SetPosition(query.position);
      owner->UpdateTransform();
    }
    return;
  }
  if (attached_ && mover_ == nullptr) Drop();
}

// The host is gone: fall as a loose piece, or vanish.
void Sticky::Drop() {
  vrk::Creature* owner = GetOwner();
  if (record_ == nullptr || record_->dropAsDebris == 0) {
    vrk::QueueCreatureDeletion(owner);
    return;
  }
  vrk::RemoveObjectCollision(owner);
  vrk::DeleteCollisionModel(debris_);
  debris_ = TriggerVolume::BuildSphereCollideable(record_->debrisRadius);
  const vrk::String name(owner->GetName().GetText());
  if (debris_ != nullptr) vrk::AddObjectCollisionWithFlags(owner, debris_, kDebrisCategory, kDebrisMask, &name, 0);
  mover_ = new RigidBodyMover(owner, record_->mover, nullptr, true);
  mover_->Start();
  owner->DisableMessageHook(EndOfTickHook());
  owner->EnableMessageHook(ProcessHook());
}

void Sticky::Shutdown() {
  follower_.Shutdown();
  vrk::Creature* owner = GetOwner();
  if (debris_ != nullptr && owner != nullptr) vrk::RemoveObjectCollision(owner);
  vrk::DeleteCollisionModel(debris_);
  debris_ = nullptr;
  delete mover_;
  mover_ = nullptr;
}

vrk::Behavior* StickyFactory(vrk::Creature*) { return new Sticky; }

// ---- StickyPayload ----

const StickyPayloadParams* CheckStickyPayloadParams(const void* record, const vrk::RecordExtent& extent,
                                                    const char* reader) {
  const auto* p = vrk::CheckedRecord<StickyPayloadParams>(record, extent, reader);
  return p != nullptr && vrk::NameFits(p->effect, extent, reader) ? p : nullptr;
}

StickyPayload::StickyPayload(vrk::Creature* missile, const StickyPayloadParams& params, bool includePlayer,
                             vrk::Creature* target)
    : missile_(missile), params_(params), includePlayer_(includePlayer) {
  if (target != nullptr) target_ = target->GetWeakRef();
  if (missile_ == nullptr || params_.effect.raw() == 0) return;
  if (vrk::EffectInstance* e = vrk::StartEffectWithParams(vrk::Symbol(params_.effect.get()), Xyz(missile_->GetPosition()),
                                                          Xyz(missile_->GetOrientation()), nullptr))
    effect_ = vrk::WeakRef(e);
}

StickyPayload::~StickyPayload() { vrk::EffectHandle::Reset(&effect_); }

void StickyPayload::Update(float dt) {
  if (missile_ == nullptr) return;
  timer_ -= dt;
  if (vrk::EffectInstance* e = Effect(effect_)) e->SetPosition(Xyz(missile_->GetPosition()), 0);
  if (timer_ > 0.0f) return;
  timer_ = params_.period;
  Pulse();
}

// The local player is the creature run by the "player" behaviour.
void StickyPayload::Pulse() {
  vrk::Creature* found[kMaxTargets];
  const vrk::Vector3 at = Xyz(missile_->GetPosition());
  int n = BroadcastGroups::CollectInRange(kBlastGroup, at, FLT_MAX, found, kMaxTargets);
  n += BroadcastGroups::CollectInRange(kTeamGroup, at, FLT_MAX, found + n, kMaxTargets - n);
  for (int i = 0; i < n; ++i) {
    vrk::Creature* target = found[i];
    if (target == missile_ || std::find(found, found + i, target) != found + i) continue;
    const vrk::Behavior* main = target->GetMainBehavior();
    if (!includePlayer_ && main != nullptr && main->GetTypeName().Compare("player") == 0) continue;
    Hit(target);
  }
}

void StickyPayload::Hit(vrk::Creature* target) {
  const vrk::Vector3 at = Xyz(missile_->GetPosition());
  const vrk::Vector3 centre = Xyz(target->GetPosition());
  const vrk::Vector3 to(centre.x - at.x, centre.y - at.y, centre.z - at.z);
  const float distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  vrk::Vector3 boundsCentre;
  float half = 0.0f;
  target->GetBounds(boundsCentre, half);
  const float d = distance > half ? distance - half : distance;
  if (!(params_.radius > 0.0f) || d > params_.radius) return;
  const float t = d / params_.radius;
  const vrk::WeakRef alive = target->GetWeakRef();
  DamageRequest request;
  request.target = target;
  request.type = kDamageType;
  request.position = centre;
  request.attacker = missile_;
  request.amount = params_.centreDamage + t * (params_.edgeDamage - params_.centreDamage);
  SendDamage(request);
  if (alive.Get<vrk::Creature>() == nullptr || !(distance > 0.0f)) return;
  const float push = (params_.centrePush + t * (params_.edgePush - params_.centrePush)) * kPushScale / distance;
  ImpulseMessage impulse;
  impulse.impulse = vrk::Vector4(to.x * push, to.y * push, to.z * push, 0.0f);
  impulse.point = vrk::Vector4(centre.x, centre.y, centre.z, 1.0f);
  SendGameMessage(target, impulse);
}

}  // namespace game
