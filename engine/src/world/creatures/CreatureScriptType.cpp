#include "world/creatures/CreatureScriptType.h"

#include "script/ScriptClass.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {

namespace {

int32_t DeclarationSlot(const ScriptClass* cls, int32_t index) {
  const Array<ScriptFunctionDecl>& decls = cls->Declarations();
  return index < decls.GetCount() ? decls[index].slot : -1;
}

}  // namespace

CreatureScriptType::CreatureScriptType()
    : NativeType(SymbolPair(Symbol("native")), SymbolPair(Symbol("creaturescript"))) {}

bool CreatureScriptType::Bind(ScriptClass* cls) {
  if (!NativeType::Bind(cls)) return false;
  BindCreatureScriptNatives(this);
  const Array<ScriptVariable>& vars = cls->Variables();
  for (int i = 0; i < 3; ++i) s_varOffset[i] = i < vars.GetCount() ? vars[i].GetOffset() : 0;
  s_eventSlotNoArg = DeclarationSlot(cls, kEventDeclNoArg);
  s_eventSlotTimer = DeclarationSlot(cls, kEventDeclTimer);
  return GetBindResult();
}

ScriptObject* CreatureScriptType::CreateObject(ScriptClass* cls) {
  if (cls == nullptr) return nullptr;
  return new ScriptedObject(cls);
}

NativeType* NewCreatureScriptType() { return new (kMemVrkScript) CreatureScriptType; }

}  // namespace vrk
