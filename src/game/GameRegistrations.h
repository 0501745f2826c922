// What the game registers with the engine at start-up: its behaviours in
// the behaviour registry, its script classes and its sound categories. Each
// returns how many it registered.
#pragma once

// The engine's behaviour types, then the game's 85 type names (a name
// already registered keeps its first factory).
int RegisterGameBehaviors();
int RegisterScriptClasses();
int RegisterSoundCategories();

// The game's behaviour type names in registration order (null outside
// 0 .. kGameBehaviorTypeCount - 1).
inline constexpr int kGameBehaviorTypeCount = 85;
const char* GameBehaviorTypeName(int index);
