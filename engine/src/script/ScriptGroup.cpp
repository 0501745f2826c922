#include "script/ScriptGroup.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/DebugOutput.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "foundation/Timer.h"
#include "script/ScriptObject.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptVM.h"

namespace vrk {

namespace {

constexpr uint16_t kEnd = 0xFFFF;
constexpr MemCategory kVrkSysCategory = kMemVrkSys;
// Nested array descriptors deeper than this are refused (recursion bound).
constexpr int kMaxTypeDepth = 16;
// Dispatch blocks larger than this many words are refused.
constexpr uint32_t kMaxDispatchWords = 1u << 22;

// Which fix-up wrote a code word (verification).
constexpr uint8_t kTagNone = 0xFF;
constexpr uint8_t kTagHeader = kFixupClassDecl;  // kind 7, first word
constexpr uint8_t kTagHeaderDecl = 8;             // kind 7, second word

uint32_t* AllocWords(uint32_t words) {
  if (words == 0) return nullptr;
  auto* p = static_cast<uint32_t*>(Alloc::s_defAllocator->Alloc(words * 4, kScriptTypeCategory));
  if (p != nullptr) std::memset(p, 0, words * 4);
  return p;
}

// The live symbol of an index (types keep only the index of their name).
Symbol SymbolOf(uint16_t index) {
  const SymbolManager* manager = SymbolManager::s_instance;
  const SymbolEntry* entry = manager ? manager->GetEntry(index) : nullptr;
  return entry && entry->name ? Symbol(entry->name) : Symbol();
}

// The innermost type, stepping through arrays and kinds 7 and 8.
ScriptType& Innermost(ScriptType& type) {
  ScriptType* t = &type;
  for (int depth = 0; depth <= kMaxTypeDepth; ++depth) {
    const uint32_t kind = t->GetKindNumber();
    ScriptType* element = (kind == 6 || kind == 7 || kind == 8) ? t->GetElement() : nullptr;
    if (element == nullptr) break;
    t = element;
  }
  return *t;
}

// The fix-up tag inline word j of an instruction with these inline words
// must carry (kTagNone for a literal, or a start's function left 0).
uint8_t InlineTag(ScriptInline kind, uint32_t j) {
  const int fixup = InlineFixupKind(kind);
  if (fixup < 0) return kTagNone;
  if (fixup == kFixupClassDecl) return j == 0 ? kTagHeader : kTagHeaderDecl;
  return static_cast<uint8_t>(fixup);
}

const char* ClassText(const ScriptClass* cls) { return cls ? cls->GetName().GetKey().GetText() : "-"; }

}  // namespace

// ---------------------------------------------------------------------------
// Groups

ScriptGroup* ScriptGroup::Create(ScriptPackage* package) {
  Alloc::EnsureInit();
  Allocator* pool = Alloc::GetFixed(sizeof(ScriptGroup));
  if (pool == nullptr) pool = Alloc::s_defAllocator;
  void* block = pool->Alloc(sizeof(ScriptGroup), kScriptTypeCategory);
  if (block == nullptr) return nullptr;
  ScriptGroup* group = new (block) ScriptGroup();
  group->package = package;
  return group;
}

void ScriptGroup::Destroy(ScriptGroup* group) {
  if (group == nullptr || group->destroying) return;
  group->destroying = 1;
  // The objects of every bound class stop and drop their data first, while
  // every class of the group is still whole (a derived class's objects run
  // and hold values of its parents' records); then the classes give up their
  // tables.
  bool hadObjects = false;
  for (int i = 0; i < group->classes.GetCount(); ++i) {
    ScriptClass* cls = group->classes[i].get();
    if (cls != nullptr && cls->IsBound()) hadObjects |= cls->StopObjects();
  }
  if (hadObjects) {
    if (GarbageCollector* collector = GarbageCollector::Get()) collector->Collect();
  }
  std::vector<uint8_t> unbound(group->classes.GetCount(), 0);
  for (int i = 0; i < group->classes.GetCount(); ++i) {
    ScriptClass* cls = group->classes[i].get();
    if (cls == nullptr || !cls->IsBound()) continue;
    cls->Unbind();
    unbound[i] = 1;
  }
  for (int i = 0; i < group->classes.GetCount(); ++i) {
    ScriptClass* cls = group->classes[i].get();
    if (cls == nullptr) continue;
    cls->SetGroup(nullptr);
    if (ScriptPackage* package = cls->GetPackage()) {
      // Only this class's own entry goes back to a placeholder: a later
      // group may have entered a class of the same name.
      ScriptClass* listed = nullptr;
      if (package->FindOwnClass(cls->GetName().GetKey(), &listed) && listed == cls) {
        package->SetClass(cls->GetName().GetKey(), nullptr);
      }
      cls->SetPackage(nullptr);
    }
    // A group refused while loading has classes that were never bound.
    if (unbound[i] == 0) cls->Unbind();
    // A class someone still holds stays as an empty record and dies with its
    // last reference; the others go now.
    if (cls->GetRefCount() == 0) cls->RefObject::Delete();
  }
  group->classes.Clear();
  group->referenced.Clear();
  group->package.Reset();
  group->~ScriptGroup();
  Allocator* pool = Alloc::GetFixed(sizeof(ScriptGroup));
  if (pool == nullptr || !pool->Contains(group)) pool = Alloc::s_defAllocator;
  pool->Free(group);
}

// ---------------------------------------------------------------------------
// The resource type

ScriptGroupType::ScriptGroupType() : ::ResourceType("bscripts") {}

::LoadRequest* ScriptGroupType::BeginLoad(ResourceInput& input, const Symbol& /*name*/) {
  return new (kVrkSysCategory) ScriptGroupLoader(input);
}

// ---------------------------------------------------------------------------
// The loader

uint32_t ScriptGroupLoader::s_budget = ScriptGroupLoader::kDefaultBudget;

ScriptGroupLoader::ScriptGroupLoader(ResourceInput& input) : input_(input) {}

ScriptGroupLoader::~ScriptGroupLoader() {
  if (group_ != nullptr) ScriptGroup::Destroy(group_);
}

bool ScriptGroupLoader::OverBudget() const {
  return s_budget == 0 || GetElapsedMicroseconds(start_) > s_budget;
}

int32_t ScriptGroupLoader::GetStatus() {
  start_ = GetCycleCount();
  switch (state_) {
    case 0: return StepHeader();
    case 1: return StepObjectTable();
    case 2: return StepRecords();
    case 3: return StepLinks();
    default: return kFinished;
  }
}

RefObject* ScriptGroupLoader::GetResult() {
  if (state_ != 4) return nullptr;
  if (result_ != nullptr) {
    ScriptClass* found = result_;
    result_ = nullptr;
    return found;
  }
  if (group_ == nullptr || group_->classes.IsEmpty()) return nullptr;
  ScriptClass* first = group_->classes[0].get();
  // From here the group lives while its first class is referenced.
  group_ = nullptr;
  return first;
}

// ---- checked reads

bool ScriptGroupLoader::Fits(uint32_t size) {
  if (damaged_) return false;
  const uint32_t pad = (size - (input_.GetPosition() & (size - 1))) & (size - 1);
  if (static_cast<uint64_t>(pad) + size <= input_.GetLimitRemaining()) return true;
  Fail("the data ends inside a part");
  return false;
}

uint8_t ScriptGroupLoader::U8() { return Fits(1) ? input_.ReadU8() : 0; }
uint16_t ScriptGroupLoader::U16() { return Fits(2) ? input_.ReadU16() : 0; }
uint32_t ScriptGroupLoader::U32() { return Fits(4) ? static_cast<uint32_t>(input_.ReadI32()) : 0; }

bool ScriptGroupLoader::Name(Symbol& out) {
  if (!Fits(2)) return false;
  const uint16_t index = input_.ReadU16();
  const SymbolTable* table = input_.GetSymbolTable();
  if (table == nullptr || index >= table->GetCount()) return Fail("a name is not a symbol of the chunk");
  out = table->GetAt(index);
  return true;
}

bool ScriptGroupLoader::CountFits(uint32_t count, uint32_t bytesEach) {
  if (damaged_) return false;
  if (static_cast<uint64_t>(count) * bytesEach <= input_.GetLimitRemaining()) return true;
  return Fail("a count passes the end of its part");
}

bool ScriptGroupLoader::ReadSizeWord(bool required) {
  if (!required && input_.GetLimitRemaining() < 4 + ((4 - (input_.GetPosition() & 3)) & 3)) {
    partSize_ = 0;
    needed_ = 0;
    return true;
  }
  partSize_ = U32();
  if (damaged_) return false;
  if (!required) {
    // The word after the last link section is read and not used.
    partSize_ = 0;
    needed_ = 0;
    return true;
  }
  if (partSize_ > input_.GetLimitRemaining()) return Fail("a part's size passes the end of the body");
  // The part and the following size word, as far as the body and the
  // stream's window allow.
  const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(partSize_) + 4, input_.GetLimitRemaining());
  needed_ = static_cast<uint32_t>(std::min<uint64_t>(want, kMaxLookahead));
  return true;
}

