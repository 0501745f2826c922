// The native types of the package "native" that stand for creatures:
// "creature", a value type holding a weak reference to a Creature, and
// "basecreaturescript", the class type whose objects are
// CreatureScriptObjects. The start-up registers them with the others.
#pragma once
#include <cstdint>

#include "script/NativeType.h"

namespace vrk {

// "creature": 4-byte values aligned to 4, each a vrk::WeakRef. A value
// whose creature has died reads as empty. Native 0: GetScriptObject.
class CreatureType : public NativeType {
 public:
  CreatureType();
  bool Bind(ScriptClass* cls) override;
  // Always an empty reference (the constant is ignored).
  void ConstructValue(void* value, const void* constant) override;
  void DestroyValue(void* value) override;
  // Copying a slot onto itself changes nothing.
  void CopyValue(void* destination, const void* source) override;

  // Native 0: the creature's script object (null for an empty or dead
  // reference), shaded when stored.
  static int32_t GetScriptObject(ScriptObject* receiver, int32_t count, int32_t* arguments, void* result);
};

// "basecreaturescript": CreateObject gives a CreatureScriptObject with no
// owner; binds no natives.
class BaseCreatureScriptType : public NativeType {
 public:
  BaseCreatureScriptType();
  ScriptObject* CreateObject(ScriptClass* cls) override;
};

// New descriptors (category Script Type) for registration.
NativeType* NewCreatureType();
NativeType* NewBaseCreatureScriptType();

}  // namespace vrk
