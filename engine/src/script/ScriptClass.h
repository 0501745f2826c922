// A compiled script class: its name, group and package, native type, parent,
// instance size, the state-entry and dispatch tables the interpreter uses,
// states, enums, variables, declarations and functions, the native constants
// and symbols its code and initial values hold, and the list of its live
// objects. The group loader (script/ScriptGroup.h) fills these records from
// "bscripts" chunks.
//
// Table layouts (all in EE memory, every pointer a 32-bit address):
//   state-entry table: one ScriptFunction address per state (0 = none);
//   dispatch table: one word per slot, the address of that slot's state
//   table; a state table is a 32-bit count c followed by c ScriptFunction
//   addresses, one per object state, the first being the state-0
//   implementation.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "script/NativeType.h"
#include "script/ScriptType.h"
#include "script/SymbolPair.h"

namespace vrk {

struct ScriptFunctionDecl;
class ScriptObject;
class ScriptPackage;
struct ScriptGroup;

// An instance variable of a native type to attach when an object starts.
struct ScriptAttachEntry {
  console::Ptr32<NativeType> type;
  uint16_t offset = 0;
};

// One function entry of a class. A native entry (flag bit 0) has no code;
// the interpreter calls its native callback.
struct ScriptFunction {
  static constexpr uint8_t kNative = 0x01;

  bool IsNative() const { return (flags & kNative) != 0; }
  // Latent natives return a task and are only started (latent calls, child
  // calls, state entries); ordinary ones are only called.
  bool IsLatent() const { return latent != 0; }
  void SetNativeCallback(NativeFunction callback) {
    nativeCallback = callback;
    latent = 0;
  }
  void SetLatentCallback(LatentNativeFunction callback) {
    nativeCallback = AsNative(callback);
    latent = 1;
  }

  console::Ptr32<ScriptFunctionDecl> declaration;  // null for an empty entry
  uint8_t flags = 0;
  uint8_t reserved = 0;
  uint16_t frameSize = 0;
  uint16_t reserved2 = 0;
  uint16_t stackDepth = 0;
  Array<ScriptVariable> locals{kScriptTypeCategory};
  Array<ScriptAttachEntry> localAttachList{kScriptTypeCategory};
  NativeFunction nativeCallback = nullptr;
  console::Ptr32<uint32_t> code;
  // Number of code words (bounds every fix-up and the interpreter's
  // program counter); 0 for native and empty entries.
  uint32_t codeWords = 0;
  // Set when the callback was bound as a latent one.
  uint8_t latent = 0;
};

// A function declaration: name, call kind, dispatch slot, parameters and
// result type. Parameters are ScriptVariables at their frame-data offsets.
struct ScriptFunctionDecl {
  int GetParameterCount() const { return parameters.GetCount(); }
  bool ReturnsValue() const { return result.GetKindNumber() != 0; }

  console::Ptr32<ScriptClass> cls;
  uint8_t flags = 0;
  uint8_t callKind = 0;  // 0, 1 or 2: the kind of an exec's first frame
  uint16_t slot = 0;
  SymbolPair name;
  Array<ScriptVariable> parameters{kScriptTypeCategory};
  ScriptType result;
};

// A native constant made from a stream initial value, with its type.
struct ScriptConstant {
  console::Ptr32<NativeType> type;
  console::Ptr32<void> constant;
};

class ScriptClass : public RefObject {
 public:
  static constexpr uint8_t kNativeFlag = 0x04;
  // Parent chains longer than this are treated as broken (a loop).
  static constexpr int kMaxChainDepth = 256;

  static constexpr uint8_t kLoading = 0;
  static constexpr uint8_t kBound = 3;
  // Ownership bits of the dispatch header.
  static constexpr uint8_t kOwnsDispatch = 0x01;
  static constexpr uint8_t kOwnsStateEntries = 0x02;