bool ScriptGroupLoader::PartBuffered() { return input_.GetAvailable() >= needed_; }

bool ScriptGroupLoader::Fail(const char* why) {
  if (!damaged_) why_ = why;
  damaged_ = true;
  return false;
}

int32_t ScriptGroupLoader::Refuse(const char* why) {
  if (why == nullptr) why = why_ ? why_ : "the data is damaged";
  const char* package = group_ && group_->package ? group_->package->GetName().GetText() : "?";
  ScriptClass* cls = nullptr;
  if (group_ != nullptr && classIndex_ >= 0 && classIndex_ < group_->classes.GetCount() && state_ >= 2) {
    cls = group_->classes[classIndex_].get();
  }
  if (cls != nullptr && functionIndex_ >= 0) {
    ReportError("Script group of package '%s' refused: class '%s' function %d: %s.\n", package, ClassText(cls),
                functionIndex_, why);
  } else if (cls != nullptr) {
    ReportError("Script group of package '%s' refused: class '%s': %s.\n", package, ClassText(cls), why);
  } else {
    ReportError("Script group of package '%s' refused: %s.\n", package, why);
  }
  if (group_ != nullptr) {
    ScriptGroup::Destroy(group_);
    group_ = nullptr;
  }
  return Finish();
}

int32_t ScriptGroupLoader::Finish() {
  if (limitPushed_) input_.EndChunk();
  limitPushed_ = false;
  state_ = 4;
  return kFinished;
}

// ---- state 0: header

