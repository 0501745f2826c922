#include "script/ScriptValue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/SymbolManager.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"

namespace vrk {

namespace {

// Values sit at offsets the compiled class gives, so they are read and
// written bytewise rather than through typed host pointers.
uint16_t LoadU16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t LoadU32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreU16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
void StoreU32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The references that script string slots hold, per symbol index, for the
// symbol table of one serial. A slot's 16 bits can be anything a script
// wrote there (an int variable seen as a string, a planted index), so a
// release is honoured only while scripts hold a reference to that symbol:
// scripts can never drop a count that others took.
struct ScriptSymbolHolds {
  uint32_t serial = 0;
  uint16_t counts[SymbolManager::kMaxEntries] = {};
};
ScriptSymbolHolds g_scriptHolds;

// The count of index, or null when index is no live entry of the table.
uint16_t* ScriptHoldCount(uint16_t index) {
  SymbolManager* manager = SymbolManager::s_instance;
  if (index == 0 || manager == nullptr || index >= SymbolManager::kMaxEntries) return nullptr;
  if (g_scriptHolds.serial != manager->GetSerial()) {
    // A new table: nothing of the old one is held through it.
    std::memset(g_scriptHolds.counts, 0, sizeof g_scriptHolds.counts);
    g_scriptHolds.serial = manager->GetSerial();
  }
  return &g_scriptHolds.counts[index];
}

// Objects made for the initial values of other objects nest at most this
// deep, and one top-level initial value (an object made for a variable or
// local that is not itself being made for one) makes at most kMaxInitialObjects
// objects, its own included: a class with two variables that each make an
// object of the class would otherwise make 2^32 of them. Real data makes a
// few dozen.
constexpr int kMaxInitialObjectDepth = 32;
constexpr uint32_t kMaxInitialObjects = 16384;

// The objects made for the top-level initial value under construction.
struct InitialObjects {
  struct Made {
    ScriptObject* object;
    uint32_t entry;
  };
  int depth = 0;
  bool refused = false;       // past kMaxInitialObjects: nothing more is made
  bool depthReported = false;
  std::vector<Made> made;
};
InitialObjects s_initial;

// A reference read from script memory: only a live collected object counts
// (hostile code can store any word where a reference belongs).
GCObject* LoadObject(const void* p) { return GarbageCollector::FindLive(LoadU32(p)); }

// Calls op(elementType, elementAddress) for each element of an array value.
template <class Op>
void ForEachElement(const ScriptType& array, void* value, Op op) {
  const ScriptType* element = array.GetElement();
  if (element == nullptr || value == nullptr) return;
  const uint32_t stride = element->GetSize();
  const uint32_t count = array.GetCount();
  auto* p = static_cast<uint8_t*>(value);
  for (uint32_t i = 0; i < count; ++i) op(*element, p + uint64_t{i} * stride);
}

// Frees every object made for a refused top-level initial value (one that
// the collector freed meanwhile is left alone).
void FreeInitialObjects(std::vector<InitialObjects::Made>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    ScriptObject* object = it->object;
    if (GarbageCollector::FindLive(console::ToAddr(object)) == object && object->GetEntryIndex() == it->entry) {
      ReleaseCollected(object);
    }
  }
  made.clear();
}

}  // namespace

// Makes the object of class cls that a reference's initial value asks for,
// stores it in value and starts it. Objects made for the new object's own
// initial values nest inside; the outermost call owns the count.
void ScriptValue::ConstructInitialObject(const ScriptType& type, void* value, ScriptClass* cls) {
  InitialObjects& g = s_initial;
  if (g.refused) return;
  if (g.depth >= kMaxInitialObjectDepth) {
    if (!g.depthReported) {
      ReportError("Script: initial objects of class '%s' nested more than %d deep; the variable stays null\n",
                  cls->GetName().GetKey().GetText(), kMaxInitialObjectDepth);
    }
    g.depthReported = true;
    return;
  }
  if (g.made.size() >= kMaxInitialObjects) {
    ReportError("Script: an initial value of class '%s' makes more than %u objects; none of them is kept\n",
                cls->GetName().GetKey().GetText(), kMaxInitialObjects);
    g.refused = true;
    return;
  }
  const bool top = g.depth == 0;
  ++g.depth;
  ScriptObject* object = cls->CreateObject();
  --g.depth;
  if (object != nullptr) g.made.push_back({object, object->GetEntryIndex()});
  if (top) {
    const bool refused = g.refused;
    if (refused) FreeInitialObjects(g.made);
    g = InitialObjects();
    if (refused) return;
  }
  if (object == nullptr) {
    ReportError("Script: could not create an object of class '%s' for a variable\n", cls->GetName().GetKey().GetText());
    return;
  }
  const uint32_t address = console::ToAddr(object);
  Assign(type, value, &address);
  if (!g.refused) object->Start();
}

