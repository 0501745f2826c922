#include "world/scripts/ScriptHandles.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "script/ScriptObject.h"
#include "script/UpdaterWaitTask.h"
#include "script/NativeArguments.h"
#include "world/scripts/EngineNativeTypes.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "world/scripts/ScriptHandleCreatures.h"

namespace vrk {

// Engine messages that tell a creature about its sounds.
inline constexpr uint32_t kMsgSoundStarted = 0x30024;
inline constexpr uint32_t kMsgSoundEvent = 0x30026;

// ---- SoundHandle ----

SoundHandle::SoundHandle(Sound* definition) {
  if (definition != nullptr) instance_ = definition->CreateInstance(nullptr);
}

SoundHandle::~SoundHandle() {
  SoundInst* instance = instance_;
  instance_ = nullptr;
  if (instance != nullptr) instance->Release();
  fades_.KillAll();
}

// Creatures are weakly referenced as themselves (they are no RefObjects).
Creature* SoundHandle::GetAttached() const { return static_cast<Creature*>(attached_.GetRaw()); }

// ---- SoundFollowUpdater ----

bool SoundFollowUpdater::IsActive() {
  const auto* handle = handle_.Get<SoundHandle>();
  return handle != nullptr && handle->GetInstance() != nullptr && handle->GetInstance()->IsPlaying();
}

void SoundFollowUpdater::Update(float) {
  const auto* handle = handle_.Get<SoundHandle>();
  if (handle == nullptr) return;
  Creature* creature = handle->GetAttached();
  SoundInst* instance = handle->GetInstance();
  if (creature == nullptr || instance == nullptr) return;
  const Vector4 p = handle_creatures::Translation(creature);
  const Vector4& at = instance->GetPosition();
  if (p.x != at.x || p.y != at.y || p.z != at.z) instance->SetPosition(p);
}

// ---- EffectWeightRamp ----

EffectWeightRamp::EffectWeightRamp(FullScreenEffect* effect, float from, float to, float duration)
    : effect_(effect), remaining_(duration), rate_(0.0f), current_(to), target_(to) {
  if (duration > 1e-5f) {
    rate_ = (to - from) / duration;
    current_ = from;
  }
}

void EffectWeightRamp::Update(float dt) {
  if (!effect_) return;
  if (remaining_ > 0.0f) {
    remaining_ -= dt;
    current_ += rate_ * dt;
    if (remaining_ <= 0.0f) {
      remaining_ = 0.0f;
      current_ = target_;
    }
  }
  FullScreenEffectManager::AddActive(effect_.Get(), current_);
}

namespace {

namespace args = native_args;

SymbolPair NativePackage() { return SymbolPair(Symbol("native")); }

// The descriptors of the handle types add no fields; their text is null.
class HandleValueType : public NativeType {
 public:
  HandleValueType(const char* name, uint8_t attach)
      : NativeType(NativePackage(), SymbolPair(Symbol(name)), 4, 4, attach) {}
  const char* GetText() const override { return nullptr; }
};

void AddToVm(ScriptUpdater* updater) {
  RefPtr<ScriptUpdater> hold(updater);
  if (ScriptVM* vm = ScriptVM::Get()) vm->AddUpdater(updater);
}

// A plain native adds what it started to the VM; a latent one hands it to
// the waiting exec instead.
ScriptTask* Launch(ScriptUpdater* updater, bool latent) {
  if (updater == nullptr) return nullptr;
  if (latent) return UpdaterWaitTask::Wrap(updater);
  AddToVm(updater);
  return nullptr;
}

using handle_creatures::ObjectArgument;

// Heap slots of constants: EE memory, since classes keep their addresses.
void* AllocSlot(uint32_t bytes) {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(bytes, kMemScriptType);
}
void FreeSlot(void* slot) {
  if (slot != nullptr) Alloc::s_defAllocator->Free(slot);
}

// ---- the four parameters of sound nodes ----

enum class NodeParam { kVolume, kPan, kPitch, kReverb };

float GetParam(const SoundNode* node, NodeParam param) {
  switch (param) {
    case NodeParam::kVolume:
      return node->GetVolume();
    case NodeParam::kPan:
      return node->GetPan();
    case NodeParam::kPitch:
      return node->GetPitch();
    case NodeParam::kReverb:
      return node->GetReverb();
  }
  return 0.0f;
}

void SetParam(SoundNode* node, NodeParam param, float value) {
  switch (param) {
    case NodeParam::kVolume:
      node->SetVolume(value);
      break;
    case NodeParam::kPan:
      node->SetPan(value);
      break;
    case NodeParam::kPitch:
      node->SetPitch(value);
      break;
    case NodeParam::kReverb:
      node->SetReverb(value);
      break;
  }
}

ValueFade* NewFade(FadeList* list, SoundNode* node, NodeParam param, float time, float target) {
  const float start = GetParam(node, param);
  switch (param) {
    case NodeParam::kVolume:
      return new SoundVolumeFade(list, node, time, start, target);
    case NodeParam::kPan:
      return new SoundPanFade(list, node, time, start, target);
    case NodeParam::kPitch:
      return new SoundPitchFade(list, node, time, start, target);
    case NodeParam::kReverb:
      return new SoundReverbFade(list, node, time, start, target);
  }
  return nullptr;
}

// Fade of a node's parameter: at once for time <= 0 (or NaN), else a fade
// from the current value (joining list when one is given).
ScriptTask* FadeNode(SoundNode* node, FadeList* list, NodeParam param, float value, float time, bool latent,
                     bool volumeThroughEmitter) {
  if (node == nullptr) return nullptr;
  if (!(time > 0.0f)) {
    if (volumeThroughEmitter && param == NodeParam::kVolume) {
      SoundEmitter::SetVectorParam(GetSoundEmitter(), node, 2, value);
    } else {
      SetParam(node, param, value);
    }
    return nullptr;
  }
  return Launch(NewFade(list, node, param, time, value), latent);
}

// ==== "sound" ====

using SoundValue = RefPtr<SoundHandle>;

SoundHandle* HandleOf(ScriptObject* receiver) {
  return receiver ? reinterpret_cast<SoundValue*>(receiver)->Get() : nullptr;
}
SoundInst* InstanceOf(ScriptObject* receiver) {
  SoundHandle* handle = HandleOf(receiver);
  return handle ? handle->GetInstance() : nullptr;
}

// The handle's instance follows creature: placed at its position now.
void Attach(SoundHandle* handle, Creature* creature) {
  SoundInst* instance = handle ? handle->GetInstance() : nullptr;
  if (instance == nullptr || creature == nullptr) return;
  handle->SetAttached(creature);
  instance->SetPosition(handle_creatures::Translation(creature));
}

// Starts a stopped instance and keeps it at its creature while it plays.
void Start(SoundHandle* handle) {
  SoundInst* instance = handle->GetInstance();
  if (instance == nullptr || instance->IsPlaying()) return;
  instance->Start();
  AddToVm(new SoundFollowUpdater(handle));
}

void Announce(SoundHandle* handle, int32_t event) {
  SoundInst* instance = handle->GetInstance();
  if (instance == nullptr) return;
  Creature* creature = handle->GetAttached();
  if (SoundInst* lip = instance->AsLipStreamInst()) {
    if (creature == nullptr) return;  // nothing is announced for it then
    struct {
      console::Ptr32<SoundInst> instance;
      int32_t value;
    } started{lip, 0};
    handle_creatures::Send(creature, kMsgSoundStarted, &started);
  }
  if (event <= 0) return;
  SoundEventPayload payload;
  if (creature != nullptr) handle_creatures::Send(creature, kMsgSoundEvent, &payload);
  CallSoundEventCallback(instance, &payload, event);
}

int32_t SoundAttachTo(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  if (count < 1) return 0;
  Attach(HandleOf(receiver), handle_creatures::OwnerCreature(ObjectArgument(arguments, 0)));
  return 0;
}

int32_t SoundPlay(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  SoundHandle* handle = HandleOf(receiver);
  if (handle == nullptr || handle->GetInstance() == nullptr) return 0;
  Start(handle);
  Announce(handle, count >= 1 ? args::Int(arguments, 0) : 0);
  return 0;
}

int32_t SoundStop(ScriptObject* receiver, int32_t, int32_t*, void*) {
  if (SoundInst* instance = InstanceOf(receiver)) instance->Stop();
  return 0;
}

int32_t SoundIsPlaying(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  SoundInst* instance = InstanceOf(receiver);
  args::PutBool(result, instance != nullptr && instance->IsPlaying());
  return 0;
}

int32_t SoundPlayOneShot(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  SoundHandle* handle = HandleOf(receiver);
  SoundInst* instance = handle ? handle->GetInstance() : nullptr;
  Sound* definition = instance ? instance->GetSound() : nullptr;
  if (definition == nullptr) return 0;
  if (Creature* creature = handle->GetAttached()) {
    definition->PlayAt(handle_creatures::Translation(creature), nullptr, false, 1.0f);
  } else {
    definition->Play(nullptr, false, 1.0f);
  }
  const int32_t event = count >= 1 ? args::Int(arguments, 0) : 0;
  if (event > 0) {
    SoundEventPayload payload;
    CallSoundEventCallback(instance, &payload, event);
  }
  return 0;
}

int32_t SoundPlayOn(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  SoundHandle* handle = HandleOf(receiver);
  if (handle == nullptr || handle->GetInstance() == nullptr || count < 2) return 0;
  const void* value = args::Value<uint32_t>(arguments, 0);
  Creature* creature = value ? handle_creatures::CreatureOfValue(value) : nullptr;
  if (creature == nullptr) return 0;
  Attach(handle, creature);
  Start(handle);
  Announce(handle, args::Int(arguments, 1));
  return 0;
}

int32_t SoundSetPaused(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  SoundInst* instance = InstanceOf(receiver);
  if (instance != nullptr && count >= 1) instance->Pause(args::Bool(arguments, 0));
  return 0;
}

ScriptTask* SoundPlayAndWait(ScriptObject* receiver, int32_t count, int32_t* arguments) {
  SoundHandle* handle = HandleOf(receiver);
  SoundInst* instance = handle ? handle->GetInstance() : nullptr;
  const int32_t event = count >= 1 ? args::Int(arguments, 0) : 0;
  if (event > 0) {
    SoundEventPayload payload;
    CallSoundEventCallback(instance, &payload, event);
  }
  if (instance == nullptr) return nullptr;
  if (!instance->IsPlaying()) instance->Start();
  return UpdaterWaitTask::Wrap(new SoundFollowUpdater(handle));
}

int32_t SoundIsReady(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  SoundInst* instance = InstanceOf(receiver);
  args::PutBool(result, instance == nullptr || instance->IsReady());
  return 0;
}

ScriptTask* SoundFade(ScriptObject* receiver, int32_t count, const int32_t* arguments, NodeParam param,
                      bool latent) {
  SoundHandle* handle = HandleOf(receiver);
  if (handle == nullptr || handle->GetInstance() == nullptr || count < 2) return nullptr;
  return FadeNode(handle->GetInstance(), &handle->GetFades(), param, args::Float(arguments, 0),
                  args::Float(arguments, 1), latent, false);
}

template <NodeParam kParam>
int32_t SoundSet(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  SoundFade(receiver, count, arguments, kParam, false);
  return 0;
}

template <NodeParam kParam>
ScriptTask* SoundSetAndWait(ScriptObject* receiver, int32_t count, int32_t* arguments) {
  return SoundFade(receiver, count, arguments, kParam, true);
}

template <NodeParam kParam>
int32_t SoundGet(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  SoundInst* instance = InstanceOf(receiver);
  const float fallback = kParam == NodeParam::kVolume ? 1.0f : 0.0f;
  args::PutFloat(result, instance ? GetParam(instance, kParam) : fallback);
  return 0;
}

// Constants of "sound": a slot holding a counted sound definition.
using DefinitionSlot = RefPtr<RefObject>;

DefinitionSlot* NewDefinitionSlot(const Symbol& name) {
  RefObject* definition = SoundManager::FindDefinition(GetSoundManager(), name);
  if (definition == nullptr) return nullptr;
  void* memory = AllocSlot(sizeof(DefinitionSlot));
  return memory ? new (memory) DefinitionSlot(definition) : nullptr;
}

class SoundValueType : public HandleValueType {
 public:
  SoundValueType() : HandleValueType("sound", 1) {}

  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, SoundAttachTo);
    BindFunction(1, SoundPlay);
    BindFunction(2, SoundStop);
    BindFunction(3, SoundIsPlaying);
    BindFunction(4, SoundPlayOneShot);
    BindFunction(5, SoundPlayOn);
    BindFunction(6, SoundSetPaused);
    BindFunctionB(7, SoundPlayAndWait);
    BindFunction(8, SoundIsReady);
    BindFunction(9, SoundSet<NodeParam::kVolume>);
    BindFunction(10, SoundSet<NodeParam::kPan>);
    BindFunction(11, SoundSet<NodeParam::kPitch>);
    BindFunction(12, SoundSet<NodeParam::kReverb>);
    BindFunctionB(13, SoundSetAndWait<NodeParam::kVolume>);
    BindFunctionB(14, SoundSetAndWait<NodeParam::kPan>);
    BindFunctionB(15, SoundSetAndWait<NodeParam::kPitch>);
    BindFunctionB(16, SoundSetAndWait<NodeParam::kReverb>);
    BindFunction(17, SoundGet<NodeParam::kVolume>);
    BindFunction(18, SoundGet<NodeParam::kPan>);
    BindFunction(19, SoundGet<NodeParam::kPitch>);
    BindFunction(20, SoundGet<NodeParam::kReverb>);
    return GetBindResult();
  }