int32_t ScriptGroupLoader::StepHeader() {
  const uint32_t want = std::min(kHeaderLookahead, input_.GetLimitRemaining());
  if (input_.GetAvailable() < want) return kWaiting;

  const uint16_t version = U16();
  if (damaged_) return Refuse("the header is cut short");
  if (version != ScriptGroupType::kVersion) {
    ReportError("Invalid version for script group.  Big file is out of date.\n");
    return Finish();
  }
  Symbol packageName;
  Symbol key;
  Name(packageName);
  Name(key);
  if (damaged_) return Refuse(nullptr);

  RefPtr<ScriptPackage> package = ScriptPackage::FindPackageCounted(packageName);
  if (!package) {
    ReportError("Script group of package '%s' refused: the package is not loaded.\n", packageName.GetText());
    return Finish();
  }
  if (ScriptClass* found = package->FindClass(key)) {
    // Loaded before: the earlier group stands.
    ScriptGroup* earlier = found->GetGroup();
    result_ = earlier && !earlier->classes.IsEmpty() ? earlier->classes[0].get() : found;
    return Finish();
  }

  group_ = ScriptGroup::Create(package.Get());
  if (group_ == nullptr) return Refuse("out of memory");
  const uint16_t count = U16();
  if (!CountFits(count, 2)) return Refuse(nullptr);
  if (count == 0) return Refuse("the group has no classes");
  if (!group_->classes.Reserve(count)) return Refuse("out of memory");
  for (uint16_t i = 0; i < count; ++i) {
    Symbol name;
    if (!Name(name)) return Refuse(nullptr);
    if (name.IsEmpty()) return Refuse("a class has no name");
    ScriptClass* cls = new (kScriptTypeCategory) ScriptClass(name);
    if (cls == nullptr) return Refuse("out of memory");
    cls->SetGroup(group_);
    group_->classes.Add(console::Ptr32<ScriptClass>(cls));
  }
  classCount_ = count;
  objectCount_ = U16();
  if (!CountFits(objectCount_, 2)) return Refuse(nullptr);
  objects_.reserve(objectCount_);
  state_ = 1;
  return kWorking;
}

// ---- state 1: object table and referenced classes

int32_t ScriptGroupLoader::StepObjectTable() {
  while (objects_.size() < objectCount_) {
    const uint16_t index = U16();
    if (damaged_) return Refuse(nullptr);
    ScriptClass* entry = nullptr;
    if (index != 0) {
      const SymbolTable* table = input_.GetSymbolTable();
      if (table == nullptr || index >= table->GetCount()) return Refuse("an object-table name is not a symbol of the chunk");
      const Symbol& name = table->GetAt(index);
      bool own = false;
      for (const auto& c : group_->classes) {
        if (c->GetName().GetKey() == name) {
          entry = c.get();
          own = true;
          break;
        }
      }
      if (!own) entry = group_->package->FindClass(name);
    }
    objects_.push_back(entry);
    if (OverBudget()) return kWorking;
  }

  input_.Align(4);
  const uint16_t count = U16();
  if (!CountFits(count, 2)) return Refuse(nullptr);
  for (uint16_t i = 0; i < count; ++i) {
    ScriptClass* cls = nullptr;
    if (!ObjectEntry(&cls)) return Refuse(nullptr);
    // Classes of other groups are held so that they stay loaded; the
    // group's own classes live with it anyway (holding them would keep the
    // group alive for ever).
    if (cls != nullptr && cls->GetGroup() != group_) group_->referenced.Add(RefPtr<ScriptClass>(cls));
  }
  // Parents, types and code keep plain pointers into every group the object
  // table names. A group lives while its first class is referenced, so that
  // class is held for each such group, whether or not the list above names
  // it: an incomplete list must not leave pointers to an unloaded group.
  for (ScriptClass* entry : objects_) {
    ScriptGroup* other = entry ? entry->GetGroup() : nullptr;
    if (other == nullptr || other == group_ || other->classes.IsEmpty()) continue;
    ScriptClass* head = other->classes[0].get();
    bool held = false;
    for (const RefPtr<ScriptClass>& r : group_->referenced) held = held || r.Get() == head;
    if (!held) group_->referenced.Add(RefPtr<ScriptClass>(head));
  }
  classIndex_ = 0;
  subStep_ = 0;
  state_ = 2;
  if (!ReadSizeWord(true)) return Refuse(nullptr);
  return PartBuffered() ? kWorking : kWaiting;
}

bool ScriptGroupLoader::ObjectEntry(ScriptClass** out) {
  const uint16_t index = U16();
  if (damaged_) return false;
  if (index >= objects_.size()) return Fail("an object-table index is out of range");
  *out = objects_[index];
  return true;
}

// ---- state 2: class records

int32_t ScriptGroupLoader::StepRecords() {
  for (;;) {
    if (!PartBuffered()) return kWaiting;
    input_.PushLimit(partSize_);
    limitPushed_ = true;
    functionIndex_ = -1;
    if (!ReadRecord(group_->classes[classIndex_].get())) return Refuse(nullptr);
    // The rest of the part (padding) is skipped with the limit.
    input_.EndChunk();
    limitPushed_ = false;
    ++classIndex_;
    if (!ReadSizeWord(true)) return Refuse(nullptr);
    if (classIndex_ == classCount_) {
      state_ = 3;
      classIndex_ = 0;
      subStep_ = 0;
      return kWorking;
    }
    if (OverBudget()) return PartBuffered() ? kWorking : kWaiting;
  }
}

