#include "game/objects/IcePickBarb.h"

#include "anim/AnimController.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/Sticky.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"

namespace game {

namespace {

constexpr const char* kReader = "icepickbarb";
constexpr uint32_t kClearBits = 0x8;
constexpr uint32_t kSetBits = 0x100000;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

// The player hears of the barb (and of its end, with both words null); true
// when it takes the barb.
bool TellPlayer(vrk::Creature* barb, vrk::Creature* host) {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player == nullptr) return false;
  IcePickHandshake handshake;
  handshake.barb = barb;
  handshake.host = host;
  return SendGameMessage(player, handshake) && handshake.accepted != 0;
}

}  // namespace

const IcePickBarbParams* CheckIcePickBarbParams(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader) {
  const auto* p = vrk::CheckedRecord<IcePickBarbParams>(record, extent, reader);
  if (p == nullptr) return nullptr;
  for (const console::Ptr32<const char>& name : {p->idleEffect, p->debrisClass, p->promptText}) {
    if (!vrk::NameFits(name, extent, reader)) return nullptr;
  }
  return p;
}

vrk::String IcePickBarb::GetTypeName() const { return vrk::String("icepickbarb"); }

void IcePickBarb::Initialise(const void* parameters) {
  params_ = CheckIcePickBarbParams(GetClassData(), GetClassDataExtent(), kReader);
  vrk::Creature* owner = GetOwner();
  if (params_ == nullptr || owner == nullptr) return;
  const auto* record = Made<BarbCreationRecord>(parameters, GetParametersExtent());
  vrk::Creature* host = record != nullptr ? record->host : nullptr;
  host_ = CountedHandle(host);
  state_ = kInert;
  idle_ = nullptr;
  stuckDirection_ = record != nullptr ? record->stuckDirection : vrk::Vector4();
  const AttachmentRecord attachment = record != nullptr && record->attachment.kind != AttachmentRecord::kNone
                                          ? record->attachment
                                          : ComputeAttachment(host, owner->GetPosition(), owner->GetOrientation());
  sticky_ = AddStickyChild(owner, attachment, params_->sticky, GetClassDataExtent(), host);
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, (category & ~kClearBits) | kSetBits, mask, -1);
  prompt_.Reset();
  prompt_.LoadText(params_->promptText.get());
  if (TellPlayer(owner, host)) {
    owner->ClearSecondFlagBits(kAnimBounds);
    PlayAnimation("deploy");
    state_ = kDeploying;
  }
}

bool IcePickBarb::PlayAnimation(const char* name) {
  vrk::AnimController* anim = GetOwner()->GetAnimationInstance();
  return anim != nullptr && anim->PlayAnimation(vrk::Symbol(name), GetOwner(), 0) >= 0;
}

void IcePickBarb::Shutdown() {
  vrk::DestroyBehaviorChain(sticky_);
  vrk::EffectHandle::Stop(&idle_);
  if (params_ != nullptr) TellPlayer(nullptr, nullptr);
}

// The child sticky hears every message too (it follows the host at the
// end of the tick).
bool IcePickBarb::HandleMessage(const vrk::CreatureMessage& message) {
  const bool child = sticky_.get() != nullptr && vrk::DispatchMessageToBehaviors(sticky_.get(), message);
  return HandleOwn(message) || child;
}

bool IcePickBarb::HandleOwn(const vrk::CreatureMessage& message) {
  if (params_ == nullptr) return false;
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case kPopOutId:
      if (state_ != kInert) PopOut();
      return true;
    case MaySleepQuery::kId:
      message.Payload<MaySleepQuery>()->maySleep = 0;
      return true;
    default:
      return AnswerUse(message);
  }
}

// Only an inert barb is usable.
bool IcePickBarb::AnswerUse(const vrk::CreatureMessage& message) {
  if (state_ != kInert) return false;
  if (message.GetId() == UseInformationQuery::kId) return AnswerUseInformation(prompt_, message);
  if (message.GetId() != UseKindQuery::kId) return false;
  message.Payload<UseKindQuery>()->useKind = kUseKind;
  return true;
}

void IcePickBarb::Update(float dt) {
  if (state_ == kInert) return;
  vrk::Creature* owner = GetOwner();
  float step = dt;
  owner->AdvanceAnimation(&step);
  vrk::AnimController* anim = owner->GetAnimationInstance();
  if (state_ != kDeploying || (anim != nullptr && !anim->IsLayerFinished(0))) return;
  owner->ClearSecondFlagBits(kAnimBounds);
  PlayAnimation("idle");
  if (params_->idleEffect.raw() != 0) {
    idle_ = vrk::StartEffectWithParams(vrk::Symbol(params_->idleEffect.get()), Xyz(owner->GetPosition()),
                                       Xyz(owner->GetOrientation()), nullptr);
  }
  state_ = kIdle;
}

// The debris flies off the surface the barb stuck in, spinning.
void IcePickBarb::PopOut() {
  vrk::Creature* owner = GetOwner();
  const char* debrisClass = params_->debrisClass.get();
  vrk::Creature* debris =
      debrisClass != nullptr ? vrk::CreateCreature(debrisClass, Xyz(owner->GetPosition()), Xyz(owner->GetOrientation()),
                                                   vrk::Vector3::kOne, nullptr, vrk::String(), nullptr, owner)
                             : nullptr;
  if (debris != nullptr) {
    const vrk::Vector3 local(-4000.0f, vrk::RandomFloat(-1000.0f, 1000.0f), vrk::RandomFloat(1000.0f, 2000.0f));
    vrk::Matrix turn;
    vrk::Matrix::FromDirection(turn, Xyz(stuckDirection_));
    vrk::Vector3 linear;
    vrk::Matrix::RotateVector(linear, turn, local);
    vrk::Vector3 angular;
    vrk::RandomVector(angular, -12.0f, 12.0f);
    ImpulseMessage impulse;
    impulse.impulse = vrk::Vector4(linear.x, linear.y, linear.z, 0.0f);
    impulse.point = vrk::Vector4(angular.x, angular.y, angular.z, 0.0f);
    debris->SendMessage(vrk::CreatureMessage(ImpulseMessage::kId, ImpulseMessage::kMode, &impulse));
    if (vrk::Region* region = debris->GetLookupRegion()) region->AddObject(debris);
  }
  vrk::QueueCreatureDeletion(owner);
}

vrk::Behavior* IcePickBarbFactory(vrk::Creature*) { return new IcePickBarb; }

}  // namespace game
