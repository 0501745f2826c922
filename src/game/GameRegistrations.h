// What the game registers with the engine at start-up: its behaviours in
// the behaviour registry, its script classes and its sound categories. Each
// returns how many it registered.
#pragma once

int RegisterGameBehaviors();
int RegisterScriptClasses();
int RegisterSoundCategories();