bool ScriptGroupLoader::ReadType(ScriptType& type, int depth) {
  if (depth > kMaxTypeDepth) return Fail("a type is nested too deeply");
  const uint16_t kind = U16();
  if (damaged_) return false;
  if (kind > ScriptType::kKindMask) return Fail("a type has an unknown kind");
  type.SetKindNumber(kind);
  switch (kind) {
    case 6: {
      ScriptType* element = ScriptType::NewElement();
      if (element == nullptr) return Fail("out of memory");
      type.SetElement(element);
      if (!ReadType(*element, depth + 1)) return false;
      type.SetCount(U32());
      return !damaged_;
    }
    case 10: case 13: {
      Symbol name;
      if (!Name(name)) return false;
      type.SetName(name);
      return true;
    }
    case 11: {
      Symbol name;
      if (!Name(name)) return false;
      type.SetName(name);
      // The null type is resolved from the start.
      if (name == ScriptKeywords::Get(ScriptKeyword::kNull)) type.SetComplete(true);
      return true;
    }
    default: return true;
  }
}

bool ScriptGroupLoader::ReadVariable(ScriptVariable& v, bool named) {
  if (named) {
    Symbol name;
    if (!Name(name)) return false;
    v.SetName(name);
    v.SetOffset(static_cast<uint16_t>(U32()));
    return ReadType(v.GetType(), 0);
  }
  if (!ReadType(v.GetType(), 0)) return false;
  v.SetOffset(static_cast<uint16_t>(U32()));
  return !damaged_;
}

bool ScriptGroupLoader::ReadRecord(ScriptClass* cls) {
  ScriptPackage* package = group_->package.Get();
  cls->SetIndex(U16());
  cls->SetFlags(static_cast<uint8_t>(U16()));
  cls->SetInstanceSize(U16());
  cls->SetReserved(U16());
  const uint16_t states = U16();
  const uint16_t enums = U16();
  const uint16_t variables = U16();
  const uint16_t declarations = U16();
  const uint16_t functions = U16();
  if (damaged_) return false;

  if (cls->IsNative()) {
    const uint16_t alignment = U16();
    const uint16_t size = U16();
    if (damaged_) return false;
    ScriptVM* vm = ScriptVM::Get();
    NativeType* type = vm ? vm->FindNativeType(package->GetName(), cls->GetName().GetKey()) : nullptr;
    // An unregistered type has nothing to compare with; binding gives the
    // class the default native type. A type whose values would not fit the
    // compiled layout is not bound to the class: its operations would write
    // outside the slots the scripts were compiled with.
    if (type != nullptr && (type->GetAlignment() != alignment || type->GetValueSize() != size)) {
      ReportError("FATAL ERROR: Native type '%s' has inconsistent alignment/size!!!  A crash is inevitable.\n",
                  type->GetTypeName().GetKey().GetText());
      if (!IsRefused(cls)) refused_.push_back(cls);
    }
  }

  if (!CountFits(states, 2) || !cls->States().Resize(states)) return Fail("out of memory");
  for (Symbol& state : cls->States()) {
    if (!Name(state)) return false;
  }

  if (!CountFits(enums, 2) || !cls->Enums().Resize(enums)) return Fail("out of memory");
  for (EnumRecord& record : cls->Enums()) {
    record.owner = cls;
    const uint16_t count = U16();
    if (!CountFits(count, 4)) return false;
    if (!record.values.Resize(count)) return Fail("out of memory");
    for (int32_t& value : record.values) value = static_cast<int32_t>(U32());
  }

  if (!CountFits(variables, 8) || !cls->Variables().Resize(variables)) return Fail("out of memory");
  for (ScriptVariable& v : cls->Variables()) {
    if (!ReadVariable(v, true)) return false;
  }

  if (!CountFits(declarations, 10) || !cls->Declarations().Resize(declarations)) return Fail("out of memory");
  for (ScriptFunctionDecl& decl : cls->Declarations()) {
    Symbol name;
    if (!Name(name)) return false;
    decl.cls = cls;
    decl.name = SymbolPair(name);
    decl.flags = U8();
    decl.callKind = U8();
    decl.slot = U16();
    if (!ReadType(decl.result, 0)) return false;
    const uint16_t count = U16();
    if (!CountFits(count, 6)) return false;
    if (!decl.parameters.Resize(count)) return Fail("out of memory");
    for (ScriptVariable& p : decl.parameters) {
      if (!ReadVariable(p, false)) return false;
    }
  }

  if (!CountFits(functions, 2) || !cls->Functions().Resize(functions)) return Fail("out of memory");
  for (int i = 0; i < functions; ++i) {
    functionIndex_ = i;
    ScriptFunction& f = cls->Functions()[i];
    const uint16_t decl = U16();
    if (damaged_) return false;
    if (decl == kEnd) continue;
    if (decl >= declarations) return Fail("a function's declaration index is out of range");
    f.declaration = &cls->Declarations()[decl];
    f.flags = U8();
    f.reserved = U8();
    f.frameSize = U16();
    f.reserved2 = U16();
    f.stackDepth = U16();
    const uint16_t locals = U16();
    if (!CountFits(locals, 6)) return false;
    if (!f.locals.Resize(locals)) return Fail("out of memory");
    for (ScriptVariable& l : f.locals) {
      if (!ReadVariable(l, false)) return false;
    }
    if (f.IsNative()) continue;
    const uint32_t words = U32();
    if (damaged_) return false;
    if (words > 0x3FFFFFFF || !CountFits(words, 4)) return Fail("the code passes the end of its part");
    if (words == 0) continue;
    uint32_t* code = AllocWords(words);
    if (code == nullptr) return Fail("out of memory");
    f.code = code;
    f.codeWords = words;
    for (uint32_t w = 0; w < words; ++w) code[w] = U32();
    if (damaged_) return false;
  }
  functionIndex_ = -1;

  package->SetClass(cls->GetName().GetKey(), cls);
  cls->SetPackage(package);
  return true;
}

