#include "game/objects/PhysicalObjects.h"

#include <cmath>

#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/Damageable.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/Movers.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr float kMediumDiagonal = 36.0f;
constexpr float kLargeDiagonal = 76.0f;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

// The diagonal of the creature's collision model box; 0 without a model.
float ModelDiagonal(vrk::Creature* creature) {
  const vrk::CollisionInstance* instance = creature->GetFirstInstance();
  if (instance == nullptr || instance->GetModelPart() == nullptr) return 0.0f;
  vrk::Vector3 lo, hi;
  vrk::GetCollisionModelExtents(lo, hi, instance->GetModelPart());
  const float x = hi.x - lo.x, y = hi.y - lo.y, z = hi.z - lo.z;
  return std::sqrt(x * x + y * y + z * z);
}

const vrk::Symbol& ProcessHook() {
  static const vrk::Symbol hook("process_msg");
  return hook;
}

}  // namespace

int32_t SizeClassOfDiagonal(float diagonal) {
  if (diagonal < kMediumDiagonal) return 0;
  return diagonal < kLargeDiagonal ? 1 : 2;
}

PhysOb::~PhysOb() { delete mover_; }

vrk::String PhysOb::GetTypeName() const { return vrk::String("physob"); }

void PhysOb::RestoreState(const void* parameters, vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  parameters_ = CheckMoverParameters(parameters, GetParametersExtent(), "physob");
  owner->DisableMessageHook(ProcessHook());
  delete mover_;
  mover_ = nullptr;
  if (parameters_ != nullptr) {
    if (parameters_->pointMover != 0) mover_ = new PointMover(owner, *parameters_);
    else mover_ = new RigidBodyMover(owner, *parameters_, &reader, true);
  }
  sizeClass_ = SizeClassOfDiagonal(ModelDiagonal(owner));
  ApplySizeClass();
  // Objects keep falling and settling while the world is paused.
  owner->SetFlagWordBits(uint64_t{vrk::Creature::kProcessWhilePaused} << 32);
}

// Medium and large objects carry the category that blocks movement.
void PhysOb::ApplySizeClass() {
  vrk::Creature* owner = GetOwner();
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  category = sizeClass_ > 0 ? (category | kLargeCategory) : (category & ~kLargeCategory);
  vrk::SetObjectCollisionFlags(owner, category, mask, -1);
}

bool PhysOb::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case IdentifyQuery::kId:
      message.Payload<IdentifyQuery>()->identity = mover_ != nullptr && mover_->IsActive() ? kMovingIdentity : 0;
      return true;
    case ImpactClassQuery::kId:
      message.Payload<ImpactClassQuery>()->impactClass = kImpactObject;
      return true;
    case RestNotice::kId:
      RestNotice(message.Payload<struct RestNotice>()->atRest != 0);
      return false;
    default:
      break;
  }
  if (mover_ == nullptr) return false;
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      mover_->Step(message.GetStep(), vrk::Vector3(), vrk::Vector3(), true, false);
      return true;
    case MotionSet::kId:
      SetMotion(*message.Payload<MotionSet>());
      return true;
    default:
      return mover_->HandleMessage(message);
  }
}

void PhysOb::SetMotion(const MotionSet& motion) {
  if (motion.set == 0) return;
  vrk::Creature* owner = GetOwner();
  owner->SetPositionOrientation(motion.position, motion.rotation);
  vrk::Matrix pose;
  vrk::Matrix::FromEuler(pose, Xyz(motion.rotation));
  pose.m[3][0] = motion.position.x;
  pose.m[3][1] = motion.position.y;
  pose.m[3][2] = motion.position.z;
  mover_->SetMotionState(pose, Xyz(motion.velocity), mover_->GetWorldAngularVelocity());
  mover_->SetVelocity(Xyz(motion.velocity));
  mover_->SetAngularVelocity(Xyz(motion.angularVelocity));
  mover_->Start();
}

// At rest the object stops processing unless it is asked to stay awake.
void PhysOb::RestNotice(bool atRest) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || !atRest) return;
  MaySleepQuery sleep;
  SendGameMessage(owner, sleep);
  if (sleep.maySleep != 0) owner->DisableMessageHook(ProcessHook());
}

void PhysOb::SaveState(vrk::StateWriter& writer) {
  if (mover_ != nullptr) mover_->SaveState(writer);
}

void PhysOb::Shutdown() {
  delete mover_;
  mover_ = nullptr;
}

vrk::Behavior* PhysObFactory(vrk::Creature*) { return new PhysOb; }

vrk::String MultiOb::GetTypeName() const { return vrk::String("multiob"); }

void MultiOb::RestoreState(const void* parameters, vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  DestroyAdded();
  prompt_ = UsePrompt();
  const auto* p = vrk::CheckedRecord<MultiObParameters>(parameters, GetParametersExtent(), "multiob");
  if (p != nullptr) {
    if (p->addPhysOb != 0) Add(&PhysObFactory, p->physOb, nullptr, reader);
    if (p->addDamageable != 0) Add(&DamageableFactory, nullptr, p->damageable, reader);
    if (p->promptText.raw() != 0) prompt_.LoadText(vrk::CheckedText(p->promptText, GetParametersExtent(), "multiob"));
  }
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, category | kCategory, mask | kMaskBit, -1);
  BroadcastGroups::Join(0, owner);
}

// The added behaviour reads its records within this object's parameters.
void MultiOb::Add(vrk::BehaviorFactory factory, const void* parameters, const void* classData,
                  vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  vrk::Behavior* b = owner->AddBehavior(factory, parameters, classData, &reader, nullptr, GetParametersExtent(),
                                        GetParametersExtent());
  if (b != nullptr) added_.push_back(b);
}

bool MultiOb::HandleMessage(const vrk::CreatureMessage& message) {
  bool handled = false;
  for (const console::Ptr32<vrk::Behavior>& b : added_) {
    if (b.get() != nullptr && b->HandleMessage(message)) handled = true;
  }
  if (message.GetId() == UseInformationQuery::kId) handled = AnswerUseInformation(prompt_, message);
  return handled;
}

vrk::Behavior* MultiOb::Find(vrk::BehaviorFactory factory) const {
  for (const console::Ptr32<vrk::Behavior>& b : added_) {
    if (b.get() != nullptr && b->GetFactory() == factory) return b.get();
  }
  return nullptr;
}

void MultiOb::SaveState(vrk::StateWriter& writer) {
  for (const console::Ptr32<vrk::Behavior>& b : added_) {
    if (b.get() != nullptr) b->SaveState(writer);
  }
}

void MultiOb::DestroyAdded() {
  for (console::Ptr32<vrk::Behavior>& b : added_) vrk::DestroyBehaviorChain(b);
  added_.clear();
}

void MultiOb::Shutdown() {
  BroadcastGroups::LeaveAll(GetOwner());
  DestroyAdded();
}

vrk::Behavior* MultiObFactory(vrk::Creature*) { return new MultiOb; }

}  // namespace game
