#include "script/ScriptType.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/SymbolManager.h"
#include "script/ScriptClass.h"

namespace vrk {

namespace {

void HoldSymbolIndex(uint16_t index) {
  if (index != 0 && SymbolManager::s_instance) SymbolManager::s_instance->AddRef(index);
}
void ReleaseSymbolIndex(uint16_t index) {
  if (index != 0 && SymbolManager::s_instance) SymbolManager::s_instance->ReleaseSymbol(index);
}

bool IsBasicKind(uint32_t kind) { return kind <= 5; }
bool IsElementKind(uint32_t kind) { return kind >= 6 && kind <= 8; }
bool IsNamedKind(uint32_t kind) { return kind >= 9 && kind <= 13; }

}  // namespace

// ---------------------------------------------------------------------------
// ScriptType

ScriptType& ScriptType::operator=(const ScriptType& other) {
  if (this != &other) {
    ScriptType copy(other);  // other may live inside this descriptor's element
    Clear();
    word0_ = copy.word0_;
    word1_ = copy.word1_;
    copy.word0_ = 0;
    copy.word1_ = 0;
  }
  return *this;
}

void ScriptType::SetComplete(bool complete) {
  if (complete) word0_ |= kComplete;
  else word0_ &= ~kComplete;
}

void ScriptType::SetCount(uint32_t count) {
  word0_ = (word0_ & ~(kMaxCount << kCountShift)) | ((count & kMaxCount) << kCountShift);
}

void ScriptType::SetName(const Symbol& name) {
  const uint16_t old = GetNameIndex();
  const uint16_t index = name.GetIndex();
  if (old == index) return;
  HoldSymbolIndex(index);
  word0_ = (word0_ & 0xFFFFu) | (static_cast<uint32_t>(index) << kNameShift);
  ReleaseSymbolIndex(old);
}

bool ScriptType::OwnsElement() const { return IsElementKind(GetKindNumber()) && word1_ != 0; }

ScriptType* ScriptType::GetElement() const {
  return IsElementKind(GetKindNumber()) ? console::FromAddr<ScriptType>(word1_) : nullptr;
}

void ScriptType::SetElement(ScriptType* element) {
  if (!IsElementKind(GetKindNumber())) {  // only arrays and pointers own an element
    FreeElement(element);
    return;
  }
  ScriptType* old = OwnsElement() ? console::FromAddr<ScriptType>(word1_) : nullptr;
  word1_ = element ? console::ToAddr(element) : 0;
  if (old != element) FreeElement(old);
}

ScriptType* ScriptType::NewElement() {
  Alloc::EnsureInit();
  void* p = Alloc::s_defAllocator->Alloc(sizeof(ScriptType), kScriptTypeCategory);
  return p ? ::new (p) ScriptType() : nullptr;
}

void ScriptType::FreeElement(ScriptType* element) {
  if (element == nullptr) return;
  element->~ScriptType();
  Alloc::s_defAllocator->Free(element);
}

ScriptClass* ScriptType::GetClass() const {
  const uint32_t kind = GetKindNumber();
  return kind == 10 || kind == 11 ? console::FromAddr<ScriptClass>(word1_) : nullptr;
}

void ScriptType::SetClass(ScriptClass* cls) {
  if (OwnsElement()) SetElement(nullptr);
  word1_ = cls ? console::ToAddr(cls) : 0;
}

EnumRecord* ScriptType::GetEnum() const {
  return GetKindNumber() == 13 ? console::FromAddr<EnumRecord>(word1_) : nullptr;
}

void ScriptType::SetEnum(EnumRecord* record) {
  if (OwnsElement()) SetElement(nullptr);
  word1_ = record ? console::ToAddr(record) : 0;
}

NativeType* ScriptType::GetNativeType() const {
  if (GetKindNumber() != 10) return nullptr;
  const ScriptClass* cls = GetClass();
  return cls ? cls->GetNativeType() : nullptr;
}

void ScriptType::ReleaseParts() {
  if (OwnsElement()) FreeElement(console::FromAddr<ScriptType>(word1_));
  ReleaseSymbolIndex(GetNameIndex());
}

void ScriptType::SetKind(ScriptKind kind) { SetKindNumber(static_cast<uint32_t>(kind)); }

void ScriptType::SetKindNumber(uint32_t kind) {
  // The parts of the old kind go first: an owned element would otherwise be
  // lost, and a pointer of another meaning must not survive the change.
  ReleaseParts();
  kind &= kKindMask;
  word0_ = kind | (IsBasicKind(kind) ? kComplete : 0u);
  word1_ = 0;
}

uint32_t ScriptType::GetSize() const {
  switch (GetKindNumber()) {
    case 1: case 5: case 9: case 12: return 1;
    case 2: case 3: case 7: case 8: case 11: case 13: return 4;
    case 4: return 2;
    case 6: {
      const ScriptType* element = GetElement();
      if (element == nullptr) return 0;
      const uint64_t size = uint64_t{element->GetSize()} * GetCount();
      return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    }
    case 10: {
      const NativeType* type = GetNativeType();
      const int32_t size = type ? type->GetValueSize() : 0;
      return size > 0 ? static_cast<uint32_t>(size) : 0;
    }
    default: return 0;  // void, 14, 15
  }
}

uint32_t ScriptType::GetAlignment() const {
  switch (GetKindNumber()) {
    case 2: case 3: case 7: case 8: case 11: case 13: return 4;
    case 4: return 2;
    case 6: {
      const ScriptType* element = GetElement();
      return element ? element->GetAlignment() : 1;
    }
    case 10: {
      const NativeType* type = GetNativeType();
      const int32_t alignment = type ? type->GetAlignment() : 1;
      return alignment > 0 ? static_cast<uint32_t>(alignment) : 1;
    }
    default: return 1;
  }
}

uint32_t ScriptType::GetInnermostArrayKind() const {
  const ScriptType* t = this;
  while (t->GetKindNumber() == 6) {
    const ScriptType* element = t->GetElement();
    if (element == nullptr) return 6;  // an unresolved array has no values to treat
    t = element;
  }
  return t->GetKindNumber();
}

uint64_t ScriptType::GetFlatCount() const {
  uint64_t count = 1;
  for (const ScriptType* t = this; t != nullptr && t->GetKindNumber() == 6; t = t->GetElement()) {
    count *= t->GetCount();
    if (t->GetElement() == nullptr) return 0;
  }
  return count;
}

bool ScriptType::Equals(const ScriptType& a, const ScriptType& b) {
  if (&a == &b) return true;
  const uint32_t kind = a.GetKindNumber();
  if (kind != b.GetKindNumber()) return false;
  if (IsBasicKind(kind)) return true;
  if (IsElementKind(kind)) {
    if (kind == 6 && a.GetCount() != b.GetCount()) return false;
    const ScriptType* ea = a.GetElement();
    const ScriptType* eb = b.GetElement();
    if (ea == nullptr || eb == nullptr) return ea == eb;
    return Equals(*ea, *eb);
  }
  if (IsNamedKind(kind)) return a.GetNameIndex() == b.GetNameIndex();
  return false;  // 14 and 15 never occur in valid data
}

void ScriptType::Copy(const ScriptType& other) {
  if (this == &other) return;
  Clear();
  const uint32_t kind = other.GetKindNumber();
  word0_ = kind;
  if (IsBasicKind(kind)) {
    word0_ |= kComplete;
  } else if (IsElementKind(kind)) {
    if (kind == 6) SetCount(other.GetCount());
    if (const ScriptType* element = other.GetElement()) {
      ScriptType* copy = NewElement();
      if (copy != nullptr) {
        copy->Copy(*element);
        word1_ = console::ToAddr(copy);
      }
    }
  } else if (IsNamedKind(kind)) {
    word0_ |= other.word0_ & kComplete;
    const uint16_t name = other.GetNameIndex();
    HoldSymbolIndex(name);
    word0_ |= static_cast<uint32_t>(name) << kNameShift;
    word1_ = other.word1_;
  }
}

void ScriptType::Clear() {
  ReleaseParts();
  word0_ = 0;
  word1_ = 0;
}

// ---------------------------------------------------------------------------
// ScriptVariable

ScriptVariable::ScriptVariable(const ScriptVariable& other)
    : type_(other.type_), offset_(other.offset_), name_(other.name_), initial_(other.initial_) {
  HoldSymbolIndex(name_);
  // An owned block is not shared: the copy has no initial value of its own.
  if (HasOwnedBlock()) initial_ = 0;
}

ScriptVariable& ScriptVariable::operator=(const ScriptVariable& other) {
  if (this != &other) {
    FreeBlock();
    type_ = other.type_;
    offset_ = other.offset_;
    HoldSymbolIndex(other.name_);
    ReleaseSymbolIndex(name_);
    name_ = other.name_;
    initial_ = other.initial_;
    if (HasOwnedBlock()) initial_ = 0;
  }
  return *this;
}

ScriptVariable::~ScriptVariable() {
  FreeBlock();
  ReleaseSymbolIndex(name_);
}

void ScriptVariable::SetName(const Symbol& name) {
  HoldSymbolIndex(name.GetIndex());
  ReleaseSymbolIndex(name_);
  name_ = name.GetIndex();
}

bool ScriptVariable::HasOwnedBlock() const {
  const uint32_t kind = type_.GetKindNumber();
  return initial_ != 0 && (IsElementKind(kind) || kind == 12);
}

void ScriptVariable::FreeBlock() {
  if (HasOwnedBlock()) Alloc::s_defAllocator->Free(console::FromAddr<void>(initial_));
  if (IsElementKind(type_.GetKindNumber()) || type_.GetKindNumber() == 12) initial_ = 0;
}

void* ScriptVariable::GetInitialConstant() const { return console::FromAddr<void>(initial_); }
void ScriptVariable::SetInitialConstant(void* constant) { initial_ = constant ? console::ToAddr(constant) : 0; }
ScriptClass* ScriptVariable::GetInitialClass() const { return console::FromAddr<ScriptClass>(initial_); }
void ScriptVariable::SetInitialClass(ScriptClass* cls) { initial_ = cls ? console::ToAddr(cls) : 0; }

void ScriptVariable::SetInitialBlock(void* block) {
  FreeBlock();
  initial_ = block ? console::ToAddr(block) : 0;
}

bool ScriptVariable::FitsIn(uint32_t size) const {
  return uint64_t{offset_} + type_.GetSize() <= size;
}

// ---------------------------------------------------------------------------
// Basic descriptors and keywords

const ScriptType BasicTypes::kVoid{ScriptKind::kVoid};
const ScriptType BasicTypes::kBool{ScriptKind::kBool};
const ScriptType BasicTypes::kInt{ScriptKind::kInt};
const ScriptType BasicTypes::kFloat{ScriptKind::kFloat};
const ScriptType BasicTypes::kChar{ScriptKind::kChar};
const ScriptType BasicTypes::kString{ScriptKind::kString};

namespace {

constexpr const char* kKeywordTexts[ScriptKeywords::kCount] = {
    "void", "and", "or", "xor", "not", "bool", "char", "int", "float", "string", "true", "false",
    "enum", "struct", "static", "native", "script", "state", "data", "function", "event", "sequence",
    "array", "map", "while", "foreach", "if", "else", "switch", "case", "default", "return",
    "parallel", "serial", "branch", "super", "start", "break", "continue", "sleep", "private",
    "protected", "persistent", "final", "const", "group", "new", "null", "self", "debug", "assert",
    "wait", "at", "every", "post", "send", "cast", "nocreate", "noedit", "nodelete", "extends",
    "override", "edit", "Default", "Start", "type", "set", "size",
};

// Interned in order on first use, and pinned: no release, however wrong (a
// corrupted script's), frees a keyword while its manager lives. The symbols
// belong to the manager they were interned in: when another manager has
// taken its place, they are interned there afresh. They live in static
// storage and are never destroyed (a keyword of a gone manager has nothing
// to release).
const Symbol* KeywordTable() {
  alignas(Symbol) static unsigned char storage[sizeof(Symbol) * ScriptKeywords::kCount];
  static uint32_t serial = 0;  // of the manager the keywords are in; 0: none yet
  Symbol* symbols = reinterpret_cast<Symbol*>(storage);
  const SymbolManager* current = SymbolManager::s_instance;
  if (serial != 0 && current && current->GetSerial() == serial) return symbols;
  for (uint32_t i = 0; i < ScriptKeywords::kCount; ++i) ::new (&symbols[i]) Symbol(kKeywordTexts[i], false);
  SymbolManager* manager = SymbolManager::s_instance;  // interning makes one when there is none
  if (!manager) return symbols;  // no memory for a table: every keyword is empty
  for (uint32_t i = 0; i < ScriptKeywords::kCount; ++i) manager->Pin(symbols[i].GetIndex());
  serial = manager->GetSerial();
  return symbols;
}

}  // namespace

const Symbol& ScriptKeywords::Get(ScriptKeyword word) {
  const uint32_t i = static_cast<uint32_t>(word);
  return KeywordTable()[i < kCount ? i : 0];
}

const char* ScriptKeywords::GetText(ScriptKeyword word) {
  const uint32_t i = static_cast<uint32_t>(word);
  return kKeywordTexts[i < kCount ? i : 0];
}

}  // namespace vrk
