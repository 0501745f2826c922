// The creaturescript natives' binding, split by theme over three files.
#pragma once
#include "script/NativeType.h"

namespace vrk::creature_natives {

// The own creature, its animations and messages, lookups and hooks.
void BindCoreNatives(NativeType* type);
// Model sets, render objects, terrain models and render channels.
void BindRenderNatives(NativeType* type);
// Items, modifiers, portals, regions, music and sound.
void BindWorldNatives(NativeType* type);

}  // namespace vrk::creature_natives
