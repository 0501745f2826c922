// Reading the argument slots of the creaturescript natives: ints, floats and
// bools by value, names as held symbols, creatures resolved from the address
// of their "creature" value, other native values by address. A slot beyond
// the argument count reads as 0 or null.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "script/NativeArguments.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk::creature_natives {

class Args {
 public:
  Args(ScriptObject* object, int32_t count, int32_t* words) : object_(object), count_(count), words_(words) {}

  // The script object as a creature's scripted object, and its creature;
  // null when missing (or when a script calls a native on an object of
  // another kind).
  ScriptedObject* Object() const { return dynamic_cast<ScriptedObject*>(object_); }
  Creature* Self() const {
    ScriptedObject* o = Object();
    return o ? o->GetOwner() : nullptr;
  }

  int32_t Count() const { return count_; }
  const int32_t* Words() const { return words_; }
  int32_t Int(int i) const { return Has(i) ? words_[i] : 0; }
  float Float(int i) const { return Has(i) ? native_args::Float(words_, i) : 0.0f; }
  bool Bool(int i) const { return (Int(i) & 0xFF) != 0; }
  // The name in slot i, held for as long as the returned symbol lives.
  Symbol Name(int i) const { return Has(i) ? native_args::Name(words_, i) : Symbol(); }
  // The native value whose address is in slot i, or null.
  template <class T>
  T* Value(int i) const {
    return Has(i) ? native_args::Value<T>(words_, i) : nullptr;
  }
  // The creature of the "creature" value in slot i; null for a null
  // address, an empty reference or a creature that has died.
  Creature* CreatureAt(int i) const {
    const WeakRef* ref = Value<WeakRef>(i);
    return ref ? ref->Get<Creature>() : nullptr;
  }

 private:
  bool Has(int i) const { return words_ != nullptr && i >= 0 && i < count_; }

  ScriptObject* object_;
  int32_t count_;
  int32_t* words_;
};

// Results.
inline void StoreInt(void* result, int32_t value) { native_args::PutInt(result, value); }
inline void StoreFloat(void* result, float value) { native_args::PutFloat(result, value); }
inline void StoreBool(void* result, bool value) { native_args::PutBool(result, value); }
inline void StorePointer(void* result, const void* object) { StoreInt(result, static_cast<int32_t>(console::ToAddr(object))); }
// A creature result: the result value (a "creature" value) refers to the
// creature (counted assignment; null gives the empty reference).
inline void StoreCreature(void* result, Creature* creature) {
  if (result == nullptr) return;
  WeakRef* value = static_cast<WeakRef*>(result);
  if (creature == nullptr) {
    value->Reset();
  } else {
    *value = creature->GetWeakRef();
  }
}
// A name result: held by the result as a string value holds its symbol.
void StoreName(void* result, const Symbol& name);
// A position or rotation result in place (four floats).
inline void StoreVector(void* result, const Vector4& v) {
  if (result) std::memcpy(result, &v, sizeof v);
}

}  // namespace vrk::creature_natives
