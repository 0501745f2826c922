// The natives of "basescript", the class of scripts that no engine object
// owns: current state, position/rotation/colour makers, debug prints and
// traces, random numbers and distance. Bound by function index:
//
//   0 GetCurrentState() -> int           6 TraceName(name)
//   1 MakePosition(x, y, z) -> position  7 TraceFloat(float)
//   2 MakeRotation(x, y, z) -> rotation  8 RandomFloat(low, high) -> float
//   3 MakeColor(r, g, b, a) -> color     9 RandomInt(low, high) -> int
//   4 PrintName(name)                   10 Distance(position, position) -> float
//   5 PrintFloat(float)
#pragma once
#include "script/NativeType.h"

namespace vrk {

// Binds the eleven natives into the class type is bound to.
void BindBaseScriptNatives(NativeType& type);

}  // namespace vrk