  explicit ScriptClass(const Symbol& name);
  ~ScriptClass() override;
  // Called when the last reference goes: a group's first class destroys the
  // whole group (its other classes live and die with it); a class of no
  // group is deleted.
  void Delete() override;

  const SymbolPair& GetName() const { return name_; }
  NativeType* GetNativeType() const { return nativeType_.Get(); }
  // The class holds a reference to its native type.
  void SetNativeType(NativeType* type) { nativeType_ = type; }
  ScriptClass* GetParent() const { return parent_.get(); }
  void SetParent(ScriptClass* parent) { parent_ = parent; }
  uint8_t GetFlags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  bool IsNative() const { return (flags_ & kNativeFlag) != 0; }
  uint16_t GetInstanceSize() const { return instanceSize_; }
  void SetInstanceSize(uint16_t size) { instanceSize_ = size; }

  Array<ScriptVariable>& Variables() { return variables_; }
  const Array<ScriptVariable>& Variables() const { return variables_; }
  Array<ScriptAttachEntry>& AttachList() { return attachList_; }
  const Array<ScriptAttachEntry>& AttachList() const { return attachList_; }
  Array<ScriptFunction>& Functions() { return functions_; }
  const Array<ScriptFunction>& Functions() const { return functions_; }
  // Entry index, or null when index is outside the functions.
  ScriptFunction* GetFunction(int32_t index);

  // True when this class or one of its parents is named name (first
  // symbols compared); false for a null class or an empty name. A parent
  // chain longer than kMaxChainDepth counts as broken and ends the walk.
  static bool DerivesFrom(const ScriptClass* cls, const Symbol& name);
  bool DerivesFrom(const Symbol& name) const { return DerivesFrom(this, name); }

  // Asks the class's native type for a new object of this class; null when
  // the class has no native type or the type makes no objects.
  ScriptObject* CreateObject();

  // Group, package, index and binding.
  ScriptGroup* GetGroup() const { return group_.get(); }
  void SetGroup(ScriptGroup* group) { group_ = group; }
  ScriptPackage* GetPackage() const { return package_.get(); }
  void SetPackage(ScriptPackage* package) { package_ = package; }
  uint8_t GetBoundState() const { return boundState_; }
  void SetBoundState(uint8_t state) { boundState_ = state; }
  bool IsBound() const { return boundState_ == kBound; }
  uint16_t GetIndex() const { return index_; }
  void SetIndex(uint16_t index) { index_ = index; }
  uint16_t GetReserved() const { return reserved_; }
  void SetReserved(uint16_t value) { reserved_ = value; }

  // Dispatch header and tables.
  uint16_t GetSlotCount() const { return slotCount_; }
  void SetSlotCount(uint16_t count) { slotCount_ = count; }
  uint8_t GetStateEntryCount() const { return stateEntryCount_; }
  void SetStateEntryCount(uint8_t count) { stateEntryCount_ = count; }
  uint8_t GetOwnership() const { return ownership_; }
  void SetOwnership(uint8_t bits) { ownership_ = bits; }
  // State-entry table: stateEntryCount ScriptFunction addresses.
  uint32_t* GetStateEntries() const { return stateEntries_.get(); }
  void SetStateEntries(uint32_t* table) { stateEntries_ = table; }
  // Dispatch table: slotCount words, each a state table's address.
  uint32_t* GetDispatchTable() const { return dispatchTable_.get(); }
  void SetDispatchTable(uint32_t* table) { dispatchTable_ = table; }
  // The owned dispatch block (the table is its first words); null when the
  // class uses its parent's.
  uint32_t* GetDispatchBlock() const { return dispatchBlock_.get(); }
  void SetDispatchBlock(uint32_t* block, uint32_t words) {
    dispatchBlock_ = block;
    dispatchWords_ = words;
  }
  uint32_t GetDispatchBlockWords() const { return dispatchWords_; }
  // Code refers to a class's dispatch header (opcodes 103, 109, 115) by the
  // class's own address: the slot count and table are read through it.