  void ConstructValue(void* value, const void* constant) override {
    RefObject* definition = constant ? static_cast<const DefinitionSlot*>(constant)->Get() : nullptr;
    Sound* sound = Sound::FromDefinition(definition);
    new (value) SoundValue(sound ? new SoundHandle(sound) : nullptr);
  }
  void DestroyValue(void* value) override { static_cast<SoundValue*>(value)->~SoundValue(); }
  void CopyValue(void* destination, const void* source) override {
    *static_cast<SoundValue*>(destination) = *static_cast<const SoundValue*>(source);
  }
  void AttachValue(void* value, ScriptObject* owner, ScriptFunction*) override {
    SoundHandle* handle = static_cast<SoundValue*>(value)->Get();
    SoundInst* instance = handle ? handle->GetInstance() : nullptr;
    if (instance == nullptr || instance->AsLipStreamInst() == nullptr) return;
    Attach(handle, handle_creatures::OwnerCreature(owner));
  }
  bool NewConstantFromText(void** constant, const char* text) override {
    if (constant == nullptr) return false;
    *constant = nullptr;
    if (text == nullptr || text[0] == '\0') return true;
    *constant = NewDefinitionSlot(Symbol(text));
    return *constant != nullptr;
  }
  void* NewConstantFromStream(ResourceInput& input) override { return NewDefinitionSlot(input.ReadSymbolRaw()); }
  void DeleteConstant(void* constant) override {
    if (constant == nullptr) return;
    static_cast<DefinitionSlot*>(constant)->~DefinitionSlot();
    FreeSlot(constant);
  }
};