// ---- state 3: link sections

int32_t ScriptGroupLoader::StepLinks() {
  for (;;) {
    if (subStep_ == 0 && !limitPushed_) {
      if (!PartBuffered()) return kWaiting;
      input_.PushLimit(partSize_);
      limitPushed_ = true;
    }
    ScriptClass* cls = group_->classes[classIndex_].get();
    const bool done = RunSubStep(cls);
    if (damaged_) return Refuse(nullptr);
    if (!done) return kWorking;
    ++subStep_;
    if (subStep_ == 1 && !ownDispatch_) ++subStep_;
    if (subStep_ == 6) {
      input_.EndChunk();
      limitPushed_ = false;
      subStep_ = 0;
      ++classIndex_;
      // After the last section the size word is read and not used.
      const bool last = classIndex_ == classCount_;
      if (!ReadSizeWord(!last)) return Refuse(nullptr);
      if (last) return Finish();
    }
    if (OverBudget()) return kWorking;
  }
}

bool ScriptGroupLoader::RunSubStep(ScriptClass* cls) {
  switch (subStep_) {
    case 0:
      functionIndex_ = -1;
      slotsRead_ = 0;
      functionsFixed_ = 0;
      verified_.assign(cls->Functions().GetCount(), 0);
      return LinkTables(cls);
    case 1: return LinkDispatch(cls);
    case 2: return LinkTypes(cls);
    case 3: return LinkCode(cls);
    case 4: return ReadInitialValues(cls);
    default: return Bind(cls);
  }
}

bool ScriptGroupLoader::FunctionRef(ScriptClass* cls, ScriptFunction** out) {
  const uint16_t depth = U16();
  const uint16_t index = U16();
  if (damaged_) return false;
  ScriptClass* owner = cls;
  for (uint32_t i = 0; i < depth && owner != nullptr; ++i) owner = owner->GetParent();
  if (owner == nullptr) return Fail("a function reference passes the top of the parent chain");
  ScriptFunction* f = owner->GetFunction(index);
  if (f == nullptr) return Fail("a function reference's index is out of range");
  // An empty entry is no function.
  *out = f->declaration ? f : nullptr;
  return true;
}

bool ScriptGroupLoader::LinkTables(ScriptClass* cls) {
  if (U16() != 0) {
    ScriptClass* parent = nullptr;
    if (!ObjectEntry(&parent)) return false;
    for (ScriptClass* p = parent; p != nullptr; p = p->GetParent()) {
      if (p == cls) return Fail("the class is its own ancestor");
    }
    cls->SetParent(parent);
  }
  ScriptClass* parent = cls->GetParent();
  const uint8_t ownStates = U8();
  ownDispatch_ = U8();
  if (damaged_) return false;

  if (ownStates != 0) {
    const uint16_t count = U16();
    if (damaged_) return false;
    if (count > 0xFF) return Fail("the state-entry table has more states than an object can have");
    uint32_t* table = AllocWords(count);
    if (count != 0 && table == nullptr) return Fail("out of memory");
    cls->SetStateEntries(table);
    cls->SetStateEntryCount(static_cast<uint8_t>(count));
    if (table != nullptr) cls->SetOwnership(cls->GetOwnership() | ScriptClass::kOwnsStateEntries);
    for (;;) {
      const uint16_t state = U16();
      if (damaged_) return false;
      if (state == kEnd) break;
      if (state >= count) return Fail("a state entry's state is out of range");
      ScriptFunction* f = nullptr;
      if (!FunctionRef(cls, &f)) return false;
      table[state] = console::ToAddr(f);
    }
  } else if (parent != nullptr) {
    cls->SetStateEntries(parent->GetStateEntries());
    cls->SetStateEntryCount(parent->GetStateEntryCount());
  }

  if (ownDispatch_ != 0) {
    const uint16_t slots = U16();
    const uint32_t words = U32();
    if (damaged_) return false;
    if (words < slots || words > kMaxDispatchWords) return Fail("the dispatch block size is out of range");
    const uint16_t parentSlots = parent ? parent->GetSlotCount() : 0;
    if (parentSlots > slots) return Fail("the dispatch table has fewer slots than the parent's");
    uint32_t* block = AllocWords(words);
    if (words != 0 && block == nullptr) return Fail("out of memory");
    cls->SetDispatchBlock(block, words);
    cls->SetDispatchTable(block);
    cls->SetSlotCount(slots);
    if (block != nullptr) cls->SetOwnership(cls->GetOwnership() | ScriptClass::kOwnsDispatch);
    if (parentSlots != 0 && parent->GetDispatchTable() != nullptr) {
      std::memcpy(block, parent->GetDispatchTable(), parentSlots * 4u);
    }
    cursor_ = block ? block + slots : nullptr;
    blockEnd_ = block ? block + words : nullptr;
  } else if (parent != nullptr) {
    cls->SetSlotCount(parent->GetSlotCount());
    cls->SetDispatchTable(parent->GetDispatchTable());
  }
  return true;
}

