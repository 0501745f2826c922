// Operations on typed script values (construct, copy, assign, destroy and the
// collector's marking), and iteration over the variables of a class chain.
//
// All value operations take a descriptor and the address of the value.
// Kinds 14 and 15 never occur in valid data; the operations leave them, and
// the kinds without operations (0, 7 and 8 but for marking, 9, 12), alone.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "script/ScriptType.h"

namespace vrk {

class ScriptClass;
class ScriptObject;

class ScriptValue {
 public:
  // Default construction.
  static void Init(const ScriptType& type, void* value);
  // Construction from a variable's initial value word (see ScriptVariable).
  // An object reference whose initial value is a class gets a new object of
  // that class, started. Such objects nest at most 32 deep, and one
  // top-level initial value makes a bounded number of objects: past that it
  // is refused with one report, the variable stays null and every object
  // made for it is freed.
  static void ConstructFrom(const ScriptType& type, void* value, uint32_t initial);
  static void ConstructFrom(const ScriptVariable& variable, void* value) {
    ConstructFrom(variable.GetType(), value, variable.GetInitialWord());
  }
  // Construction as a copy of source; a null source gives the default value.
  static void CopyConstruct(const ScriptType& type, void* value, const void* source);
  // Assignment to a constructed value.
  static void Assign(const ScriptType& type, void* value, const void* source);
  // Releases what the value holds.
  static void Destroy(const ScriptType& type, void* value);
  // Shades the collected objects the value references.
  static void Mark(const ScriptType& type, const void* value);

  // A string slot takes or gives back a reference to a symbol. Only
  // references that slots took are given back: a release of an index that
  // no slot holds a reference to does nothing (a script can write any 16
  // bits where a string slot is read).
  static void HoldSymbol(uint16_t index);
  static void ReleaseSymbol(uint16_t index);

  // True when destroying a value of the type does something (kinds 4 and
  // 10, and arrays of them): the instance data of such variables must be
  // released.
  static bool NeedsDestroy(const ScriptType& type);
  // True when the value can reference collected objects (kinds 7, 8, 11 and
  // arrays of them).
  static bool NeedsMark(const ScriptType& type);

 private:
  static void ConstructInitialObject(const ScriptType& type, void* value, ScriptClass* cls);
};

// Visits the variables of a class, then those of its parent, and so on up
// the chain.
class VariableIterator {
 public:
  explicit VariableIterator(const ScriptClass* cls);
  // Moves to the next variable; false at the end.
  bool Next();
  const ScriptVariable* Get() const { return current_; }
  // The class that declares the current variable.
  const ScriptClass* GetClass() const { return cls_; }

 private:
  const ScriptClass* cls_;
  const ScriptVariable* current_ = nullptr;
  int index_ = -1;
  int depth_ = 0;
};

// As VariableIterator, but each instance offset only once, at its first
// (most derived) variable.
class FilteredVariableIterator {
 public:
  explicit FilteredVariableIterator(const ScriptClass* cls);
  bool Next();
  const ScriptVariable* Get() const { return it_.Get(); }
  const ScriptClass* GetClass() const { return it_.GetClass(); }

 private:
  // Records offset; false when it was visited before.
  bool Visit(uint16_t offset);

  VariableIterator it_;
  Array<uint16_t> visited_{kStlMiscCategory};  // sorted
};

// Walks an object's variables like FilteredVariableIterator and stops only
// at variables whose type matches wanted: a wanted kind 0 matches every
// variable; for kinds 9 to 13 without a type name the kind alone decides;
// otherwise ScriptType::Equals decides.
class TypedVariableIterator {
 public:
  TypedVariableIterator(ScriptObject* object, const ScriptType& wanted);
  bool Next();
  const ScriptVariable* Get() const { return it_.Get(); }
  // The current variable's value in the object's instance data.
  void* GetAddress() const;

 private:
  bool Matches(const ScriptType& type) const;

  ScriptObject* object_;
  ScriptType wanted_;  // a copy: callers may pass a temporary
  FilteredVariableIterator it_;
};

}  // namespace vrk
