// The engine's native types of the package "native" that are values or
// plain script-object classes: "position", "color", "rotation",
// "modelsetmanager", "terrain", "waypoints" and "basescript". Each factory
// allocates a new descriptor (memory category vrkScript) for
// RegisterEngineNativeTypes to add to the VM; the value sizes and alignments
// are part of the compiled scripts' interface:
//
//   type               kind    size / align   value
//   "position"         value   16 / 16        x, y, z and a fourth word nothing reads
//   "color"            value   16 / 4         four floats
//   "modelsetmanager"  value    1 / 4         nothing
//   "rotation"         value   16 / 16        angles x, y, z in radians, a fourth word
//   "terrain"          value    4 / 4         one pointer word, null by default
//   "waypoints"        value   16 / 4         a NamedPointList
//   "basescript"       class   -              BaseScriptObject
//
// Also the constant helpers that native types with symbol constants share.
#pragma once
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "script/NativeType.h"
#include "world/regions/NamedPoint.h"

namespace vrk {

NativeType* NewPositionType();
NativeType* NewColorType();
NativeType* NewModelSetManagerType();
NativeType* NewRotationType();
NativeType* NewTerrainType();
NativeType* NewWaypointsType();
NativeType* NewBaseScriptType();

// A symbol constant from text: *slot (a constructed Symbol) becomes the text
// interned, one leading '$' skipped, holding one count; *success is set.
void MakeSymbolConstant(Symbol* slot, bool* success, const char* text);
// A symbol constant from a stream: *slot (a constructed Symbol) becomes the
// symbol of the next 16-bit index of the input's symbol table, holding one
// count.
void ReadSymbolConstant(Symbol* slot, ResourceInput& input);

// Reads the stream form of a "waypoints" constant into list (which must be
// empty): int32 n, then n points of {x, y, z, name A, name B (zero-terminated
// texts), int32, float, float, name C, name D, int32, sound name, float, u8
// flag}, each value aligned to its size. False, with a report, for a negative
// n or a stream that ends inside a point; the points read before stay.
bool ReadNamedPointList(ResourceInput& input, NamedPointList& list);

}  // namespace vrk
