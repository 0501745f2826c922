// The creature natives on the own creature and on other creatures:
// lookups, animations (latent and direct), messages and processing hooks;
// and the binding table of all natives.
#include "world/creatures/CreatureScriptNatives.h"

#include "foundation/SymbolManager.h"
#include "script/ScriptValue.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureScriptArgs.h"
#include "world/creatures/CreatureScriptNativesInternal.h"
#include "world/creatures/ScriptBehaviors.h"
#include "world/services/WorldModule.h"

namespace vrk {

using creature_natives::Args;

// ---------------------------------------------------------------------------
// Messages

FindAnimationPayload::~FindAnimationPayload() {
  if (AnimationRef* a = answer.get()) a->Release();
}

bool AnswerFindAnimation(Creature* creature, FindAnimationPayload* payload) {
  AnimController* controller = GetAnimController(creature);
  AnimClass* cls = controller ? controller->GetClass() : nullptr;
  if (cls == nullptr || payload == nullptr) return false;
  const int32_t index = cls->FindAnimation(Symbol(payload->name));
  if (index < 0) return false;
  auto* animation = new (kMemAnimReel) AnimationRef(cls, index);
  if (animation == nullptr) return false;
  animation->AddRef();
  if (AnimationRef* old = payload->answer.get()) old->Release();
  payload->answer = animation;
  return true;
}

AnimationRef* RequestAnimation(Creature* source, const char* name) {
  if (source == nullptr) return nullptr;
  FindAnimationPayload payload;
  payload.name = name;
  source->SendMessage(CreatureMessage(kMsgFindAnimation, CreatureMessage::kModeTargeted, &payload));
  AnimationRef* answer = payload.answer.get();
  if (answer) answer->AddRef();
  return answer;
}

namespace creature_natives {

void StoreName(void* result, const Symbol& name) {
  if (result == nullptr) return;
  uint16_t old;
  std::memcpy(&old, result, sizeof old);
  const uint16_t index = name.GetIndex();
  if (old == index || SymbolManager::s_instance == nullptr) return;
  ScriptValue::HoldSymbol(index);
  std::memcpy(result, &index, sizeof index);
  ScriptValue::ReleaseSymbol(old);
}

namespace {

constexpr uint32_t kAnimHoldFlags = Creature::kAnimBoundsA | Creature::kAnimBoundsB;
constexpr float kUnknownAnimationWait = 10.0f;

// 0 GetCreatureWithName(name) -> creature
int32_t GetCreatureWithName(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  Creature* found = a.Self() && !name.IsEmpty() ? a.Object()->FindCreature(name) : nullptr;
  StoreCreature(result, found);
  return 0;
}

// 1 GetCreature() -> creature
int32_t GetCreature(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  StoreCreature(result, Args(o, n, w).Self());
  return 0;
}

// 2 GetScriptFlag() -> bool
int32_t GetScriptFlag(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  StoreBool(result, a.Self() && a.Object()->GetFlag() != 0);
  return 0;
}

// 3 GetAnimationTime() -> float
int32_t GetAnimationTime(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  AnimController* c = GetAnimController(Args(o, n, w).Self());
  StoreFloat(result, c ? c->GetLayerTime(0) : 0.0f);
  return 0;
}

// 4 SetAnimationTime(float)
int32_t SetAnimationTime(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  AnimController* c = GetAnimController(a.Self());
  if (c == nullptr) return 0;
  c->SetLayerTime(0, a.Float(0));
  a.Self()->ApplyReferenceTransform();
  return 0;
}

// Starts factory with params on the script's creature; the task that waits
// on it, or null.
ScriptTask* StartTask(const Args& a, BehaviorFactory factory, const void* params) {
  Behavior* behavior = a.Object()->StartBehavior(factory, params);
  return behavior ? MakeBehaviorTask(behavior) : nullptr;
}

ScriptTask* StartPlayAnimation(const Args& a, const Symbol& name, int32_t loops, Creature* source,
                               Creature* linkTarget, int32_t boneA, int32_t boneB) {
  PlayAnimationParams params;
  params.name = String(name);
  params.loops = loops;
  params.source = source;
  params.linkTarget = linkTarget;
  params.linkBoneA = boneA;
  params.linkBoneB = boneB;
  return StartTask(a, &PlayAnimationBehaviorFactory, &params);
}

// 5 PlayAnimation(name anim, int) -> task
ScriptTask* PlayAnimation(ScriptObject* o, int32_t n, int32_t* w) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  if (a.Self() == nullptr || name.IsEmpty()) return nullptr;
  AnimController* c = GetAnimController(a.Self());
  if (c == nullptr) return nullptr;
  if (c->GetClass() == nullptr || c->GetClass()->FindAnimation(name) == AnimClass::kNotFound) {
    // An animation the creature does not have: the script waits instead.
    const float duration = kUnknownAnimationWait;
    return StartTask(a, &WaitBehaviorFactory, &duration);
  }
  return StartPlayAnimation(a, name, a.Int(1), nullptr, nullptr, 0, 0);
}

// 6 PlayAnimationWith(name anim, creature source, int) -> task
ScriptTask* PlayAnimationWith(ScriptObject* o, int32_t n, int32_t* w) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  Creature* source = a.CreatureAt(1);
  if (a.Self() == nullptr || name.IsEmpty() || source == nullptr) return nullptr;
  return StartPlayAnimation(a, name, a.Int(2), source, nullptr, 0, 0);
}

// 7 PlayAnimationEx(name anim, int, creature, int, int) -> task
ScriptTask* PlayAnimationEx(ScriptObject* o, int32_t n, int32_t* w) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  Creature* target = a.CreatureAt(2);
  if (a.Self() == nullptr || name.IsEmpty() || target == nullptr) return nullptr;
  return StartPlayAnimation(a, name, a.Int(1), nullptr, target, a.Int(3), a.Int(4));
}