// ==== "soundgroup" ====

// A "soundgroup" value: the node, held weakly (groups go with the sound
// manager, values may outlive it).
SoundNode* GroupOf(ScriptObject* receiver) {
  return receiver ? reinterpret_cast<WeakRef*>(receiver)->Get<SoundNode>() : nullptr;
}
SoundGroup* GroupPtr(ScriptObject* receiver) {
  SoundNode* node = GroupOf(receiver);
  return node ? node->AsSoundGroup() : nullptr;
}

int32_t GroupSetMuted(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  if (SoundGroup* group = GroupPtr(receiver); group != nullptr && count >= 1) group->SetMute(args::Bool(arguments, 0));
  return 0;
}

int32_t GroupSetPaused(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  SoundGroup* group = GroupPtr(receiver);
  SoundManager* manager = GetSoundManager();
  if (group != nullptr && manager != nullptr && count >= 1) manager->PauseGroup(group->GetName(), args::Bool(arguments, 0));
  return 0;
}

ScriptTask* GroupFade(ScriptObject* receiver, int32_t count, const int32_t* arguments, NodeParam param, bool latent) {
  if (count < 2) return nullptr;
  return FadeNode(GroupOf(receiver), nullptr, param, args::Float(arguments, 0), args::Float(arguments, 1), latent,
                  true);
}

