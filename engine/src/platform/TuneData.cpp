#include "platform/TuneData.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"

namespace vrk {
namespace {

BehaviorAliasHooks g_aliasHooks;

TuneDataType* g_tuneDataType = nullptr;
DefIntroType* g_defIntroType = nullptr;
EtpDataType* g_etpDataType = nullptr;

void* AllocType(size_t size) {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), 93);  // "Game"
}

void FreeType(void* p) {
  if (p) Alloc::s_defAllocator->Free(p);
}

// Aligns to `align` and tells whether `bytes` more lie before the limit.
bool Have(ResourceInput& input, uint32_t align, uint32_t bytes) {
  input.Align(align);
  return input.GetLimitRemaining() >= bytes;
}

// Reads a uint32 count and checks that count records of at least
// `minSize` bytes each can follow it.
bool ReadCount(ResourceInput& input, uint32_t minSize, uint32_t& count) {
  if (!Have(input, 4, 4)) return false;
  count = static_cast<uint32_t>(input.ReadI32());
  return static_cast<uint64_t>(count) * minSize <= input.GetLimitRemaining();
}

void DemandLoadByTag(const char* tag, const Symbol& name, RefPtr<RefObject>& out) {
  StreamManager* manager = GetStreamManager();
  ResourceType* type = manager ? manager->FindType(tag) : nullptr;
  out = type ? manager->DemandLoad(name, type) : nullptr;
}

void ResolveStringTable(const Symbol& name, RefPtr<RefObject>& out) {
  out = FindStringTable(StringTableType::s_instance, name);
}
void ResolveLoadout(const Symbol& name, RefPtr<RefObject>& out) { DemandLoadByTag("loadout", name, out); }
void ResolveMapList(const Symbol& name, RefPtr<RefObject>& out) { DemandLoadByTag("maplist", name, out); }

// Platform resolves the kinds whose types it can reach by tag; the other
// subsystems install theirs.
TuneReferenceResolver g_resolvers[kNumTuneRefKinds] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    ResolveStringTable,  // 9
    nullptr, nullptr, nullptr,
    ResolveLoadout,  // 13
    nullptr,
    ResolveMapList,  // 15
};

void WriteWord(uint8_t* block, uint32_t slot, uint32_t value) {
  std::memcpy(block + slot, &value, sizeof value);  // slots need not be aligned
}

bool SlotInBlock(uint32_t slot, uint32_t size) {
  return static_cast<uint64_t>(slot) + TuneData::kSlotSize <= size;
}

}  // namespace

// ---- reference lookups ----

void SetTuneReferenceResolver(int kind, TuneReferenceResolver resolver) {
  if (kind < kTuneRefCreatureFactory || kind >= kNumTuneRefKinds) return;
  g_resolvers[kind] = resolver;
}

TuneReferenceResolver GetTuneReferenceResolver(int kind) {
  if (kind < kTuneRefCreatureFactory || kind >= kNumTuneRefKinds) return nullptr;
  return g_resolvers[kind];
}

void ResolveTuneReference(int kind, const Symbol& name, RefPtr<RefObject>& out) {
  out = nullptr;
  if (TuneReferenceResolver resolver = GetTuneReferenceResolver(kind)) resolver(name, out);
}

void SetBehaviorAliasHooks(const BehaviorAliasHooks& hooks) { g_aliasHooks = hooks; }

// ---- TuneData ----

TuneData::TuneData(const Symbol& name, TuneRecordType* owner) : name_(name), owner_(owner) {}

TuneData::~TuneData() {
  if (owner_) owner_->Remove(name_, this);
  Clear();
}

void TuneData::Clear() {
  references_.Clear();
  links_.Clear();
  if (data_) Alloc::s_defAllocator->Free(data_.get());
  data_ = nullptr;
  size_ = 0;
}

