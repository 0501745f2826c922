// The game's script class "vx2creaturescript", from which the level scripts
// of placed creatures derive: its objects are creature script objects that
// hear the game's messages first, and its natives are the game's. Of those,
// the player (0) and the level cinematic (1) are built.
#pragma once
#include <cstdint>

#include "script/NativeType.h"
#include "world/scripts/ScriptObjects.h"

namespace game {

class Vx2CreatureScript : public vrk::ScriptedObject {
 public:
  explicit Vx2CreatureScript(vrk::ScriptClass* cls) : vrk::ScriptedObject(cls) {}
  // The game's hook (the level cinematics' log), then the base handling;
  // handled when either handled it.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
};

enum Vx2CreatureScriptNative : int32_t {
  kNativeGetPlayer = 0,     // -> the player creature (none when there is none)
  kNativePlayCinematic = 1, // (name): the level cinematic of that name, started
};

class Vx2CreatureScriptType : public vrk::NativeType {
 public:
  Vx2CreatureScriptType();
  bool Bind(vrk::ScriptClass* cls) override;
  // A new Vx2CreatureScript of the class (category Script Inst).
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override;
};

// A new descriptor (category vrkScript) for registration.
vrk::NativeType* NewVx2CreatureScriptType();

}  // namespace game
