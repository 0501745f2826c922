// The natives of "monsterscript" that campaign serves itself, bound over
// the shared table (which gives every slot no effect).
#include "sp/scripting/MonsterNatives.h"

#include <cctype>
#include <string>

#include "foundation/DebugOutput.h"
#include "script/ScriptClass.h"
#include "sp/ai/AIMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureScriptArgs.h"

namespace sp {

namespace {

using vrk::creature_natives::Args;

vrk::CreatureScriptObject* Script(vrk::ScriptObject* o) { return dynamic_cast<vrk::CreatureScriptObject*>(o); }

bool Declared(vrk::NativeType* type, int32_t index) {
  vrk::ScriptClass* cls = type->GetBoundClass();
  return cls != nullptr && index >= 0 && index < cls->Functions().GetCount();
}

// 24: the revival signal to the script's own creature; only a waiting
// "death" behaviour takes it.
int32_t SignalRevival(vrk::ScriptObject* o, int32_t, int32_t*, void*) {
  vrk::CreatureScriptObject* script = Script(o);
  if (vrk::Creature* self = script != nullptr ? script->GetOwner() : nullptr) {
    self->SendMessage(vrk::CreatureMessage(aimsg::kReviveSignal, 0, nullptr));
  }
  return 0;
}

// 27: the creature of that name (looked up lower-cased), or none with a
// report.
int32_t CreatureByName(vrk::ScriptObject* o, int32_t n, int32_t* w, void* result) {
  const Args a(o, n, w);
  const vrk::Symbol given = a.Name(0);
  std::string text = given.IsEmpty() ? std::string() : std::string(given.GetText());
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  vrk::CreatureScriptObject* script = Script(o);
  vrk::Creature* self = script != nullptr ? script->GetOwner() : nullptr;
  vrk::Creature* found = nullptr;
  if (!text.empty() && script != nullptr) found = script->FindCreature(vrk::Symbol(text.c_str()));
  if (found == nullptr) {
    const char* own = self != nullptr ? self->GetName().GetText() : "";
    if (text.empty()) {
      vrk::GetDebugStream().Printf("CreatureByName: Script '%s' could not find creature with no name\n", own);
    } else {
      vrk::GetDebugStream().Printf("CreatureByName: Script '%s' could not find creature named '%s'\n", own,
                                   given.GetText());
    }
  }
  vrk::creature_natives::StoreCreature(result, found);
  return 0;
}

}  // namespace

void BindMonsterNatives(vrk::NativeType* type) {
  if (type == nullptr) return;
  if (Declared(type, kNativeSignalRevival)) type->BindFunction(kNativeSignalRevival, &SignalRevival);
  if (Declared(type, kNativeCreatureByName)) type->BindFunction(kNativeCreatureByName, &CreatureByName);
}

}  // namespace sp