// 8 StartFollowBehavior(creature, position offset, rotation, int node) -> task
ScriptTask* StartFollowBehavior(ScriptObject* o, int32_t n, int32_t* w) {
  Args a(o, n, w);
  Creature* followed = a.CreatureAt(0);
  if (a.Self() == nullptr || followed == nullptr) return nullptr;
  const CreatureModel* model = CreatureModel::Of(a.Self());
  followed->UpdateViewDistance(model ? model->GetRadius() : 0.0f);
  FollowCreatureParams params;
  params.creature = followed;
  if (const Vector4* offset = a.Value<Vector4>(1)) params.offset = *offset;
  if (const Vector4* rotation = a.Value<Vector4>(2)) params.rotation = *rotation;
  params.node = a.Int(3);
  return StartTask(a, &FollowCreatureBehaviorFactory, &params);
}

// 9 StartAnimation(name anim)
int32_t StartAnimation(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  AnimController* c = GetAnimController(a.Self());
  if (c == nullptr) return 0;
  const Symbol name = a.Name(0);
  a.Self()->ClearSecondFlagBits(kAnimHoldFlags);
  c->PlayAnimation(name, a.Self(), 0);
  return 0;
}

// 10 _startexternanimation(name anim, creature source)
int32_t StartExternAnimation(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  AnimController* c = GetAnimController(a.Self());
  Creature* source = a.CreatureAt(1);
  if (c == nullptr || source == nullptr) return 0;
  const Symbol name = a.Name(0);
  AnimationRef* animation = RequestAnimation(source, name.GetText());
  if (animation == nullptr) return 0;
  a.Self()->ClearSecondFlagBits(kAnimHoldFlags);
  c->PlayAnimationRef(animation, a.Self(), 0);
  animation->Release();
  return 0;
}

// 11 HasAnimation(name) -> bool
int32_t HasAnimation(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  AnimController* c = GetAnimController(a.Self());
  const Symbol name = a.Name(0);
  StoreBool(result, c && c->GetClass() && c->GetClass()->FindAnimation(name) != AnimClass::kNotFound);
  return 0;
}

// 12 HasExternAnimation(name, creature source) -> bool
int32_t HasExternAnimation(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  AnimationRef* animation = a.Self() ? RequestAnimation(a.CreatureAt(1), name.GetText()) : nullptr;
  StoreBool(result, animation != nullptr);
  if (animation) animation->Release();
  return 0;
}

// 19 SendValueMessage(float, creature) and 20 SendValueMessageTo(creature
// target, float, creature): message 0x30021 with the value and the creature.
void SendValueMessage(Creature* target, float value, Creature* creature) {
  PathTrackPayload payload;
  payload.durations.Add(value);
  payload.creatures.Add(creature ? creature->GetWeakRef() : WeakRef());
  target->SendMessage(CreatureMessage(kMsgPathTrack, CreatureMessage::kModeTargeted, &payload));
}

int32_t SendValueMessageToSelf(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Creature* creature = a.CreatureAt(1);
  if (a.Self() && creature) SendValueMessage(a.Self(), a.Float(0), creature);
  return 0;
}

int32_t SendValueMessageTo(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Creature* target = a.CreatureAt(0);
  if (a.Self() && target) SendValueMessage(target, a.Float(1), a.CreatureAt(2));
  return 0;
}

