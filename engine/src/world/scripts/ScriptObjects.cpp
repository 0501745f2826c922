#include "world/scripts/ScriptObjects.h"

#include "console/core/Address.h"
#include "foundation/GarbageCollector.h"
#include "foundation/SymbolManager.h"
#include "script/ScriptExec.h"
#include "script/ScriptValue.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureWantedNames.h"
#include "world/scripts/ScriptEventSlots.h"
#include "world/creatures/StateStream.h"

namespace vrk {

namespace {

ScriptType ObjectReferenceKind() {
  ScriptType t;
  t.SetKind(ScriptKind::kObject);
  return t;
}

// Stores value in the object-reference slot at address, with the write
// barrier.
void StoreReference(void* address, ScriptObject* value) {
  *static_cast<uint32_t*>(address) = console::ToAddr(value);
  GarbageCollector::Shade(value);
}

// The symbol of a type's name index (a counted copy).
Symbol SymbolAt(uint16_t index) {
  return SymbolManager::s_instance ? Symbol(SymbolManager::s_instance->GetName(index)) : Symbol();
}

}  // namespace

// ---------------------------------------------------------------------------
// BaseScriptObject

BaseScriptObject::BaseScriptObject(ScriptClass* cls) : ScriptObject(cls) {}

BaseScriptObject::~BaseScriptObject() = default;

void BaseScriptObject::ContinueExecB() {}

// ---------------------------------------------------------------------------
// CreatureScriptObject

CreatureScriptObject::CreatureScriptObject(ScriptClass* cls) : BaseScriptObject(cls) {}

CreatureScriptObject::~CreatureScriptObject() = default;

void CreatureScriptObject::Start() { Initialise(StateReader::Empty()); }

void CreatureScriptObject::StopExec() {
  ScriptObject::StopExec();
  OnExecStopped();
}

void CreatureScriptObject::StoreInVariablesOfType(const Symbol& typeName, ScriptObject* value) {
  TypedVariableIterator it(this, ObjectReferenceKind());
  while (it.Next()) {
    if (it.Get()->GetType().GetNameIndex() != typeName.GetIndex()) continue;
    if (void* address = it.GetAddress()) StoreReference(address, value);
  }
}

void CreatureScriptObject::Initialise(StateReader& reader) {
  Creature* owner = owner_.get();
  Region* region = owner ? owner->GetRegion() : nullptr;
  // Variables typed with the class named like a creature hold that
  // creature's script object.
  {
    TypedVariableIterator it(this, ObjectReferenceKind());
    while (it.Next()) {
      const uint16_t typeName = it.Get()->GetType().GetNameIndex();
      if (typeName == 0) continue;
      Creature* named = FindCreatureByName(SymbolAt(typeName), region);
      ScriptObject* script = named ? named->GetScriptObject() : nullptr;
      if (script == nullptr) continue;
      if (void* address = it.GetAddress()) StoreReference(address, script);
    }
  }
  if (owner != nullptr && region != nullptr) {
    TypedVariableIterator it(this, ObjectReferenceKind());
    while (it.Next()) {
      const uint16_t typeName = it.Get()->GetType().GetNameIndex();
      if (typeName != 0) AddWantedName(region, SymbolAt(typeName), owner);
    }
    // Creatures created earlier that want this one.
    List<Creature*> wanting{kMemStlList};
    GetWantedBy(region, owner->GetName(), &wanting);
    for (Creature* other : wanting) {
      auto* script = dynamic_cast<CreatureScriptObject*>(other->GetScriptObject());
      if (script != nullptr) script->StoreInVariablesOfType(owner->GetName(), this);
    }
  }
  PreStart(0, reader);
  ScriptObject::Start();
}

bool CreatureScriptObject::ChangeState(int32_t k) {
  if (Creature* owner = owner_.get()) {
    const uint64_t flags = owner->GetFlagWord();
    if ((flags & Creature::kFlagResumeOnStateChange) != 0 && (flags & Creature::kFlagProcessHook) == 0) {
      owner->EnableMessageHook(Symbol("process_msg"));
    }
  }
  const ScriptClass* cls = GetClass();
  const bool valid = cls != nullptr && k > 0 && k < cls->States().GetCount() && k <= 0xFF;
  SetState(k);
  return valid;
}

bool CreatureScriptObject::HandleMessage(const CreatureMessage& message) {
  bool handled = false;
  // A behaviour may end (and leave the list) while it handles the message.
  List<Behavior*> snapshot{kMemStlList};
  snapshot = startedBehaviors_;
  for (Behavior* behavior : snapshot) {
    bool present = false;
    for (Behavior* b : startedBehaviors_) present = present || b == behavior;
    if (present && DispatchMessageToBehaviors(behavior, message)) handled = true;
  }
  return handled;
}

void CreatureScriptObject::ForgetBehavior(Behavior* behavior) {
  for (auto i = startedBehaviors_.begin(); i != startedBehaviors_.end(); ++i) {
    if (*i == behavior) {
      startedBehaviors_.erase(i);
      return;
    }
  }
}

void CreatureScriptObject::PreStart(int32_t, StateReader&) {
  if (Creature* owner = owner_.get()) owner->UpdateLighting(true);
}

void CreatureScriptObject::OnExecStopped() {}

void CreatureScriptObject::EmptyHook() {}

Behavior* CreatureScriptObject::StartBehavior(BehaviorFactory factory, const void* descriptor) {
  Creature* owner = owner_.get();
  if (owner == nullptr) return nullptr;
  Behavior* behavior = owner->AddBehavior(factory, descriptor, owner->GetClassData(), nullptr, this, RecordExtent(),
                                          owner->GetClassDataExtent());
  if (behavior != nullptr) startedBehaviors_.push_back(behavior);
  return behavior;
}

Creature* CreatureScriptObject::FindCreature(const Symbol& name) const {
  const Creature* owner = owner_.get();
  return FindCreatureByName(name, owner ? owner->GetRegion() : nullptr);
}

void CreatureScriptObject::DestroyStartedBehaviors() {
  while (!startedBehaviors_.empty()) {
    Behavior* behavior = startedBehaviors_.front();
    behavior->DestroyFromScript();  // removes it from the list
    if (!startedBehaviors_.empty() && startedBehaviors_.front() == behavior) startedBehaviors_.pop_front();
  }
}

// ---------------------------------------------------------------------------
// ScriptedObject

ScriptedObject::ScriptedObject(ScriptClass* cls) : CreatureScriptObject(cls) {}

ScriptedObject::~ScriptedObject() { DestroyAnimQueue(); }

void ScriptedObject::DestroyAnimQueue() {
  void* queue = animQueue_.get();
  animQueue_ = nullptr;
  if (queue != nullptr && deleteQueue_ != nullptr) deleteQueue_(queue);
}

bool ScriptedObject::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() == kMsgProcess && animQueue_.get() != nullptr && stepQueue_ != nullptr) {
    stepQueue_(animQueue_.get(), message.GetStep());
  }
  return CreatureScriptObject::HandleMessage(message);
}

// ---------------------------------------------------------------------------
// Events

namespace {

int32_t FireEvent(ScriptObject* object, int32_t slot, int32_t count, int32_t* arguments) {
  if (object == nullptr || slot < 0) return 0;
  ScriptFunction* handler = object->GetFunction(object->GetState(), static_cast<uint32_t>(slot));
  if (handler == nullptr) return 0;
  return CallScriptFunction(object, handler, count, arguments, nullptr);
}

}  // namespace

int32_t FireScriptEvent(ScriptObject* object) { return FireEvent(object, g_creatureEventSlotNoArg, 0, nullptr); }

int32_t FireScriptEvent(ScriptObject* object, int32_t argument) {
  return FireEvent(object, g_creatureEventSlotTimer, 1, &argument);
}

}  // namespace vrk