bool TuneData::Read(ResourceInput& input) {
  struct Pair {
    Symbol name;
    uint32_t value;  // the kind of a reference, the slot of a link
  };
  auto fail = [&](const char* what) {
    if (name_.IsEmpty()) {
      ReportError("TuneData of an entity placement: %s\n", what);
    } else {
      ReportError("TuneData %s: %s\n", name_.GetText(), what);
    }
    Clear();
    return false;
  };

  // The data block.
  uint32_t size = 0;
  if (!ReadCount(input, 1, size)) return fail("data block larger than the chunk");
  if (size > 0) {
    Alloc::EnsureInit();
    auto* block = static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(size, kBlockCategory));
    if (!block) return fail("out of memory for the data block");
    data_ = block;
    size_ = size;
    if (input.Read(block, size) != size) return fail("data block cut short");
  }

  // Relocations: a slot must hold a whole word inside the block and the
  // target must lie in it; other pairs are ignored.
  uint32_t count = 0;
  if (!ReadCount(input, 8, count)) return fail("relocation count larger than the chunk");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t slot = static_cast<uint32_t>(input.ReadI32());
    const uint32_t target = static_cast<uint32_t>(input.ReadI32());
    if (SlotInBlock(slot, size_) && target < size_) {
      WriteWord(data_.get(), slot, data_.raw() + target);
    }
  }

  // References and links are read whole before any is resolved.
  uint32_t numRefs = 0;
  if (!ReadCount(input, 3, numRefs)) return fail("reference count larger than the chunk");
  Array<Pair> refs(static_cast<int>(numRefs), kNamedCategory);
  for (uint32_t i = 0; i < numRefs; ++i) {
    if (!Have(input, 1, 3)) return fail("references cut short");
    const uint8_t kind = input.ReadU8();
    refs.Add(Pair{input.ReadSymbolRaw(), kind});
  }
  uint32_t numLinks = 0;
  if (!ReadCount(input, 6, numLinks)) return fail("link count larger than the chunk");
  Array<Pair> links(static_cast<int>(numLinks), kNamedCategory);
  for (uint32_t i = 0; i < numLinks; ++i) {
    if (!Have(input, 2, 2)) return fail("links cut short");
    Symbol name = input.ReadSymbolRaw();
    if (!Have(input, 4, 4)) return fail("links cut short");
    links.Add(Pair{name, static_cast<uint32_t>(input.ReadI32())});
  }
  if (refs.GetCount() != static_cast<int>(numRefs) || links.GetCount() != static_cast<int>(numLinks)) {
    return fail("out of memory for the reference lists");
  }

  references_.Reserve(static_cast<int>(numRefs));
  for (const Pair& ref : refs) {
    RefPtr<RefObject> resource;
    ResolveTuneReference(static_cast<int>(ref.value), ref.name, resource);
    if (resource) references_.Add(resource);
  }

  links_.Reserve(static_cast<int>(numLinks));
  for (const Pair& link : links) {
    TuneData* record = FindTuneData(g_tuneDataType, link.name);
    if (!record) continue;  // not loaded (yet): the link is skipped
    // A record that links to itself gets the address but no reference to
    // itself, which would keep it alive for ever.
    if (record != this) links_.Add(RefPtr<TuneData>(record));
    if (data_ && SlotInBlock(link.value, size_)) WriteWord(data_.get(), link.value, record->GetDataAddress());
  }
  return true;
}

// ---- TuneRecordType ----

TuneRecordType::TuneRecordType(const char* tag) : ::ResourceType(tag) {}

TuneRecordType::~TuneRecordType() {
  // Records may outlive the type (their holders release them later); they
  // must not reach back into it.
  for (auto& entry : records_) entry.second->DropOwner();
  records_.clear();
}

RefObject* TuneRecordType::Read(ResourceInput& input, const Symbol& name) {
  if (TuneData* loaded = FindRecord(name)) return loaded;
  auto* record = new (TuneData::kNamedCategory) TuneData(name, this);
  if (!record) return nullptr;
  records_[name] = record;
  if (!record->Read(input)) {
    RefObject::Delete(record);  // nobody holds it yet; this also leaves the map
    return nullptr;
  }
  return record;
}