  // The function run when an object enters state, or null.
  ScriptFunction* GetStateEntry(uint32_t state) const {
    uint32_t* table = stateEntries_.get();
    if (table == nullptr || state >= stateEntryCount_) return nullptr;
    return console::FromAddr<ScriptFunction>(table[state]);
  }
  // The implementation of slot for an object in state: the slot's state
  // table entry state when state < its count, else entry 0; null when the
  // slot is out of range or not implemented.
  ScriptFunction* GetImplementation(uint32_t slot, uint32_t state) const {
    uint32_t* table = dispatchTable_.get();
    if (table == nullptr || slot >= slotCount_) return nullptr;
    const uint32_t* states = console::FromAddr<uint32_t>(table[slot]);
    if (states == nullptr) return nullptr;
    const uint32_t count = states[0] & 0xFFFF;
    if (count == 0) return nullptr;
    return console::FromAddr<ScriptFunction>(states[1 + (state < count ? state : 0)]);
  }

  Array<Symbol>& States() { return states_; }
  const Array<Symbol>& States() const { return states_; }
  Array<EnumRecord>& Enums() { return enums_; }
  const Array<EnumRecord>& Enums() const { return enums_; }
  Array<ScriptFunctionDecl>& Declarations() { return declarations_; }
  const Array<ScriptFunctionDecl>& Declarations() const { return declarations_; }
  Array<ScriptConstant>& Constants() { return constants_; }
  Array<Symbol>& HeldSymbols() { return heldSymbols_; }
  // Holds symbol for the life of the class's binding (once per symbol).
  void HoldSymbol(const Symbol& symbol);

  // Live objects of the class; the first is the most recently added.
  ScriptObject* GetFirstObject() const { return objects_.IsEmpty() ? nullptr : objects_.Back().get(); }
  int GetObjectCount() const { return objects_.GetCount(); }
  ScriptObject* GetObjectAt(int i) const { return objects_[objects_.GetCount() - 1 - i].get(); }
  // Adds object at the head of the list unless it is listed already.
  void AddObject(ScriptObject* object);
  void RemoveObject(ScriptObject* object);

  // Stops every live object's exec and frees its instance data; true when
  // there was such an object.
  bool StopObjects();
  // Undoes linking and binding: stops and frees the data of every live
  // object (collecting when there were any), clears the parent, deletes the
  // native constants, frees owned tables and every array. The class stays
  // a named, empty record.
  void Unbind();

 private:
  SymbolPair name_;
  console::Ptr32<ScriptGroup> group_;
  console::Ptr32<ScriptPackage> package_;
  RefPtr<NativeType> nativeType_;  // counted: a class never outlives its type
  console::Ptr32<ScriptClass> parent_;
  uint8_t boundState_ = kLoading;
  uint8_t flags_ = 0;
  uint16_t index_ = 0;
  uint16_t instanceSize_ = 0;
  uint16_t reserved_ = 0;
  uint16_t slotCount_ = 0;
  uint8_t stateEntryCount_ = 0;
  uint8_t ownership_ = 0;
  console::Ptr32<uint32_t> stateEntries_;
  console::Ptr32<uint32_t> dispatchTable_;
  console::Ptr32<uint32_t> dispatchBlock_;
  uint32_t dispatchWords_ = 0;
  Array<Symbol> states_{kScriptTypeCategory};
  Array<EnumRecord> enums_{kScriptTypeCategory};
  Array<ScriptVariable> variables_{kScriptTypeCategory};
  Array<ScriptAttachEntry> attachList_{kScriptTypeCategory};
  Array<ScriptFunctionDecl> declarations_{kScriptTypeCategory};
  Array<ScriptFunction> functions_{kScriptTypeCategory};
  Array<ScriptConstant> constants_{kScriptTypeCategory};
  Array<Symbol> heldSymbols_{kScriptTypeCategory};
  Array<console::Ptr32<ScriptObject>> objects_{kScriptTypeCategory};
};

}  // namespace vrk
