#include "game/objects/Rubble.h"

#include <algorithm>
#include <cfloat>

#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "game/objects/ContactReport.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/PhysicalObjects.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

constexpr const char* kReader = "rubble";
constexpr uint32_t kRubbleCollisionBit = 0x10000000;

int32_t s_live = 0;
int32_t s_peak = 0;
bool s_disabled = false;

}  // namespace

const RubbleTune* CheckRubbleTune(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<RubbleTune>(record, extent, reader);
  if (t == nullptr) return nullptr;
  if (t->impactSoundCount < 0) {
    vrk::ReportError("%s: impact sound count %d is negative\n", reader, t->impactSoundCount);
    return nullptr;
  }
  if (t->impactSoundCount > 0 && vrk::CheckedRecords(t->impactSounds, t->impactSoundCount, extent, reader,
                                                     "impact sounds") == nullptr)
    return nullptr;
  for (int32_t i = 0; i < t->impactSoundCount; ++i) {
    const auto& name = t->impactSounds.get()[i].sound;
    if (name.raw() != 0 && vrk::CheckedText(name, extent, reader) == nullptr) return nullptr;
  }
  if (t->effect.raw() != 0 && vrk::CheckedText(t->effect, extent, reader) == nullptr) return nullptr;
  return t;
}

int32_t Rubble::GetLiveCount() { return s_live; }
int32_t Rubble::GetPeakCount() { return s_peak; }
void Rubble::SetDisabled(bool disabled) { s_disabled = disabled; }

Rubble::~Rubble() { delete mover_; }

void Rubble::RestoreState(const void*, vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || counted_) return;
  counted_ = true;
  ++s_live;
  s_peak = std::max(s_peak, s_live);
  tune_ = CheckRubbleTune(GetClassData(), GetClassDataExtent(), kReader);
  if (s_disabled || s_live >= kMaxPieces || tune_ == nullptr) {
    SetInactive();
    vrk::QueueCreatureDeletion(owner);
    return;
  }
  parameters_.weight = 100.0f;
  parameters_.friction = tune_->friction;
  parameters_.restitution = tune_->restitution;
  parameters_.spinJitter = tune_->spinJitter;
  parameters_.maximumSpin = 30.0f;
  parameters_.impactSounds = tune_->impactSounds;
  parameters_.impactSoundCount = tune_->impactSoundCount;
  parameters_.eventThreshold = 10000.0f;
  parameters_.simpleRotation = 1;
  parameters_.inertiaScale = 1.0f;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, category | kRubbleCollisionBit, mask | kRubbleCollisionBit, -1);
  mover_ = new RigidBodyMover(owner, parameters_, &reader, true);
  if (tune_->effect.raw() != 0)
    effect_ = vrk::StartCreatureEffectHandle(vrk::Symbol(tune_->effect.get()), owner, -1);
  sinceContact_ = FLT_MAX;
  owner->ForceProcess();
  mover_->Start();
}

bool Rubble::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case kContactMessageId:
      // The mover takes the contacts from the collision step; the piece
      // only notes that it touched something.
      sinceContact_ = 0.0f;
      touched_ = true;
      return mover_ != nullptr && mover_->HandleMessage(message);
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case ImpactClassQuery::kId:
      message.Payload<ImpactClassQuery>()->impactClass = kImpactObject;
      return true;
    case RestNotice::kId:
      return true;
    case MotionSet::kId: {
      const MotionSet* motion = message.Payload<MotionSet>();
      if (motion->set == 0 || mover_ == nullptr) return true;
      mover_->SetVelocity(vrk::Vector3(motion->velocity.x, motion->velocity.y, motion->velocity.z));
      mover_->SetAngularVelocity(
          vrk::Vector3(motion->angularVelocity.x, motion->angularVelocity.y, motion->angularVelocity.z));
      mover_->Start();
      return true;
    }
    default:
      return mover_ != nullptr && mover_->HandleMessage(message);
  }
}

void Rubble::Update(float dt) {
  age_ += dt;
  if (touched_) settled_ += dt;
  if (sinceContact_ < FLT_MAX) sinceContact_ += dt;
  if (state_ == kTumbling && mover_ != nullptr) {
    vrk::Vector3 torque;
    // A strong brake on spin right after each impact.
    if (sinceContact_ < kBrakeTime) {
      const vrk::Vector3 w = mover_->GetAngularVelocity();
      const float k = -(45000.0f * sinceContact_ + 10000.0f);
      torque = vrk::Vector3(w.x * k, w.y * k, w.z * k);
    }
    mover_->Step(dt, vrk::Vector3(), torque, true, false);
    if (age_ > kMaxAge || settled_ > kSettleTime) Leave();
  } else if (state_ == kLeaving) {
    leaving_ += dt;
    if (leaving_ > kLeaveTime) vrk::QueueCreatureDeletion(GetOwner());
  }
}

// The piece fades out over a second, then goes.
void Rubble::Leave() {
  vrk::Creature* owner = GetOwner();
  vrk::PathTrackPayload fade;
  fade.durations.Add(1.0f);
  fade.values.Add(vrk::Vector4(1.0f, 1.0f, 1.0f, 0.0f));
  owner->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, vrk::CreatureMessage::kModeTargeted, &fade));
  vrk::RemoveObjectCollision(owner);
  delete mover_;
  mover_ = nullptr;
  state_ = kLeaving;
}

void Rubble::Shutdown() {
  if (counted_) --s_live;
  counted_ = false;
  delete mover_;
  mover_ = nullptr;
  vrk::EffectHandle::Reset(&effect_);
}

vrk::Behavior* RubbleFactory(vrk::Creature*) { return new Rubble; }

}  // namespace game
