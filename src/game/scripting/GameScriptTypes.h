// The game's native script types: the 24 classes of the package "native"
// that level scripts are written against, and their registration with the
// script VM. Value types are small values scripts hold in variables
// (symbols, a named creature reference, empty values); object types make
// the script objects that scripts run in. The natives of each class are
// bound by the class's own family as they are built; "vx2creaturescript"
// binds its natives here.
#pragma once
#include <cstdint>

#include "foundation/HandleData.h"
#include "foundation/Symbol.h"
#include "game/scripting/DetectorScript.h"
#include "game/scripting/DeviceScripts.h"
#include "script/NativeType.h"
#include "world/scripts/ScriptObjects.h"

namespace game {

// The 25 names, interned once (InitScriptClassNames) in this order.
enum ScriptClassName : int32_t {
  kKeycode,
  kNative,
  kObjective,
  kMonsterScript,
  kDoor,
  kDialogScript,
  kHudMessage,
  kLogin,
  kMapName,
  kNanokey,
  kVX2CreatureScript,
  kObjectiveMarker,
  kComputerScript,
  kDetectorScript,
  kEballScript,
  kDispatcherScript,
  kGiantMortarScript,
  kGeneratorScript,
  kGlobalDataScript,
  kMemorialWallScript,
  kMissionDataScript,
  kSignalFaceScript,
  kSimpleDetectorScript,
  kSpiderbotScript,
  kSplinerScript,
  kScriptClassNameCount,
};
void InitScriptClassNames();
const vrk::Symbol& ScriptClassNameSymbol(ScriptClassName name);

// The value of a "door": a named creature reference, looked up later.
struct NamedCreatureValue {
  console::Ptr32<vrk::HandleEntry> entry;  // counted; null while unresolved
  vrk::Symbol name;                        // counted
  uint8_t lookedUp = 0;
};
static_assert(sizeof(NamedCreatureValue) == 8, "a door value is 8 bytes");

// The value of a "dialogscript": one 4-byte reference to a dialog script;
// its initialisers (from text or a symbol of the stream) are references too.
// Dialog scripts belong to campaign, which installs what a reference does;
// without that values and initialisers stay empty (all zero).
inline constexpr int32_t kDialogScriptValueSize = 4;
struct DialogScriptValueOps {
  // Into raw memory: the reference to the script of that name (the empty
  // name gives an empty reference).
  void (*make)(void* at, const vrk::Symbol& name);
  // Into raw memory: a copy of source (null: an empty reference).
  void (*copyConstruct)(void* at, const void* source);
  void (*assign)(void* destination, const void* source);
  void (*destroy)(void* value);
};
void SetDialogScriptValueOps(const DialogScriptValueOps* ops);

// The script objects of the object types.
class MonsterScript : public vrk::CreatureScriptObject {
 public:
  explicit MonsterScript(vrk::ScriptClass* cls) : vrk::CreatureScriptObject(cls) {}
};
class SpiderbotScript : public MonsterScript {
 public:
  explicit SpiderbotScript(vrk::ScriptClass* cls) : MonsterScript(cls) {}
};
// The scripted objects of the remaining creature classes, one type each.
template <ScriptClassName N>
class GameScriptedObject : public vrk::ScriptedObject {
 public:
  explicit GameScriptedObject(vrk::ScriptClass* cls) : vrk::ScriptedObject(cls) {}
};
using ComputerScript = GameScriptedObject<kComputerScript>;
using EballScript = GameScriptedObject<kEballScript>;
using GeneratorScript = GameScriptedObject<kGeneratorScript>;
using MemorialWallScript = GameScriptedObject<kMemorialWallScript>;
using SignalFaceScript = GameScriptedObject<kSignalFaceScript>;
using SimpleDetectorScript = GameScriptedObject<kSimpleDetectorScript>;
using SplinerScript = GameScriptedObject<kSplinerScript>;
// The data classes' objects, owned by no creature.
template <ScriptClassName N>
class GameDataScript : public vrk::ScriptObject {
 public:
  explicit GameDataScript(vrk::ScriptClass* cls) : vrk::ScriptObject(cls) {}
};
using GlobalDataScript = GameDataScript<kGlobalDataScript>;
using MissionDataScript = GameDataScript<kMissionDataScript>;

// A new descriptor (category vrkScript) of the type of that name; null for
// "native" or a name outside the table.
vrk::NativeType* NewGameScriptType(ScriptClassName name);
// Adds the 24 descriptors to the VM in their fixed order (each replacing
// and releasing one registered earlier under its names); how many.
int RegisterGameScriptTypes();

}  // namespace game
