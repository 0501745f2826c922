#include "game/GameRegistrations.h"

#include "world/creatures/HighlightBehaviors.h"  // flares
#include "game/cinematics/LevelCinematics.h"  // level cinematics
#include "game/scripting/GameScriptTypes.h"  // the game's script types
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
  // ---- level cinematics ----
  game::InstallLevelCinematics();
  // ---- end of level cinematics ----
  // ---- the game's script types: the 24 classes of package "native" ----
  registered += game::RegisterGameScriptTypes();
  // ---- end of the game's script types ----
  return registered;
}
int RegisterSoundCategories() { return 0; }
