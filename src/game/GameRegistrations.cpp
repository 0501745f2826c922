#include "game/GameRegistrations.h"

#include "world/creatures/HighlightBehaviors.h"  // flares
#include "game/cinematics/LevelCinematics.h"  // level cinematics
#include "game/scripting/Vx2CreatureScript.h"  // level cinematics
#include "script/ScriptVM.h"  // level cinematics

// The game's behaviours, script classes and sound categories are registered
// here as they are built; none is yet.
int RegisterGameBehaviors() {
  int registered = 0;
  // ---- flares: the lens flares ----
  registered += vrk::RegisterLensFlareBehaviors();
  // ---- end of flares ----
  return registered;
}
int RegisterScriptClasses() {
  int registered = 0;
  // ---- level cinematics: the level scripts' class ----
  game::InstallLevelCinematics();
  if (vrk::ScriptVM* vm = vrk::ScriptVM::Get()) {
    vrk::RefPtr<vrk::NativeType> type(game::NewVx2CreatureScriptType());
    if (type) {
      vm->AddNativeType(type.Get());
      ++registered;
    }
  }
  // ---- end of level cinematics ----
  return registered;
}
int RegisterSoundCategories() { return 0; }