bool ScriptGroupLoader::LinkDispatch(ScriptClass* cls) {
  uint32_t* table = cls->GetDispatchTable();
  for (;;) {
    const uint16_t slot = U16();
    if (damaged_) return false;
    if (slot == kEnd) return true;
    if (slot >= cls->GetSlotCount()) return Fail("a dispatch entry's slot is out of range");
    const uint16_t count = U16();
    if (damaged_) return false;
    if (cursor_ == nullptr || static_cast<uint64_t>(count) + 1 > static_cast<uint64_t>(blockEnd_ - cursor_)) {
      return Fail("a dispatch entry passes the end of the dispatch block");
    }
    uint32_t* states = cursor_;
    states[0] = count;
    if (count != 0) states[1] = 0;
    // Unlisted states between listed ones, and after the last, run the
    // state-0 implementation.
    uint32_t next = 2;
    int32_t last = -1;
    for (;;) {
      const uint16_t state = U16();
      if (damaged_) return false;
      if (state == kEnd) break;
      if (state >= count) return Fail("a dispatch entry's state is out of range");
      if (static_cast<int32_t>(state) <= last) return Fail("a dispatch entry lists its states out of order");
      ScriptFunction* f = nullptr;
      if (!FunctionRef(cls, &f)) return false;
      const uint32_t at = state + 1u;
      for (; next < at; ++next) states[next] = states[1];
      states[at] = console::ToAddr(f);
      next = std::max(next, at + 1);
      last = state;
    }
    for (; next < count + 1u; ++next) states[next] = states[1];
    table[slot] = console::ToAddr(states);
    cursor_ += count + 1u;
    ++slotsRead_;
    if (slotsRead_ % 32 == 0 && OverBudget()) return false;
  }
}

bool ScriptGroupLoader::ReadResolution(ScriptType& type) {
  switch (type.GetKindNumber()) {
    case 13: {
      ScriptClass* owner = nullptr;
      if (!ObjectEntry(&owner)) return false;
      const uint16_t index = U16();
      if (damaged_) return false;
      if (owner == nullptr) return true;  // unknown class: stays unresolved
      if (index >= owner->Enums().GetCount()) return Fail("an enum index is out of range");
      type.SetEnum(&owner->Enums()[index]);
      type.SetComplete(true);
      return true;
    }
    case 10: case 11: {
      if (type.IsComplete()) return true;  // the null type
      ScriptClass* found = group_->package->FindClass(SymbolOf(type.GetNameIndex()));
      if (found != nullptr) {
        type.SetClass(found);
        type.SetComplete(true);
      }
      return true;
    }
    default: return true;
  }
}

bool ScriptGroupLoader::ReadIndexList(Array<ScriptVariable>& vars) {
  for (;;) {
    const uint16_t index = U16();
    if (damaged_) return false;
    if (index == kEnd) return true;
    if (index >= vars.GetCount()) return Fail("a type-resolution index is out of range");
    if (!ReadResolution(Innermost(vars[index].GetType()))) return false;
  }
}

bool ScriptGroupLoader::LinkTypes(ScriptClass* cls) {
  if (cls->Variables().GetCount() != 0 && !ReadIndexList(cls->Variables())) return false;
  for (;;) {
    const uint16_t index = U16();
    if (damaged_) return false;
    if (index == kEnd) return true;
    if (index >= cls->Declarations().GetCount()) return Fail("a declaration index is out of range");
    ScriptFunctionDecl& decl = cls->Declarations()[index];
    ScriptType& result = Innermost(decl.result);
    const uint32_t kind = result.GetKindNumber();
    if (kind >= 9 && kind <= 13 && !ReadResolution(result)) return false;
    if (decl.parameters.GetCount() != 0 && !ReadIndexList(decl.parameters)) return false;
  }
}

bool ScriptGroupLoader::LinkCode(ScriptClass* cls) {
  for (;;) {
    functionIndex_ = -1;
    const uint16_t index = U16();
    if (damaged_) return false;
    if (index == kEnd) break;
    functionIndex_ = index;
    ScriptFunction* f = cls->GetFunction(index);
    if (f == nullptr) return Fail("a code entry's function index is out of range");
    if (verified_[index] != 0) return Fail("a function has two code entries");
    if (f->locals.GetCount() != 0 && !ReadIndexList(f->locals)) return false;
    std::vector<uint8_t> tags(f->codeWords, kTagNone);
    if (!ApplyFixups(cls, *f, tags) || !VerifyCode(*f, tags)) return false;
    verified_[index] = 1;
    ++functionsFixed_;
    if (functionsFixed_ % 16 == 0 && OverBudget()) return false;
  }
  // Code without fix-ups is verified as it came.
  for (int i = 0; i < cls->Functions().GetCount(); ++i) {
    if (verified_[i] != 0) continue;
    functionIndex_ = i;
    std::vector<uint8_t> tags(cls->Functions()[i].codeWords, kTagNone);
    if (!VerifyCode(cls->Functions()[i], tags)) return false;
    verified_[i] = 1;
  }
  functionIndex_ = -1;
  return true;
}

