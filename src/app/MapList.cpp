#include "app/MapList.h"

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"

MapList* MapList::s_instance = nullptr;

// ---- MapListEntry ----

MapListEntry::MapListEntry(const vrk::Symbol& name) : name_(name) {}

MapListEntry::~MapListEntry() {
  if (owner_) owner_->RemoveEntry(this);
}

// ---- MapList ----

MapList::MapList() : ::ResourceType("maplist") {}

MapList::~MapList() {
  for (auto& [name, entry] : entries_) {
    vrk::GetDebugStream() << "MapList " << name << " wasn't removed\n";
    entry->SetOwner(nullptr);
  }
  entries_.clear();
}

void* MapList::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void MapList::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void MapList::Create() {
  if (s_instance) return;
  s_instance = new (kCategory) MapList();
}

void MapList::Destroy() {
  if (!s_instance) return;
  delete s_instance;
  s_instance = nullptr;
}

bool MapList::ReadMaps(vrk::ResourceInput& input, vrk::Array<vrk::Symbol>& maps, const char** why) {
  if (input.GetLimitRemaining() < 1) {
    *why = "no count";
    return false;
  }
  const int count = input.ReadU8();
  input.Align(2);
  // The count is checked against the body before anything is reserved.
  if (input.GetLimitRemaining() < static_cast<uint32_t>(count) * 2) {
    *why = "count larger than the names the record holds";
    return false;
  }
  const vrk::SymbolTable* symbols = input.GetSymbolTable();
  const int known = symbols != nullptr ? symbols->GetCount() : 0;
  if (!maps.Reserve(count)) {
    *why = "out of memory";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const uint16_t index = input.ReadU16();
    if (index >= known) {
      *why = "a map name outside the record's symbol list";
      return false;
    }
    maps.Add(symbols->GetAt(index));
  }
  return true;
}

vrk::RefObject* MapList::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  MapListEntry* entry = new (MapListEntry::kCategory) MapListEntry(name);
  if (entry == nullptr) return nullptr;
  const char* why = nullptr;
  if (!ReadMaps(input, entry->Maps(), &why)) {
    vrk::ReportError("MapList %s: %s; list dropped\n", name.GetText(), why);
    vrk::RefObject::Delete(entry);
    return nullptr;
  }
  // The first list loaded under a name stays the one found; a later one
  // lives as long as its references but is not entered.
  if (entries_.emplace(name, entry).second) entry->SetOwner(this);
  return entry;
}

vrk::RefObject* MapList::Find(const vrk::Symbol& name) {
  auto it = entries_.find(name);
  return it != entries_.end() ? it->second : nullptr;
}

void MapList::RemoveEntry(MapListEntry* entry) {
  auto it = entries_.find(entry->GetName());
  if (it != entries_.end() && it->second == entry) entries_.erase(it);
}

vrk::RefPtr<MapListEntry> FindMapList(MapList* type, const vrk::Symbol& name) {
  StreamManager* manager = GetStreamManager();
  if (manager == nullptr || type == nullptr) return nullptr;
  return static_cast<MapListEntry*>(manager->DemandLoad(name, type));
}
