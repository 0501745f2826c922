#include "world/creatures/ScriptBehaviors.h"

#include "anim/AnimController.h"
#include "anim/AnimationInst.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/CreatureScriptType.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {

namespace {

// The script's byte at the cached variable offset i (0 motion direct,
// 1 motion off, 2 paused); false without a script object.
bool ScriptByte(const Creature* creature, int i) {
  ScriptObject* script = creature ? creature->GetScriptObject() : nullptr;
  const uint8_t* data = script ? script->GetInstanceData() : nullptr;
  if (data == nullptr) return false;
  const uint16_t offset = CreatureScriptType::s_varOffset[i];
  if (offset >= script->GetClass()->GetInstanceSize()) return false;
  return data[offset] != 0;
}

constexpr uint32_t kAnimHoldFlags = Creature::kAnimBoundsA | Creature::kAnimBoundsB;

}  // namespace

// ---------------------------------------------------------------------------
// "playanimation"

String PlayAnimationBehavior::GetTypeName() const { return String("playanimation"); }

void PlayAnimationBehavior::Initialise(const void* parameters) {
  const auto* p = static_cast<const PlayAnimationParams*>(parameters);
  Creature* owner = GetOwner();
  // Whatever cannot play leaves animation-running clear: the behaviour
  // finishes at its first process message.
  if (p == nullptr || owner == nullptr) return;
  if (Creature* source = p->source.get()) source_ = source->GetWeakRef();
  name_ = p->name;
  animationRef_ = p->animationRef;
  loopsLeft_ = p->loops > 0 ? p->loops : 0;
  running_ = false;
  previous_ = owner->GetMatrixOrDefault();
  linearVelocity_ = Vector3();
  angularVelocity_ = Vector3();
  AnimController* controller = GetAnimController(owner);
  if (controller == nullptr) return;
  if (Creature* source = p->source.get()) {
    if (AnimationRef* animation = RequestAnimation(source, name_.CStr())) {
      owner->ClearSecondFlagBits(kAnimHoldFlags);
      running_ = controller->PlayAnimationRef(animation, owner, 0) >= 0;
      animation->Release();
    }
  } else if (p->animationRef != 0) {
    running_ = controller->PlayAnimationRef(console::FromAddr<AnimationRef>(p->animationRef), nullptr, 0) >= 0;
  } else {
    owner->ClearSecondFlagBits(kAnimHoldFlags);
    running_ = controller->PlayAnimation(Symbol(name_), owner, 0) >= 0;
  }
  Link(*p);
}

void PlayAnimationBehavior::Link(const PlayAnimationParams& p) {
  Creature* target = p.linkTarget.get();
  if (target == nullptr) return;
  // Skeleton links need the linked creature's animation; without one
  // nothing runs.
  if (GetAnimController(target) == nullptr) {
    running_ = false;
    return;
  }
  AnimationInst* own = GetOwner()->GetSkeletonInstance();
  AnimationInst* other = target->GetSkeletonInstance();
  if (own != nullptr && other != nullptr)
    own->SetBoneConstraint(other, static_cast<uint16_t>(p.linkBoneA), static_cast<uint16_t>(p.linkBoneB), nullptr,
                           nullptr);
}

void PlayAnimationBehavior::Step(float dt) {
  Creature* owner = GetOwner();
  AnimController* controller = GetAnimController(owner);
  float remaining = dt;
  int passes = 0;
  while (running_ && controller && remaining > 0.0f && !ScriptByte(owner, 2) && passes < 3) {
    const uint32_t events = controller->Update(&remaining);
    if (remaining == dt) ++passes;
    if (!ScriptByte(owner, 1) && !ScriptByte(owner, 0)) owner->ApplyReferenceTransform();
    if (events & AnimController::kEventEnded) {
      if (ScriptObject* script = owner->GetScriptObject()) FireScriptEvent(script);
      if (loopsLeft_ > 0 && --loopsLeft_ == 0) running_ = false;
    }
  }
  if (!running_) SetInactive();
  if (owner == nullptr) return;
  owner->GetNodeVelocity(0, linearVelocity_, angularVelocity_, previous_, dt);
  previous_ = owner->GetMatrixOrDefault();
}

bool PlayAnimationBehavior::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() == kMsgMotionQuery) {
    Creature* owner = GetOwner();
    auto* out = message.Payload<MotionQueryPayload>();
    if (owner == nullptr || out == nullptr) return false;
    out->position = owner->GetPosition();
    out->orientation = owner->GetOrientation();
    out->linearVelocity = Vector4(linearVelocity_.x, linearVelocity_.y, linearVelocity_.z, 0.0f);
    out->angularVelocity = Vector4(angularVelocity_.x, angularVelocity_.y, angularVelocity_.z, 0.0f);
    return true;
  }
  if (message.GetId() != kMsgProcess) return false;
  Step(message.GetStep());
  return true;
}

Behavior* PlayAnimationBehaviorFactory(Creature*) { return new PlayAnimationBehavior; }

// ---------------------------------------------------------------------------
// Follow

void TrackCreatureBehavior::Initialise(const void* parameters) {
  Creature* owner = GetOwner();
  if (owner) owner->EnableMessageHook(Symbol("end_of_tick_process_msg"));
  const auto* p = static_cast<const FollowCreatureParams*>(parameters);
  if (p == nullptr) {
    SetInactive();
    return;
  }
  Creature* tracked = p->creature.get();
  tracked_ = tracked ? tracked->GetWeakRef() : WeakRef();
  offset_ = Vector3(p->offset.x, p->offset.y, p->offset.z);
  Matrix::FromEuler(rotation_, Vector3(p->rotation.x, p->rotation.y, p->rotation.z));
  node_ = p->node;
}

bool TrackCreatureBehavior::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() != kMsgEndOfTick) return false;
  Creature* tracked = GetTracked();
  Creature* owner = GetOwner();
  if (tracked == nullptr || owner == nullptr) return true;
  Matrix node;
  tracked->GetNodeMatrix(node, node_);
  Vector3 p;
  Matrix::TransformPoint(p, node, offset_);
  node.m[3][0] = p.x;
  node.m[3][1] = p.y;
  node.m[3][2] = p.z;
  Matrix world;
  Matrix::Multiply(world, node, rotation_);  // the rotation first, then the node
  owner->SetMatrix(world);
  return true;
}

Behavior* FollowCreatureBehaviorFactory(Creature*) { return new TrackCreatureBehavior; }

}  // namespace vrk