bool ScriptGroupLoader::ApplyFixups(ScriptClass* cls, ScriptFunction& f, std::vector<uint8_t>& tags) {
  uint32_t* code = f.code.get();
  auto place = [&](uint32_t word, uint8_t tag, uint32_t value) {
    if (word >= f.codeWords) return Fail("a fix-up's word index is outside the code");
    if (tags[word] != kTagNone && tags[word] != tag) return Fail("two fix-ups of different kinds write one word");
    tags[word] = tag;
    code[word] = value;
    return true;
  };
  for (;;) {
    const uint16_t kind = U16();
    if (damaged_) return false;
    if (kind == kEnd) return true;
    const uint16_t word = U16();
    if (damaged_) return false;
    switch (kind) {
      case kFixupShortSymbol: case kFixupCastSymbol: {
        Symbol name;
        if (!Name(name)) return false;
        if (!place(word, static_cast<uint8_t>(kind), OpWord(SymbolFixupOp(kind), name.GetIndex()))) return false;
        cls->HoldSymbol(name);
        break;
      }
      case kFixupNativeType: {
        ScriptClass* target = nullptr;
        if (!ObjectEntry(&target)) return false;
        if (!place(word, kFixupNativeType, console::ToAddr(NativeTypeOf(target)))) return false;
        break;
      }
      case kFixupDeclaration: case kFixupFunction: {
        ScriptClass* target = nullptr;
        if (!ObjectEntry(&target)) return false;
        const uint16_t index = U16();
        if (damaged_) return false;
        uint32_t value = 0;
        if (target != nullptr && kind == kFixupDeclaration) {
          if (index >= target->Declarations().GetCount()) return Fail("a fix-up's declaration index is out of range");
          value = console::ToAddr(&target->Declarations()[index]);
        } else if (target != nullptr) {
          ScriptFunction* callee = target->GetFunction(index);
          if (callee == nullptr) return Fail("a fix-up's function index is out of range");
          value = callee->declaration ? console::ToAddr(callee) : 0;
        }
        if (!place(word, static_cast<uint8_t>(kind), value)) return false;
        break;
      }
      case kFixupBuiltIn:
        return Fail("a fix-up names a built-in function (there are none)");
      case kFixupClassDecl: {
        ScriptClass* header = nullptr;
        ScriptClass* target = nullptr;
        if (!ObjectEntry(&header) || !ObjectEntry(&target)) return false;
        const uint16_t index = U16();
        if (damaged_) return false;
        uint32_t decl = 0;
        if (target != nullptr) {
          if (index >= target->Declarations().GetCount()) return Fail("a fix-up's declaration index is out of range");
          decl = console::ToAddr(&target->Declarations()[index]);
        }
        if (!place(word, kTagHeader, console::ToAddr(header))) return false;
        if (!place(static_cast<uint32_t>(word) + 1, kTagHeaderDecl, decl)) return false;
        break;
      }
      default:
        break;  // kind 2 and unknown kinds write nothing
    }
  }
}

bool ScriptGroupLoader::VerifyCode(const ScriptFunction& f, const std::vector<uint8_t>& tags) {
  const uint32_t words = f.codeWords;
  if (words == 0) return true;
  const uint32_t* code = f.code.get();
  std::vector<uint8_t> start(words + 1, 0);
  for (uint32_t pc = 0; pc < words;) {
    start[pc] = 1;
    if (tags[pc] != kTagNone && tags[pc] > kFixupCastSymbol) return Fail("a pointer fix-up writes an instruction word");
    const ScriptOpInfo& info = ScriptOpInfoOf(code[pc] >> 24);
    const uint32_t n = InlineWordCount(info.inlineWords);
    if (n > words - pc - 1) return Fail("an instruction runs past the end of the code");
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t at = pc + 1 + j;
      if (tags[at] == InlineTag(info.inlineWords, j)) continue;
      // A start whose function reference was left 0 starts nothing.
      if (info.inlineWords == ScriptInline::kFunctionOrNull && tags[at] == kTagNone && code[at] == 0) continue;
      return Fail(tags[at] == kTagNone ? "an inline pointer word was not written by its fix-up"
                                       : "a fix-up writes a word of another kind");
    }
    pc += 1 + n;
  }
  start[words] = 1;
  for (uint32_t pc = 0; pc < words; ++pc) {
    if (start[pc] == 0) continue;
    const ScriptOperand operand = ScriptOpInfoOf(code[pc] >> 24).operand;
    int64_t target = -1;
    if (operand == ScriptOperand::kJump) {
      const int32_t imm = static_cast<int32_t>(code[pc] << 8) >> 8;
      target = static_cast<int64_t>(pc) + 1 + imm;
    } else if (operand == ScriptOperand::kSkip) {
      target = static_cast<int64_t>(pc) + 1 + (code[pc] & 0xFFFFFF);
    } else {
      continue;
    }
    if (target < 0 || target > words || start[static_cast<uint32_t>(target)] == 0) {
      return Fail("a jump does not land on an instruction");
    }
  }
  return true;
}