// 21 SetWorldModuleValue(float)
int32_t SetWorldModuleValue(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self() == nullptr) return 0;
  const float record[4] = {0.0f, 0.0f, 1.0f, a.Float(0)};
  WorldModule::Get().Set(record);
  return 0;
}

// 76 GetCreatureName() -> name
int32_t GetCreatureName(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Creature* self = Args(o, n, w).Self();
  StoreName(result, self ? self->GetName() : Symbol());
  return 0;
}

// 77 GetCreaturePosition() -> position
int32_t GetCreaturePosition(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Creature* self = Args(o, n, w).Self();
  if (self) StoreVector(result, self->GetPosition());
  return 0;
}

// 78 GetCreatureRotation() -> rotation
int32_t GetCreatureRotation(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Creature* self = Args(o, n, w).Self();
  if (self) StoreVector(result, self->GetOrientation());
  return 0;
}

// 79 GetNodePosition(creature, int node) -> position
int32_t GetNodePosition(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  Creature* c = a.Self() ? a.CreatureAt(0) : nullptr;
  Vector4 p{0.0f, 0.0f, 0.0f, 0.0f};
  if (c) {
    const Vector3 node = c->GetNodePosition(a.Int(1), nullptr);
    p = Vector4(node.x, node.y, node.z, 0.0f);
  }
  StoreVector(result, p);
  return 0;
}

// 80 StopProcessing() and 81 StopEndOfTickProcessing()
int32_t StopProcessing(ScriptObject* o, int32_t n, int32_t* w, void*) {
  if (Creature* self = Args(o, n, w).Self()) self->DisableMessageHook(Symbol("process_msg"));
  return 0;
}

int32_t StopEndOfTickProcessing(ScriptObject* o, int32_t n, int32_t* w, void*) {
  if (Creature* self = Args(o, n, w).Self()) self->DisableMessageHook(Symbol("end_of_tick_process_msg"));
  return 0;
}

// 82 and 83: reserved, nothing.
int32_t Reserved(ScriptObject*, int32_t, int32_t*, void*) { return 0; }

// 84 ResumeProcessingOnStateChange()
int32_t ResumeProcessingOnStateChange(ScriptObject* o, int32_t n, int32_t* w, void*) {
  if (Creature* self = Args(o, n, w).Self()) self->SetFlagWordBits(Creature::kFlagResumeOnStateChange);
  return 0;
}

}  // namespace

void BindCoreNatives(NativeType* type) {
  type->BindFunction(kNativeGetCreatureWithName, &GetCreatureWithName);
  type->BindFunction(kNativeGetCreature, &GetCreature);
  type->BindFunction(kNativeGetScriptFlag, &GetScriptFlag);
  type->BindFunction(kNativeGetAnimationTime, &GetAnimationTime);
  type->BindFunction(kNativeSetAnimationTime, &SetAnimationTime);
  type->BindFunctionB(kNativePlayAnimation, &PlayAnimation);
  type->BindFunctionB(kNativePlayAnimationWith, &PlayAnimationWith);
  type->BindFunctionB(kNativePlayAnimationEx, &PlayAnimationEx);
  type->BindFunctionB(kNativeStartFollowBehavior, &StartFollowBehavior);
  type->BindFunction(kNativeStartAnimation, &StartAnimation);
  type->BindFunction(kNativeStartExternAnimation, &StartExternAnimation);
  type->BindFunction(kNativeHasAnimation, &HasAnimation);
  type->BindFunction(kNativeHasExternAnimation, &HasExternAnimation);
  type->BindFunction(kNativeSendValueMessage, &SendValueMessageToSelf);
  type->BindFunction(kNativeSendValueMessageTo, &SendValueMessageTo);
  type->BindFunction(kNativeSetWorldModuleValue, &SetWorldModuleValue);
  type->BindFunction(kNativeGetCreatureName, &GetCreatureName);
  type->BindFunction(kNativeGetCreaturePosition, &GetCreaturePosition);
  type->BindFunction(kNativeGetCreatureRotation, &GetCreatureRotation);
  type->BindFunction(kNativeGetNodePosition, &GetNodePosition);
  type->BindFunction(kNativeStopProcessing, &StopProcessing);
  type->BindFunction(kNativeStopEndOfTickProcessing, &StopEndOfTickProcessing);
  type->BindFunction(kNativeReserved82, &Reserved);
  type->BindFunction(kNativeReserved83, &Reserved);
  type->BindFunction(kNativeResumeProcessingOnStateChange, &ResumeProcessingOnStateChange);
}

}  // namespace creature_natives

void BindCreatureScriptNatives(NativeType* type) {
  creature_natives::BindCoreNatives(type);
  creature_natives::BindRenderNatives(type);
  creature_natives::BindWorldNatives(type);
}

}  // namespace vrk
