#include "world/creatures/CreatureNativeTypes.h"

#include <new>

#include "foundation/GarbageCollector.h"
#include "foundation/WeakRef.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {

namespace {

SymbolPair NativePackage() { return SymbolPair(Symbol("native")); }

WeakRef* Slot(void* value) { return static_cast<WeakRef*>(value); }

}  // namespace

// ---------------------------------------------------------------------------
// "creature"

CreatureType::CreatureType() : NativeType(NativePackage(), SymbolPair(Symbol("creature")), 4, 4, 0) {}

bool CreatureType::Bind(ScriptClass* cls) {
  NativeType::Bind(cls);
  BindFunction(0, &CreatureType::GetScriptObject);
  return GetBindResult();
}

void CreatureType::ConstructValue(void* value, const void*) { new (value) WeakRef(); }

void CreatureType::DestroyValue(void* value) { Slot(value)->Reset(); }

void CreatureType::CopyValue(void* destination, const void* source) {
  if (destination == source) return;
  *Slot(destination) = *static_cast<const WeakRef*>(source);
}

int32_t CreatureType::GetScriptObject(ScriptObject* receiver, int32_t, int32_t*, void* result) {
  if (result == nullptr) return 0;
  const WeakRef* ref = receiver ? reinterpret_cast<const WeakRef*>(receiver) : nullptr;
  const Creature* creature = ref ? ref->Get<Creature>() : nullptr;
  ScriptObject* object = creature ? creature->GetScriptObject() : nullptr;
  *static_cast<uint32_t*>(result) = console::ToAddr(object);
  GarbageCollector::Shade(object);
  return 0;
}

// ---------------------------------------------------------------------------
// "basecreaturescript"

BaseCreatureScriptType::BaseCreatureScriptType()
    : NativeType(NativePackage(), SymbolPair(Symbol("basecreaturescript"))) {}

ScriptObject* BaseCreatureScriptType::CreateObject(ScriptClass* cls) { return new CreatureScriptObject(cls); }

// ---------------------------------------------------------------------------

NativeType* NewCreatureType() { return new (kMemScriptType) CreatureType; }

NativeType* NewBaseCreatureScriptType() { return new (kMemScriptType) BaseCreatureScriptType; }

}  // namespace vrk