RefObject* TuneRecordType::Find(const Symbol& name) { return FindRecord(name); }

TuneData* TuneRecordType::FindRecord(const Symbol& name) const {
  auto it = records_.find(name);
  return it == records_.end() ? nullptr : it->second;
}

void TuneRecordType::Remove(const Symbol& name, const TuneData* record) {
  auto it = records_.find(name);
  if (it != records_.end() && it->second == record) records_.erase(it);
}

void* TuneRecordType::operator new(size_t size) noexcept { return AllocType(size); }
void TuneRecordType::operator delete(void* p) noexcept { FreeType(p); }

// ---- EtpData ----

EtpData::EtpData(const Symbol& name, EtpDataType* owner) : name_(name), owner_(owner) {}

EtpData::~EtpData() {
  if (owner_) owner_->Remove(name_, this);
  if (aliased_ && g_aliasHooks.removeAlias) g_aliasHooks.removeAlias(name_);
}

bool EtpData::Read(ResourceInput& input) {
  // A template that does not read is dropped, and its class is never born.
  auto fail = [&](const char* what) {
    ReportError("etpdata %s: %s; the class template is dropped\n", name_.GetText(), what);
    return false;
  };
  auto readSymbols = [&](Array<Symbol>& out) {
    uint32_t n = 0;
    if (!ReadCount(input, 2, n)) return false;
    out.Reserve(static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) out.Add(input.ReadSymbolRaw());
    return out.GetCount() == static_cast<int>(n);
  };

  uint32_t numGroups = 0;
  if (!ReadCount(input, 4, numGroups)) return fail("group count larger than the chunk");
  groups_.Reserve(static_cast<int>(numGroups));
  for (uint32_t g = 0; g < numGroups; ++g) {
    uint32_t n = 0;
    if (!ReadCount(input, 10, n)) return fail("property count larger than the chunk");
    Array<EtpProperty> group(static_cast<int>(n), kCategory);
    for (uint32_t i = 0; i < n; ++i) {
      EtpProperty p;
      p.key = input.ReadSymbolRaw();
      p.value = input.ReadFloat();
      p.number = input.ReadI32();
      group.Add(p);
    }
    groups_.Add(std::move(group));
  }
  for (auto& list : lists_) {
    if (!readSymbols(list)) return fail("symbol list cut short");
  }
  if (!Have(input, 2, 2 * kNumSymbols)) return fail("record cut short");
  for (auto& s : symbols_) s = input.ReadSymbolRaw();
  if (!Have(input, 4, 4 * kNumFloats + 4)) return fail("record cut short");
  for (auto& f : floats_) f = input.ReadFloat();
  value_ = input.ReadI32();
  uint32_t numEntries = 0;
  if (!ReadCount(input, 20, numEntries)) return fail("entry count larger than the chunk");
  entries_.Reserve(static_cast<int>(numEntries));
  for (uint32_t i = 0; i < numEntries; ++i) {
    EtpFiveInts e;
    for (auto& v : e.v) v = input.ReadI32();
    entries_.Add(e);
  }
  if (!Have(input, 1, kNumFlags + 1)) return fail("flags cut short");
  for (auto& f : flags_) f = input.ReadU8() != 0;
  extraFlag_ = input.ReadU8() != 0;

  if (g_aliasHooks.setAlias) {
    g_aliasHooks.setAlias(name_, symbols_[2]);
    aliased_ = true;
  }
  return true;
}

// ---- EtpDataType ----

EtpDataType::EtpDataType() : ::ResourceType("etpdata") {}

EtpDataType::~EtpDataType() {
  for (auto& entry : records_) entry.second->DropOwner();
  records_.clear();
}

RefObject* EtpDataType::Read(ResourceInput& input, const Symbol& name) {
  if (EtpData* loaded = FindRecord(name)) return loaded;
  auto* record = new (EtpData::kCategory) EtpData(name, this);
  if (!record) return nullptr;
  records_[name] = record;
  if (!record->Read(input)) {
    RefObject::Delete(record);
    return nullptr;
  }
  return record;
}