template <NodeParam kParam>
int32_t GroupSet(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  GroupFade(receiver, count, arguments, kParam, false);
  return 0;
}

template <NodeParam kParam>
ScriptTask* GroupSetAndWait(ScriptObject* receiver, int32_t count, int32_t* arguments) {
  return GroupFade(receiver, count, arguments, kParam, true);
}

int32_t GroupIsMuted(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  SoundGroup* group = GroupPtr(receiver);
  args::PutBool(result, group != nullptr && group->IsMuted());
  return 0;
}

int32_t GroupIsPaused(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  SoundGroup* group = GroupPtr(receiver);
  args::PutBool(result, group != nullptr && group->IsPaused());
  return 0;
}

template <NodeParam kParam>
int32_t GroupGet(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  SoundNode* node = GroupOf(receiver);
  const float fallback = kParam == NodeParam::kVolume ? 1.0f : 0.0f;
  args::PutFloat(result, node ? GetParam(node, kParam) : fallback);
  return 0;
}

// Constants of "soundgroup": a symbol slot from the smallest pool.
Symbol* NewSymbolSlot(const Symbol& name) {
  Alloc::EnsureInit();
  void* memory = Alloc::GetFixed(sizeof(Symbol))->Alloc(sizeof(Symbol), kMemScriptType);
  return memory ? new (memory) Symbol(name) : nullptr;
}

