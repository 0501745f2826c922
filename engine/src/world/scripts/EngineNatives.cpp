#include "world/scripts/EngineNatives.h"

#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "script/ScriptVM.h"
#include "world/creatures/CreatureNativeTypes.h"
#include "world/creatures/CreatureScriptType.h"
#include "world/scripts/EngineNativeTypes.h"
#include "world/scripts/ScriptHandles.h"

namespace vrk {
namespace {

struct EngineTypeEntry {
  const char* name;
  NativeType* (*create)();
};

// The engine's native types in registration order.
constexpr EngineTypeEntry kEngineTypes[] = {
    {"position", &NewPositionType},
    {"sound", &NewSoundType},
    {"soundscript", &NewSoundScriptType},
    {"color", &NewColorType},
    {"creature", &NewCreatureType},
    {"fsfx", &NewFsfxType},
    {"modelsetmanager", &NewModelSetManagerType},
    {"rotation", &NewRotationType},
    {"soundgroup", &NewSoundGroupType},
    {"terrain", &NewTerrainType},
    {"timer", &NewTimerType},
    {"waypoints", &NewWaypointsType},
    {"basecreaturescript", &NewBaseCreatureScriptType},
    {"basescript", &NewBaseScriptType},
    {"creaturescript", &NewCreatureScriptType},
};

}  // namespace

void RegisterEngineNativeTypes() {
  ScriptVM* vm = ScriptVM::Get();
  if (vm == nullptr) {
    ReportError("RegisterEngineNativeTypes: there is no script VM\n");
    return;
  }
  for (const EngineTypeEntry& entry : kEngineTypes) {
    // The registries hold the type; this reference goes with the loop.
    RefPtr<NativeType> type(entry.create());
    if (type.Get() == nullptr) {
      ReportError("RegisterEngineNativeTypes: no memory for native type '%s'\n", entry.name);
      continue;
    }
    vm->AddNativeType(type.Get());
  }
}

}  // namespace vrk
