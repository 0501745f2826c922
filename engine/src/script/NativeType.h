// Native types: the engine's side of script classes declared native. A
// vrk::NativeType is registered under a package name and a type name; when a
// class of that name is linked, its Bind stores native callbacks into the
// class's function entries by function index (the indexes are fixed by the
// compiled scripts). Value types also supply the operations that build, copy
// and release values of the type inside script variables.
//
// Calling convention of native callbacks:
//  - object: the object the function was called on (for natives of value
//    types, the address of the value);
//  - arguments: count consecutive 32-bit slots in declaration order: int,
//    enum and float by value; bool and char in the low byte; a string as a
//    16-bit symbol index in the low half; an object reference as a
//    ScriptObject address (null allowed); arrays and native values as the
//    address of the value;
//  - result: null when the declaration returns nothing; otherwise written
//    with the width of the return kind (1 byte for bool and char, a string
//    symbol stored as ScriptValue::Assign stores it, 32 bits for int, enum,
//    float and object references, native values in place).
// A latent native returns a task (a collected object with the exec's
// IsRunning, Kill and Update operations) or null when nothing remains to
// wait for.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/GarbageCollector.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "script/SymbolPair.h"

namespace vrk {

class ResourceInput;
class ScriptClass;
class ScriptObject;
struct ScriptFunction;
class ScriptTask;

using NativeFunction = int32_t (*)(ScriptObject* object, int32_t count, int32_t* arguments, void* result);
using LatentNativeFunction = ScriptTask* (*)(ScriptObject* object, int32_t count, int32_t* arguments);

class NativeType : public RefObject {
 public:
  // Class form: no values; value size and alignment 0.
  NativeType(const SymbolPair& packageName, const SymbolPair& typeName);
  // Value form: values of valueSize bytes aligned to alignment; attach = 1
  // for types whose values must be attached to their owning object.
  NativeType(const SymbolPair& packageName, const SymbolPair& typeName, int32_t valueSize,
             int32_t alignment, uint8_t attach);

  // Virtual operations.
  ~NativeType() override;
  // A text for the type; empty here. The VM does not call it.
  virtual const char* GetText() const;
  // Makes this the class's native type and remembers the class. Derived
  // types call this first, then bind their functions, and return the bind
  // result.
  virtual bool Bind(ScriptClass* cls);
  // A plain ScriptObject of the class (memory category Script Inst); value
  // types return null.
  virtual ScriptObject* CreateObject(ScriptClass* cls);
  // Builds a value in place from a constant, or the default value when the
  // constant is null.
  virtual void ConstructValue(void* value, const void* constant);
  // Releases what a value holds.
  virtual void DestroyValue(void* value);
  // Assigns one constructed value to another.
  virtual void CopyValue(void* destination, const void* source);
  // Called for each listed instance variable of the type when an object
  // starts (function is null then), and for listed locals when a frame is
  // made.
  virtual void AttachValue(void* value, ScriptObject* owner, ScriptFunction* function);
  // Parses a constant from text; stores null and succeeds here.
  virtual bool NewConstantFromText(void** constant, const char* text);
  // Frees a constant made by NewConstantFromText or NewConstantFromStream.
  virtual void DeleteConstant(void* constant);
  // Reads the constant form of an initial value; null here.
  virtual void* NewConstantFromStream(ResourceInput& input);

  // Stores callback as the native callback of function entry index of the
  // bound class. An index outside the class's functions (or no bound class)
  // is reported and stores nothing; false then.
  bool BindFunction(int32_t index, NativeFunction callback);
  // The same for latent natives.
  bool BindFunctionB(int32_t index, LatentNativeFunction callback);

  const SymbolPair& GetPackageName() const { return packageName_; }
  const SymbolPair& GetTypeName() const { return typeName_; }
  bool IsValueType() const { return isValueType_ != 0; }
  bool IsAttached() const { return attach_ != 0; }
  int32_t GetValueSize() const { return valueSize_; }
  int32_t GetAlignment() const { return alignment_; }
  ScriptClass* GetBoundClass() const { return boundClass_.get(); }
  bool GetBindResult() const { return bindResult_ != 0; }
  // Forgets the bound class (the class is going away).
  void Unbind() { boundClass_ = nullptr; }

 protected:
  void SetBindResult(bool ok) { bindResult_ = ok ? 1 : 0; }

 private:
  bool StoreCallback(int32_t index, NativeFunction callback, bool latent);

  SymbolPair packageName_;
  SymbolPair typeName_;
  uint8_t isValueType_ = 0;
  uint8_t attach_ = 0;
  int32_t valueSize_ = 0;
  int32_t alignment_ = 0;
  console::Ptr32<ScriptClass> boundClass_;
  uint8_t bindResult_ = 1;
};

// Latent callbacks share the callback slot of a function entry; the
// interpreter reads a latent native's slot back through this.
// (The cast goes through the generic function type, which converts to and
// from every function pointer type.)
using AnyFunction = void (*)();
inline LatentNativeFunction AsLatent(NativeFunction f) {
  return reinterpret_cast<LatentNativeFunction>(reinterpret_cast<AnyFunction>(f));
}
inline NativeFunction AsNative(LatentNativeFunction f) {
  return reinterpret_cast<NativeFunction>(reinterpret_cast<AnyFunction>(f));
}

// The VM's two registries of native types: by (package, class) and, for
// types with values, by type name alone; and the two default types. Each
// registry holds a reference to the types it lists; a type registered again
// under the same names replaces (and releases) the earlier one.
class NativeTypeRegistry {
 public:
  NativeTypeRegistry();
  ~NativeTypeRegistry();
  NativeTypeRegistry(const NativeTypeRegistry&) = delete;
  NativeTypeRegistry& operator=(const NativeTypeRegistry&) = delete;

  // Registers type (the registries take their references; null is ignored).
  void AddNativeType(NativeType* type);
  // The type registered under (package, class), or null.
  NativeType* FindNativeType(const Symbol& package, const Symbol& className) const;
  // The value type registered under name, or null.
  NativeType* FindValueType(const Symbol& name) const;

  // The type a class takes: the one registered under its names, else its
  // parent's, else the native default for a native class and the plain
  // default otherwise.
  NativeType* SelectForClass(const Symbol& package, const Symbol& className, NativeType* parentType,
                             bool nativeClass) const;

  NativeType* GetPlainDefault() const { return plainDefault_.Get(); }
  NativeType* GetNativeDefault() const { return nativeDefault_.Get(); }

  int GetClassEntryCount() const { return byClass_.GetCount(); }
  int GetValueEntryCount() const { return byValue_.GetCount(); }

  // Drops every registration.
  void Clear();

 private:
  struct ClassEntry {
    Symbol package;
    Symbol className;
    RefPtr<NativeType> type;
  };
  struct ValueEntry {
    Symbol name;
    RefPtr<NativeType> type;
  };

  int LowerBoundClass(uint16_t package, uint16_t className) const;
  int LowerBoundValue(uint16_t name) const;

  Array<ClassEntry> byClass_;  // sorted by (package, class) symbol index
  Array<ValueEntry> byValue_;  // sorted by symbol index
  RefPtr<NativeType> plainDefault_;
  RefPtr<NativeType> nativeDefault_;
};

}  // namespace vrk