void ScriptValue::Init(const ScriptType& type, void* value) {
  if (value == nullptr) return;
  switch (type.GetKindNumber()) {
    case 1: case 5: *static_cast<uint8_t*>(value) = 0; break;
    case 2: case 3: case 13: case 11: StoreU32(value, 0); break;
    case 4: StoreU16(value, 0); break;
    case 6: ForEachElement(type, value, [](const ScriptType& t, void* v) { Init(t, v); }); break;
    case 10:
      if (NativeType* native = type.GetNativeType()) native->ConstructValue(value, nullptr);
      break;
    default: break;
  }
}

void ScriptValue::HoldSymbol(uint16_t index) {
  uint16_t* count = ScriptHoldCount(index);
  SymbolManager* manager = SymbolManager::s_instance;
  if (count == nullptr || manager->GetEntry(index) == nullptr) return;
  // At the limit the slot holds the index without a reference: its release
  // then finds fewer references than slots, which leaks but never frees.
  if (*count == UINT16_MAX) return;
  ++*count;
  manager->AddRef(index);
}

void ScriptValue::ReleaseSymbol(uint16_t index) {
  uint16_t* count = ScriptHoldCount(index);
  if (count == nullptr || *count == 0) return;  // not a reference scripts took
  --*count;
  SymbolManager::s_instance->ReleaseSymbol(index);
}

void ScriptValue::ConstructFrom(const ScriptType& type, void* value, uint32_t initial) {
  if (value == nullptr) return;
  switch (type.GetKindNumber()) {
    case 1: case 5: *static_cast<uint8_t*>(value) = static_cast<uint8_t>(initial); break;
    case 2: case 3: case 13: StoreU32(value, initial); break;
    case 4: {
      const auto symbol = static_cast<uint16_t>(initial);
      HoldSymbol(symbol);
      StoreU16(value, symbol);
      break;
    }
    case 6: Init(type, value); break;  // arrays have no initial values
    case 10:
      if (NativeType* native = type.GetNativeType()) native->ConstructValue(value, console::FromAddr<void>(initial));
      break;
    case 11: {
      StoreU32(value, 0);
      ScriptClass* cls = console::FromAddr<ScriptClass>(initial);
      if (cls != nullptr) ConstructInitialObject(type, value, cls);
      break;
    }
    default: break;
  }
}

void ScriptValue::CopyConstruct(const ScriptType& type, void* value, const void* source) {
  if (value == nullptr) return;
  if (source == nullptr) {
    Init(type, value);
    return;
  }
  switch (type.GetKindNumber()) {
    case 1: case 5: *static_cast<uint8_t*>(value) = *static_cast<const uint8_t*>(source); break;
    case 2: case 3: case 13: StoreU32(value, LoadU32(source)); break;
    case 4: {
      const uint16_t symbol = LoadU16(source);
      HoldSymbol(symbol);
      StoreU16(value, symbol);
      break;
    }
    case 6: {
      const ScriptType* element = type.GetElement();
      if (element == nullptr) break;
      const uint32_t stride = element->GetSize();
      for (uint32_t i = 0; i < type.GetCount(); ++i) {
        const uint64_t at = uint64_t{i} * stride;
        CopyConstruct(*element, static_cast<uint8_t*>(value) + at, static_cast<const uint8_t*>(source) + at);
      }
      break;
    }
    case 10:
      if (NativeType* native = type.GetNativeType()) {
        native->ConstructValue(value, nullptr);
        native->CopyValue(value, source);
      }
      break;
    case 11: {
      GCObject* object = LoadObject(source);
      StoreU32(value, LoadU32(source));
      GarbageCollector::Shade(object);
      break;
    }
    default: break;
  }
}

void ScriptValue::Assign(const ScriptType& type, void* value, const void* source) {
  if (value == nullptr || source == nullptr) return;
  switch (type.GetKindNumber()) {
    case 4: {
      const uint16_t symbol = LoadU16(source);
      const uint16_t old = LoadU16(value);
      if (symbol == old) break;
      HoldSymbol(symbol);
      StoreU16(value, symbol);
      ReleaseSymbol(old);
      break;
    }
    case 6: {
      const ScriptType* element = type.GetElement();
      if (element == nullptr || value == source) break;
      const uint32_t stride = element->GetSize();
      for (uint32_t i = 0; i < type.GetCount(); ++i) {
        const uint64_t at = uint64_t{i} * stride;
        Assign(*element, static_cast<uint8_t*>(value) + at, static_cast<const uint8_t*>(source) + at);
      }
      break;
    }
    case 10:
      if (NativeType* native = type.GetNativeType()) native->CopyValue(value, source);
      break;
    default: CopyConstruct(type, value, source); break;  // plain copies and references
  }
}

