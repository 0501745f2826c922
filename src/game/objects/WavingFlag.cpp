#include "game/objects/WavingFlag.h"

#include <cmath>

#include "anim/AnimDriver.h"
#include "anim/NodeAnimController.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "render/effects/EffectManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

constexpr const char* kFlagReader = "cwflag";
constexpr const char* kAnimatorReader = "flag animator";

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

// Drawn in the previous frame or this one.
bool DrawnLately(const vrk::Creature* c) { return c->GetLastDrawnFrame() + 1 >= vrk::GetCreatureFrame(); }

}  // namespace

int32_t RandomInRange(int32_t first, int32_t last) {
  const int64_t span = static_cast<int64_t>(last) - first + 1;
  const uint32_t r = vrk::GetRandom().Next();
  // A last index below the first leaves only the first.
  if (span <= 0) return first;
  return static_cast<int32_t>(first + static_cast<int64_t>(r % static_cast<uint64_t>(span)));
}

vrk::Vector3 ScaledWindAt(const vrk::Vector3& point, float scale) {
  const vrk::Vector3 w = vrk::EffectManager::SampleWind(point);
  return vrk::Vector3(w.x * scale, w.y * scale, w.z * scale);
}

const WavingFlagTune* CheckWavingFlagTune(const void* p, const vrk::RecordExtent& extent) {
  const auto* tune = vrk::CheckedRecord<WavingFlagTune>(p, extent, kFlagReader);
  if (tune == nullptr) return nullptr;
  for (const auto* name : {&tune->animClass, &tune->part1Animation, &tune->part2Animation, &tune->bothAnimation}) {
    if (!vrk::NameFits(*name, extent, kFlagReader)) return nullptr;
  }
  return tune;
}

// ---- WavingFlag ----

WavingFlag::~WavingFlag() { delete controller_; }

void WavingFlag::Initialise(const void* parameters) {
  tune_ = CheckWavingFlagTune(parameters, GetParametersExtent());
  vrk::Creature* owner = GetOwner();
  vrk::SetObjectCollisionFlags(owner, kCategory, kMask, -1);
  BroadcastGroups::Join(0, owner);
  Reset();
}

void WavingFlag::Shutdown() { BroadcastGroups::LeaveAll(GetOwner()); }

void WavingFlag::Reset() {
  part1Hit_ = part2Hit_ = false;
  delete controller_;
  controller_ = nullptr;
  if (tune_ == nullptr || tune_->animClass.raw() == 0) return;
  vrk::Creature* owner = GetOwner();
  controller_ = new vrk::NodeAnimController(owner->GetSkeletonInstance(), vrk::Symbol(tune_->animClass.get()), 1);
  if (controller_ == nullptr) return;
  // The pushes show on the drawn flag from a layer above its animation.
  controller_->ShowOnModel(kPoseLayer, kPosePriority);
  controller_->SyncNodes();
}

bool WavingFlag::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Process(message.GetStep());
      return true;
    case kContactsMessage:
      Touch(message);
      return true;
    case DamageInfo::kId:
      Shot(message);
      return true;
    default:
      return false;
  }
}

bool WavingFlag::Drawn() const { return DrawnLately(GetOwner()); }

void WavingFlag::PushRandomGroup(const vrk::Vector3& v) {
  controller_->PushNodes(RandomInRange(tune_->firstGroup, tune_->lastGroup), v);
}

// Off screen the flag neither waves nor animates.
void WavingFlag::Process(float dt) {
  if (tune_ == nullptr || !Drawn()) return;
  vrk::Creature* owner = GetOwner();
  if (controller_ != nullptr && tune_->firstGroup >= 0 && tune_->lastGroup >= 0)
    PushRandomGroup(ScaledWindAt(PositionOf(owner), tune_->windScale));
  float step = dt;
  owner->AdvanceAnimation(&step);
  if (controller_ != nullptr) {
    float nodes = dt;
    controller_->Update(&nodes);
  }
  owner->ApplyReferenceTransform();
}

