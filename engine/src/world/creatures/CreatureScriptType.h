// The native type "creaturescript": the class type whose objects are
// ScriptedObjects, the script objects of creatures whose scripts use the
// creature natives. Binding its class stores the 82 natives by function
// index and caches the class values native code reads: the offsets of the
// class's variables 0 to 2 (read by the "playanimation" behaviour) and the
// dispatch slots of its declarations 14 and 65 (the events FireScriptEvent
// calls).
#pragma once
#include <cstdint>

#include "script/NativeType.h"
#include "world/scripts/ScriptEventSlots.h"

namespace vrk {

class CreatureScriptType : public NativeType {
 public:
  // Declarations whose dispatch slots are cached.
  static constexpr int32_t kEventDeclNoArg = 14;
  static constexpr int32_t kEventDeclTimer = 65;

  CreatureScriptType();
  // NativeType::Bind, the natives by function index, then the cached
  // values; the bound flag.
  bool Bind(ScriptClass* cls) override;
  // A new ScriptedObject of the class (category Script Inst).
  ScriptObject* CreateObject(ScriptClass* cls) override;

  // The cached values (one storage with the event code's).
  static inline uint16_t (&s_varOffset)[3] = g_creatureVarOffset;
  static inline int32_t& s_eventSlotNoArg = g_creatureEventSlotNoArg;
  static inline int32_t& s_eventSlotTimer = g_creatureEventSlotTimer;
};

// A new descriptor (category vrkScript) for registration.
NativeType* NewCreatureScriptType();

}  // namespace vrk
