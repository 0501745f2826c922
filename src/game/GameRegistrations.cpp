#include "game/GameRegistrations.h"

// The game's behaviours, script classes and sound categories are registered
// here as they are built; none is yet.
int RegisterGameBehaviors() { return 0; }
int RegisterScriptClasses() { return 0; }
int RegisterSoundCategories() { return 0; }