class SoundGroupType : public HandleValueType {
 public:
  SoundGroupType() : HandleValueType("soundgroup", 0) {}

  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, GroupSetMuted);
    BindFunction(1, GroupSetPaused);
    BindFunction(2, GroupSet<NodeParam::kVolume>);
    BindFunction(3, GroupSet<NodeParam::kPan>);
    BindFunction(4, GroupSet<NodeParam::kPitch>);
    BindFunction(5, GroupSet<NodeParam::kReverb>);
    BindFunctionB(6, GroupSetAndWait<NodeParam::kVolume>);
    BindFunctionB(7, GroupSetAndWait<NodeParam::kPan>);
    BindFunctionB(8, GroupSetAndWait<NodeParam::kPitch>);
    BindFunctionB(9, GroupSetAndWait<NodeParam::kReverb>);
    BindFunction(10, GroupIsMuted);
    BindFunction(11, GroupIsPaused);
    BindFunction(12, GroupGet<NodeParam::kVolume>);
    BindFunction(13, GroupGet<NodeParam::kPan>);
    BindFunction(14, GroupGet<NodeParam::kPitch>);
    BindFunction(15, GroupGet<NodeParam::kReverb>);
    return GetBindResult();
  }

  void ConstructValue(void* value, const void* constant) override {
    SoundManager* manager = GetSoundManager();
    SoundNode* group = constant && manager ? manager->GetSound(*static_cast<const Symbol*>(constant)) : nullptr;
    new (value) WeakRef(group ? WeakRef::To(group, group->HandleField()) : WeakRef());
  }
  void DestroyValue(void* value) override { static_cast<WeakRef*>(value)->~WeakRef(); }
  void CopyValue(void* destination, const void* source) override {
    *static_cast<WeakRef*>(destination) = *static_cast<const WeakRef*>(source);
  }
  bool NewConstantFromText(void** constant, const char* text) override {
    if (constant == nullptr) return false;
    Symbol name;
    bool ok = false;
    MakeSymbolConstant(&name, &ok, text);
    *constant = NewSymbolSlot(name);
    return ok;
  }
  void* NewConstantFromStream(ResourceInput& input) override {
    Symbol name;
    ReadSymbolConstant(&name, input);
    return NewSymbolSlot(name);
  }
  void DeleteConstant(void* constant) override {
    if (constant == nullptr) return;
    static_cast<Symbol*>(constant)->~Symbol();
    Alloc::GetFixed(sizeof(Symbol))->Free(constant);
  }
};

// ==== "fsfx" ====

using EffectValue = RefPtr<FullScreenEffect>;

FullScreenEffect* EffectOf(ScriptObject* receiver) {
  return receiver ? reinterpret_cast<EffectValue*>(receiver)->Get() : nullptr;
}

int32_t EffectApply(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  FullScreenEffect* effect = EffectOf(receiver);
  if (effect != nullptr && count >= 1) FullScreenEffectManager::AddActive(effect, args::Float(arguments, 0));
  return 0;
}

ScriptTask* EffectFade(ScriptObject* receiver, int32_t count, const int32_t* arguments, bool latent) {
  FullScreenEffect* effect = EffectOf(receiver);
  if (effect == nullptr || count < 3) return nullptr;
  return Launch(new EffectWeightRamp(effect, args::Float(arguments, 0), args::Float(arguments, 1),
                                     args::Float(arguments, 2)),
                latent);
}

int32_t EffectFadeNative(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  EffectFade(receiver, count, arguments, false);
  return 0;
}

ScriptTask* EffectFadeAndWait(ScriptObject* receiver, int32_t count, int32_t* arguments) {
  return EffectFade(receiver, count, arguments, true);
}

EffectValue* NewEffectSlot(const Symbol& name) {
  FullScreenEffect* effect = FullScreenEffectManager::GetEffect(name);
  if (effect == nullptr) return nullptr;
  void* memory = AllocSlot(sizeof(EffectValue));
  return memory ? new (memory) EffectValue(effect) : nullptr;
}

