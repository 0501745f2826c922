#include "platform/StringTable.h"

#include <algorithm>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "platform/StreamManager.h"

namespace vrk {
namespace {

// The place of key in the sorted entries: its index when present (found),
// else where it would go.
int FindSlot(const Array<StringTableEntry>& entries, uint16_t key, bool& found) {
  int lo = 0;
  int hi = entries.GetCount();
  const StringTableEntry* data = entries.Data();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const uint16_t at = data[mid].key.GetIndex();
    if (at < key) {
      lo = mid + 1;
    } else if (at > key) {
      hi = mid;
    } else {
      found = true;
      return mid;
    }
  }
  found = false;
  return lo;
}

}  // namespace

StringTableType* StringTableType::s_instance = nullptr;

// ---- StringTable ----

StringTable::StringTable(const Array<StringTableEntry>& entries, const Symbol& name,
                         StringTableType* owner)
    : entries_(kCategory), name_(name), owner_(owner) {
  entries_ = entries;
  if (owner) owner->AddTable(this);
}

StringTable::~StringTable() {
  if (owner_) owner_->RemoveTable(this);
}

bool StringTable::Read(Array<StringTableEntry>& entries, ResourceInput& input) {
  const int32_t count = input.ReadI32();
  Symbol key;
  String text;
  for (int32_t i = 0; i < count; ++i) {
    // A count larger than the data is stopped by the data running out, not
    // by reading empty entries until the count is used up.
    input.Align(2);
    if (input.GetLimitRemaining() < 2) return false;
    key = input.ReadSymbolRaw();
    input.Align(4);
    if (input.GetLimitRemaining() < 4) return false;
    const int32_t length = input.ReadI32();
    if (length < 0 || static_cast<uint32_t>(length) > input.GetLimitRemaining()) return false;

    text = String();
    text.Resize(static_cast<uint32_t>(length), '\0');  // a private buffer
    if (length > 0 &&
        input.Read(const_cast<char*>(text.CStr()), static_cast<uint32_t>(length)) !=
            static_cast<uint32_t>(length)) {
      return false;
    }

    bool found = false;
    const int slot = FindSlot(entries, key.GetIndex(), found);
    if (!found) {
      const int before = entries.GetCount();
      entries.Add(StringTableEntry{key, UTF8String()});
      if (entries.GetCount() == before) return false;  // out of memory
      StringTableEntry* data = entries.Data();
      std::rotate(data + slot, data + before, data + before + 1);
    }
    entries.Data()[slot].text = UTF8String(text);
  }
  return true;
}

bool StringTable::Lookup(const Symbol& key, UTF8String& out) const {
  bool found = false;
  const int slot = FindSlot(entries_, key.GetIndex(), found);
  if (!found) return false;
  out = entries_.Data()[slot].text;
  return true;
}

// ---- StringTableType ----

StringTableType::StringTableType() : ::ResourceType("strtable") {}

StringTableType::~StringTableType() {
  for (StringTable* table : tables_) {
    GetDebugStream() << "StringTable " << table->GetName() << " wasn't removed\n";
    table->DropOwner();  // the table outlives the type; it must not reach back
  }
  tables_.clear();
}

void* StringTableType::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void StringTableType::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

void StringTableType::Create() {
  if (s_instance) return;
  s_instance = new (kCategory) StringTableType();
}

void StringTableType::Destroy() {
  if (!s_instance) return;
  delete s_instance;
  s_instance = nullptr;
}

RefObject* StringTableType::Read(ResourceInput& input, const Symbol& name) {
  if (StringTable* loaded = FindByName(name)) return loaded;
  Array<StringTableEntry> entries(StringTable::kCategory);
  if (!StringTable::Read(entries, input)) {
    ReportError("StringTable %s (chunk 'strtable'): data cut short, kept %d entries\n", name.GetText(),
                static_cast<int>(entries.GetCount()));
  }
  // The table is built even from a body cut short, with what was read.
  return new (StringTable::kCategory) StringTable(entries, name, this);
}

RefObject* StringTableType::Find(const Symbol& name) { return FindByName(name); }

StringTable* StringTableType::FindByName(const Symbol& name) const {
  for (StringTable* table : tables_) {
    if (table->GetName() == name) return table;
  }
  return nullptr;
}

void StringTableType::AddTable(StringTable* table) { tables_.push_back(table); }

void StringTableType::RemoveTable(StringTable* table) { tables_.remove(table); }

StringTable* FindStringTable(StringTableType* type, const Symbol& name) {
  StreamManager* manager = GetStreamManager();
  if (!type || !manager) return nullptr;
  return static_cast<StringTable*>(manager->DemandLoad(name, type));
}

}  // namespace vrk