void WavingFlag::Touch(const vrk::CreatureMessage& message) {
  if (tune_ == nullptr || controller_ == nullptr) return;
  int32_t count = 0;
  const ContactRecord* contacts = ContactsOf(message, count);
  for (int32_t i = 0; i < count; ++i) {
    const ContactRecord& c = contacts[i];
    if (ContactCreature(c) == nullptr) continue;
    if (c.kind == 1) {
      controller_->PushFromPoint(vrk::Vector3(c.point.x, c.point.y, c.point.z), kTouchImpulse * c.value);
    } else if (tune_->firstGroup >= 0 && tune_->lastGroup >= 0) {
      PushRandomGroup(vrk::Vector3(-c.vector.x * kTouchPush, -c.vector.y * kTouchPush, -c.vector.z * kTouchPush));
    }
  }
}

void WavingFlag::PlayNamed(const console::Ptr32<const char>& name) {
  if (name.raw() == 0) return;
  controller_->PlayAnimation(vrk::Symbol(name.get()), GetOwner());
  controller_->SyncNodes();
}

void WavingFlag::Shot(const vrk::CreatureMessage& message) {
  const auto* hit = message.Payload<DamageInfo>();
  if (tune_ == nullptr || controller_ == nullptr || hit == nullptr) return;
  if (hit->hitPart == 1 || hit->hitPart == 2) {
    if (part1Hit_ && part2Hit_) return;
    bool& mark = hit->hitPart == 1 ? part1Hit_ : part2Hit_;
    if (mark) return;
    mark = true;
    PlayNamed(hit->hitPart == 1 ? tune_->part1Animation : tune_->part2Animation);
    if (part1Hit_ && part2Hit_) PlayNamed(tune_->bothAnimation);
    return;
  }
  if (tune_->firstGroup < 0 || tune_->lastGroup < 0) return;
  const vrk::Vector3 at = PositionOf(GetOwner());
  vrk::Vector3 away(at.x - hit->hitPosition.x, at.y - hit->hitPosition.y, at.z - hit->hitPosition.z);
  const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
  // A hit at the flag's own position has no direction to push in.
  if (!(length > 0.0f)) return;
  const float k = kShotPush / length;
  PushRandomGroup(vrk::Vector3(away.x * k, away.y * k, away.z * k));
}

vrk::Behavior* WavingFlagFactory(vrk::Creature*) { return new WavingFlag; }

// ---- FlagAnimator ----

FlagAnimator::FlagAnimator(vrk::Creature* creature, const void* record, const vrk::RecordExtent& extent)
    : creature_(creature) {
  record_ = vrk::CheckedRecord<FlagAnimatorRecord>(record, extent, kAnimatorReader);
  if (record_ != nullptr && !vrk::NameFits(record_->animation, extent, kAnimatorReader)) record_ = nullptr;
  if (creature_ == nullptr) return;
  vrk::SetObjectCollisionFlags(creature_, kCategory, kMask, -1);
  BroadcastGroups::Join(kGroup, creature_);
  if (record_ == nullptr || record_->animation.raw() == 0) return;
  player_ = new vrk::AnimDriver(1, creature_->GetAnimationInstance(), vrk::Symbol(record_->animation.get()));
  if (player_ != nullptr) player_->Start();
}

FlagAnimator::~FlagAnimator() {
  if (creature_ != nullptr) BroadcastGroups::LeaveAll(creature_);
  delete player_;
}

void FlagAnimator::Update() {
  if (player_ == nullptr || !DrawnLately(creature_)) return;
  if (record_->firstWave < 0 || record_->lastWave < 0) return;
  const vrk::Vector3 wind = ScaledWindAt(PositionOf(creature_), record_->windScale);
  player_->Push(RandomInRange(record_->firstWave, record_->lastWave), wind);
}

}  // namespace game