void ScriptValue::Destroy(const ScriptType& type, void* value) {
  if (value == nullptr) return;
  switch (type.GetKindNumber()) {
    case 4:
      ReleaseSymbol(LoadU16(value));
      StoreU16(value, 0);
      break;
    case 6:
      if (NeedsDestroy(type)) ForEachElement(type, value, [](const ScriptType& t, void* v) { Destroy(t, v); });
      break;
    case 10:
      if (NativeType* native = type.GetNativeType()) native->DestroyValue(value);
      break;
    default: break;
  }
}

void ScriptValue::Mark(const ScriptType& type, const void* value) {
  if (value == nullptr) return;
  switch (type.GetKindNumber()) {
    case 7: case 8: case 11: GarbageCollector::Shade(LoadObject(value)); break;
    case 6: {
      // Nested arrays are one run of innermost values: the counts multiply.
      if (!NeedsMark(type)) break;
      const uint64_t count = type.GetFlatCount();
      const auto* p = static_cast<const uint8_t*>(value);
      for (uint64_t i = 0; i < count; ++i) GarbageCollector::Shade(LoadObject(p + i * 4));
      break;
    }
    default: break;
  }
}

bool ScriptValue::NeedsDestroy(const ScriptType& type) {
  const uint32_t kind = type.GetInnermostArrayKind();
  return kind == 4 || kind == 10;
}

bool ScriptValue::NeedsMark(const ScriptType& type) {
  const uint32_t kind = type.GetInnermostArrayKind();
  return kind == 7 || kind == 8 || kind == 11;
}

// ---------------------------------------------------------------------------
// Iterators

VariableIterator::VariableIterator(const ScriptClass* cls) : cls_(cls) {}

bool VariableIterator::Next() {
  while (cls_ != nullptr) {
    if (++index_ < cls_->Variables().GetCount()) {
      current_ = &cls_->Variables()[index_];
      return true;
    }
    if (++depth_ >= ScriptClass::kMaxChainDepth) {
      ReportError("Script: the parent chain of a class is longer than %d classes (a loop?); its variables end here\n",
                  ScriptClass::kMaxChainDepth);
      cls_ = nullptr;
      break;
    }
    cls_ = cls_->GetParent();
    index_ = -1;
  }
  current_ = nullptr;
  return false;
}

FilteredVariableIterator::FilteredVariableIterator(const ScriptClass* cls) : it_(cls) {}

bool FilteredVariableIterator::Next() {
  while (it_.Next()) {
    if (Visit(it_.Get()->GetOffset())) return true;
  }
  return false;
}

bool FilteredVariableIterator::Visit(uint16_t offset) {
  uint16_t* first = visited_.begin();
  uint16_t* last = visited_.end();
  uint16_t* at = std::lower_bound(first, last, offset);
  if (at != last && *at == offset) return false;
  const int position = static_cast<int>(at - first);
  const int before = visited_.GetCount();
  if (visited_.Add(offset) == before) return true;  // no room to record it: visit anyway
  std::rotate(visited_.begin() + position, visited_.end() - 1, visited_.end());
  return true;
}

TypedVariableIterator::TypedVariableIterator(ScriptObject* object, const ScriptType& wanted)
    : object_(object), wanted_(wanted), it_(object ? object->GetClass() : nullptr) {}

bool TypedVariableIterator::Next() {
  if (object_ == nullptr || object_->GetInstanceData() == nullptr) return false;
  const uint32_t size = object_->GetClass()->GetInstanceSize();
  while (it_.Next()) {
    const ScriptVariable* variable = it_.Get();
    if (variable->FitsIn(size) && Matches(variable->GetType())) return true;
  }
  return false;
}

bool TypedVariableIterator::Matches(const ScriptType& type) const {
  const uint32_t kind = wanted_.GetKindNumber();
  if (kind == 0) return true;
  if (kind >= 9 && kind <= 13 && wanted_.GetNameIndex() == 0) return type.GetKindNumber() == kind;
  return ScriptType::Equals(wanted_, type);
}

void* TypedVariableIterator::GetAddress() const {
  const ScriptVariable* variable = it_.Get();
  if (variable == nullptr || object_ == nullptr || object_->GetInstanceData() == nullptr) return nullptr;
  return object_->GetInstanceData() + variable->GetOffset();
}

}  // namespace vrk
