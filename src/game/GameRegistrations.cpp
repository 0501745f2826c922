#include "game/GameRegistrations.h"

#include "world/HighlightBehaviors.h"  // flares

// The game's behaviours, script classes and sound categories are registered
// here as they are built; none is yet.
int RegisterGameBehaviors() {
  int registered = 0;
  // ---- flares: the lens flares ----
  registered += vrk::RegisterLensFlareBehaviors();
  // ---- end of flares ----
  return registered;
}
int RegisterScriptClasses() { return 0; }
int RegisterSoundCategories() { return 0; }