class FsfxType : public HandleValueType {
 public:
  FsfxType() : HandleValueType("fsfx", 1) {}

  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, EffectApply);
    BindFunction(1, EffectFadeNative);
    BindFunctionB(2, EffectFadeAndWait);
    return GetBindResult();
  }

  void ConstructValue(void* value, const void* constant) override {
    new (value) EffectValue(constant ? static_cast<const EffectValue*>(constant)->Get() : nullptr);
  }
  void DestroyValue(void* value) override { static_cast<EffectValue*>(value)->~EffectValue(); }
  void CopyValue(void* destination, const void* source) override {
    *static_cast<EffectValue*>(destination) = *static_cast<const EffectValue*>(source);
  }
  void AttachValue(void*, ScriptObject* owner, ScriptFunction*) override {
    if (Creature* creature = handle_creatures::OwnerCreature(owner)) handle_creatures::ProcessEveryFrame(creature);
  }
  bool NewConstantFromText(void** constant, const char* text) override {
    if (constant == nullptr) return false;
    *constant = nullptr;
    if (text == nullptr || text[0] == '\0') return true;
    *constant = NewEffectSlot(Symbol(text));
    return *constant != nullptr;
  }
  void* NewConstantFromStream(ResourceInput& input) override { return NewEffectSlot(input.ReadSymbolRaw()); }
  void DeleteConstant(void* constant) override {
    if (constant == nullptr) return;
    static_cast<EffectValue*>(constant)->~EffectValue();
    FreeSlot(constant);
  }
};

// ==== "timer" ====

using TimerValue = RefPtr<ScriptTimer>;

ScriptTimer* TimerOf(ScriptObject* receiver) {
  return receiver ? reinterpret_cast<TimerValue*>(receiver)->Get() : nullptr;
}

int32_t TimerSetTarget(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  if (ScriptTimer* timer = TimerOf(receiver); timer != nullptr && count >= 1) {
    timer->SetTarget(ObjectArgument(arguments, 0));
  }
  return 0;
}

ScriptTask* TimerStart(ScriptObject* receiver, int32_t count, const int32_t* arguments, bool latent) {
  ScriptTimer* timer = TimerOf(receiver);
  if (timer == nullptr || count < 2) return nullptr;
  return Launch(timer->Start(args::Float(arguments, 0), args::Bool(arguments, 1)), latent);
}

int32_t TimerStartNative(ScriptObject* receiver, int32_t count, int32_t* arguments, void*) {
  TimerStart(receiver, count, arguments, false);
  return 0;
}

ScriptTask* TimerStartAndWait(ScriptObject* receiver, int32_t count, int32_t* arguments) {
  return TimerStart(receiver, count, arguments, true);
}

int32_t TimerStop(ScriptObject* receiver, int32_t, int32_t*, void*) {
  if (ScriptTimer* timer = TimerOf(receiver)) timer->Stop();
  return 0;
}

int32_t TimerIsRunning(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  ScriptTimer* timer = TimerOf(receiver);
  args::PutBool(result, timer != nullptr && timer->IsRunning());
  return 0;
}

int32_t TimerGetId(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  ScriptTimer* timer = TimerOf(receiver);
  args::PutInt(result, timer ? static_cast<int32_t>(console::ToAddr(timer)) : 0);
  return 0;
}

class TimerType : public HandleValueType {
 public:
  TimerType() : HandleValueType("timer", 0) {}

  bool Bind(ScriptClass* cls) override {
    if (!NativeType::Bind(cls)) return false;
    BindFunction(0, TimerSetTarget);
    BindFunction(1, TimerStartNative);
    BindFunction(2, TimerStop);
    BindFunction(3, TimerIsRunning);
    BindFunction(4, TimerGetId);
    BindFunctionB(5, TimerStartAndWait);
    return GetBindResult();
  }

  void ConstructValue(void* value, const void*) override { new (value) TimerValue(new ScriptTimer()); }
  void DestroyValue(void* value) override { static_cast<TimerValue*>(value)->~TimerValue(); }
  void CopyValue(void* destination, const void* source) override {
    *static_cast<TimerValue*>(destination) = *static_cast<const TimerValue*>(source);
  }
};

}  // namespace

NativeType* NewSoundType() { return new (kMemVrkScript) SoundValueType(); }
NativeType* NewFsfxType() { return new (kMemVrkScript) FsfxType(); }
NativeType* NewSoundGroupType() { return new (kMemVrkScript) SoundGroupType(); }
NativeType* NewTimerType() { return new (kMemVrkScript) TimerType(); }

}  // namespace vrk