bool ScriptGroupLoader::ReadInitial(ScriptClass* cls, ScriptVariable& v) {
  const ScriptType& type = v.GetType();
  switch (type.GetKindNumber()) {
    case 1: case 5: v.SetInitialWord(U8()); break;
    case 2: case 13: case 3: v.SetInitialWord(U32()); break;
    case 4: {
      Symbol name;
      if (!Name(name)) return false;
      cls->HoldSymbol(name);
      v.SetInitialWord(name.GetIndex());
      break;
    }
    case 6: case 7: case 8: case 12:
      if (U16() != 0) U16();
      break;
    case 10: {
      if (U16() == 0) break;
      const uint32_t size = U32();
      if (damaged_) return false;
      if (size > input_.GetLimitRemaining()) return Fail("a constant passes the end of its part");
      ScriptVM* vm = ScriptVM::Get();
      NativeType* valueType = vm ? vm->FindValueType(SymbolOf(type.GetNameIndex())) : nullptr;
      if (valueType == nullptr) {
        input_.Skip(size);
        break;
      }
      // The type reads what it needs; the rest of the bytes are skipped.
      input_.PushLimit(size);
      void* constant = valueType->NewConstantFromStream(input_);
      input_.EndChunk();
      if (constant != nullptr) {
        cls->Constants().Add(ScriptConstant{console::Ptr32<NativeType>(valueType), console::Ptr32<void>(constant)});
        v.SetInitialConstant(constant);
      }
      break;
    }
    case 11: {
      ScriptClass* target = nullptr;
      if (!ObjectEntry(&target)) return false;
      v.SetInitialClass(target);
      break;
    }
    default: break;
  }
  return !damaged_;
}

bool ScriptGroupLoader::ReadInitialValues(ScriptClass* cls) {
  for (ScriptVariable& v : cls->Variables()) {
    if (!ReadInitial(cls, v)) return false;
  }
  for (int i = 0; i < cls->Functions().GetCount(); ++i) {
    functionIndex_ = i;
    for (ScriptVariable& l : cls->Functions()[i].locals) {
      if (!ReadInitial(cls, l)) return false;
    }
  }
  functionIndex_ = -1;
  const uint16_t count = U16();
  if (!CountFits(count, 4)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    ScriptClass* owner = nullptr;
    if (!ObjectEntry(&owner)) return false;
    const uint16_t offset = U16();
    if (damaged_) return false;
    NativeType* type = NativeTypeOf(owner);
    const uint32_t size = type ? static_cast<uint32_t>(std::max(type->GetValueSize(), 1)) : 1u;
    if (static_cast<uint32_t>(offset) + size > cls->GetInstanceSize()) {
      return Fail("an attached value lies outside the instance data");
    }
    cls->AttachList().Add(ScriptAttachEntry{console::Ptr32<NativeType>(type), offset});
  }
  return true;
}

bool ScriptGroupLoader::CheckLayout(ScriptClass* cls) {
  auto fits = [](const ScriptVariable& v, uint32_t room) {
    const uint32_t size = v.GetType().GetSize();
    return size != 0xFFFFFFFFu && static_cast<uint64_t>(v.GetOffset()) + size <= room;
  };
  for (const ScriptVariable& v : cls->Variables()) {
    if (!fits(v, cls->GetInstanceSize())) return Fail("a variable lies outside the instance data");
  }
  for (int i = 0; i < cls->Functions().GetCount(); ++i) {
    const ScriptFunction& f = cls->Functions()[i];
    if (!f.declaration || f.IsNative()) continue;
    functionIndex_ = i;
    for (const ScriptVariable& l : f.locals) {
      if (!fits(l, f.frameSize)) return Fail("a local lies outside the frame data");
    }
    for (const ScriptVariable& p : f.declaration->parameters) {
      if (!fits(p, f.frameSize)) return Fail("a parameter lies outside the frame data");
    }
  }
  functionIndex_ = -1;
  return true;
}

bool ScriptGroupLoader::IsRefused(const ScriptClass* cls) const {
  for (const ScriptClass* refused : refused_) {
    if (refused == cls) return true;
  }
  return false;
}

// Its bound type, or, while cls (a class of the group being linked) is not
// bound yet, the type binding will give it: the one registered under its
// names, or for a refused class the native default.
NativeType* ScriptGroupLoader::NativeTypeOf(const ScriptClass* cls) const {
  if (cls == nullptr) return nullptr;
  if (cls->IsBound()) return cls->GetNativeType();
  const ScriptVM* vm = ScriptVM::Get();
  if (vm != nullptr && IsRefused(cls)) return vm->Natives().GetNativeDefault();
  const ScriptPackage* package = cls->GetPackage();
  if (vm == nullptr || package == nullptr) return cls->GetNativeType();
  NativeType* registered = vm->FindNativeType(package->GetName(), cls->GetName().GetKey());
  return registered ? registered : cls->GetNativeType();
}

bool ScriptGroupLoader::Bind(ScriptClass* cls) {
  ScriptVM* vm = ScriptVM::Get();
  const Symbol& package = group_->package->GetName();
  const Symbol& name = cls->GetName().GetKey();
  NativeType* registered = vm && !IsRefused(cls) ? vm->FindNativeType(package, name) : nullptr;
  if (vm != nullptr && IsRefused(cls)) {
    // A refused class binds no natives; its values do nothing.
    cls->SetNativeType(vm->Natives().GetNativeDefault());
  } else if (registered != nullptr) {
    if (!registered->Bind(cls)) {
      ReportError("Native type '%s' did not bind script class '%s'.\n", registered->GetTypeName().GetKey().GetText(),
                  name.GetText());
    }
  } else if (vm != nullptr) {
    ScriptClass* parent = cls->GetParent();
    cls->SetNativeType(vm->Natives().SelectForClass(package, name, parent ? parent->GetNativeType() : nullptr,
                                                    cls->IsNative()));
  }
  if (!CheckLayout(cls)) return false;
  cls->SetBoundState(ScriptClass::kBound);
  return true;
}

}  // namespace vrk
