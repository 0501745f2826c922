#include "game/scripting/Vx2CreatureScript.h"

#include "foundation/MemCategory.h"
#include "game/cinematics/LevelCinematics.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureScriptArgs.h"

namespace game {

namespace {

using vrk::creature_natives::Args;

// 0 GetPlayer() -> creature
int32_t GetPlayer(vrk::ScriptObject*, int32_t, int32_t*, void* result) {
  vrk::creature_natives::StoreCreature(result, vrk::GetPlayerCreature());
  return 0;
}

// 1 PlayCinematic(name)
int32_t PlayCinematic(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  vrk::Creature* self = a.Self();
  PlayLevelCinematic(name, self != nullptr ? self->GetRegion() : nullptr);
  return 0;
}

}  // namespace

bool Vx2CreatureScript::HandleMessage(const vrk::CreatureMessage& message) {
  // The log of the level cinematics watches their broadcasts but leaves
  // them to every other listener.
  NoteLevelCinematicMessage(message);
  return vrk::ScriptedObject::HandleMessage(message);
}

Vx2CreatureScriptType::Vx2CreatureScriptType()
    : vrk::NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol("vx2creaturescript"))) {}

bool Vx2CreatureScriptType::Bind(vrk::ScriptClass* cls) {
  if (!vrk::NativeType::Bind(cls)) return false;
  BindFunction(kNativeGetPlayer, &GetPlayer);
  BindFunction(kNativePlayCinematic, &PlayCinematic);
  return GetBindResult();
}

vrk::ScriptObject* Vx2CreatureScriptType::CreateObject(vrk::ScriptClass* cls) {
  if (cls == nullptr) return nullptr;
  return new Vx2CreatureScript(cls);
}

vrk::NativeType* NewVx2CreatureScriptType() { return new (vrk::kMemVrkScript) Vx2CreatureScriptType; }

}  // namespace game