RefObject* EtpDataType::Find(const Symbol& name) { return FindRecord(name); }

EtpData* EtpDataType::FindRecord(const Symbol& name) const {
  auto it = records_.find(name);
  return it == records_.end() ? nullptr : it->second;
}

void EtpDataType::Remove(const Symbol& name, const EtpData* record) {
  auto it = records_.find(name);
  if (it != records_.end() && it->second == record) records_.erase(it);
}

void* EtpDataType::operator new(size_t size) noexcept { return AllocType(size); }
void EtpDataType::operator delete(void* p) noexcept { FreeType(p); }

// ---- the global types ----

void CreateEtpDataType() {
  if (!g_etpDataType) g_etpDataType = new EtpDataType();
}
void CreateTuneDataType() {
  if (!g_tuneDataType) g_tuneDataType = new TuneDataType();
}
void CreateDefIntroType() {
  if (!g_defIntroType) g_defIntroType = new DefIntroType();
}
void DestroyEtpDataType() {
  delete g_etpDataType;
  g_etpDataType = nullptr;
}
void DestroyTuneDataType() {
  delete g_tuneDataType;
  g_tuneDataType = nullptr;
}
void DestroyDefIntroType() {
  delete g_defIntroType;
  g_defIntroType = nullptr;
}
TuneDataType* GetTuneDataType() { return g_tuneDataType; }
DefIntroType* GetDefIntroType() { return g_defIntroType; }
EtpDataType* GetEtpDataType() { return g_etpDataType; }

namespace {
template <class Record, class Type>
Record* DemandLoadRecord(Type* type, const Symbol& name) {
  StreamManager* manager = GetStreamManager();
  if (!type || !manager) return nullptr;
  return static_cast<Record*>(manager->DemandLoad(name, type));
}
}  // namespace

TuneData* FindTuneData(TuneDataType* type, const Symbol& name) {
  return DemandLoadRecord<TuneData>(type, name);
}
TuneData* FindDefIntro(DefIntroType* type, const Symbol& name) {
  return DemandLoadRecord<TuneData>(type, name);
}
EtpData* FindEtpData(EtpDataType* type, const Symbol& name) {
  return DemandLoadRecord<EtpData>(type, name);
}

// ---- entity placements ----

bool ReadEntityPlacement(EntityPlacementHolder& holder, ResourceInput& input) {
  ChunkHeader header;
  if (!input.ReadAndBeginChunk(&header)) {
    ReportError("Entity placement: chunk header cut short\n");
    return false;
  }
  bool ok = false;
  // Names (2 x 2), vectors (24), values (4), flags (2), then the body.
  if (Have(input, 2, 2 * 2)) {
    holder.q = input.ReadSymbolRaw();
    holder.p = input.ReadSymbolRaw();
    if (Have(input, 4, 6 * 4 + 2 * 2 + 2)) {
      EntityPlacement fields;
      input.ReadVector3(fields.first);
      input.ReadVector3(fields.second);
      fields.valueA = input.ReadU16();
      fields.valueB = input.ReadU16();
      fields.flagA = input.ReadU8() != 0;
      fields.flagB = input.ReadU8() != 0;
      auto* record = new (TuneData::kAnonymousCategory) TuneData();
      RefPtr<TuneData> held(record);
      if (record && record->Read(input) && holder.placement) {
        EntityPlacement& placement = *holder.placement;
        placement.first = fields.first;
        placement.second = fields.second;
        placement.valueA = fields.valueA;
        placement.valueB = fields.valueB;
        placement.flagA = placement.flagA || fields.flagA;
        placement.flagB = placement.flagB || fields.flagB;
        placement.tune = held;
        ok = true;
      }
    }
  }
  if (!ok) ReportError("Entity placement: bad chunk\n");
  input.EndChunk();
  return ok;
}

void DebugPrintStub(const char*, ...) {}

}  // namespace vrk
