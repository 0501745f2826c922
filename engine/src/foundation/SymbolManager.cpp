#include "foundation/SymbolManager.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

SymbolManager* SymbolManager::s_instance = nullptr;

namespace {
// A count that reached the 16-bit limit: the entry is kept for good and no
// longer counted, so wrapping can never free a name that is still held.
constexpr uint16_t kPinned = 0xFFFF;
uint32_t g_lastSerial = 0;
}  // namespace

void SymbolManager::Create() {
  if (s_instance == nullptr) {
    s_instance = new (kCategory) SymbolManager();
    if (s_instance == nullptr) {
      ReportError("SymbolManager: no memory for the symbol table\n");
      return;
    }
  }
  s_instance->RefObject::AddRef();
}

void SymbolManager::Release() {
  SymbolManager* manager = s_instance;
  if (manager == nullptr) return;
  if (manager->GetRefCount() > 1) {
    manager->RefObject::Release();
    return;
  }
  if (manager->CountSymbols() != 0) return;  // symbols are still held
  s_instance = nullptr;
  manager->RefObject::Release();
}

SymbolManager::SymbolManager() : entries_(kInitialEntries, kCategory), serial_(++g_lastSerial) {
  for (uint16_t& head : buckets_) head = kNone;
  uint16_t empty = Add("", Hash(""), true);
  if (const SymbolEntry* entry = GetEntry(empty)) const_cast<SymbolEntry*>(entry)->refs = 1;
}

SymbolManager::~SymbolManager() {
  // Entry 0's permanent reference goes, and with it entry 0; texts of
  // entries still live are given back too.
  for (SymbolEntry& entry : entries_) {
    if (entry.name != nullptr && IsHeapText(entry.name)) FreeText(entry.name);
    entry.name = nullptr;
  }
}

uint16_t SymbolManager::Hash(const char* name) {
  if (name == nullptr) return 0;
  const auto* c = reinterpret_cast<const uint8_t*>(name);
  uint32_t h = 0;
  // Whole words while all four bytes are text.
  while (c[0] && c[1] && c[2] && c[3]) {
    uint32_t w = c[0] | (uint32_t{c[1]} << 8) | (uint32_t{c[2]} << 16) | (uint32_t{c[3]} << 24);
    h = (h * 64 + w) % kBuckets;
    c += 4;
  }
  // The word with the terminator; bytes after it never count.
  if (c[0] == 0) return static_cast<uint16_t>(h);
  h = h * 64 + c[0];
  if (c[1]) {
    h += uint32_t{c[1]} << 8;
    if (c[2]) h += uint32_t{c[2]} << 16;
  }
  return static_cast<uint16_t>(h % kBuckets);
}

uint16_t SymbolManager::Find(const char* name, bool copy) {
  if (name == nullptr) return 0;
  const uint16_t bucket = Hash(name);
  for (uint16_t i = buckets_[bucket]; i != kNone; i = entries_[i].next) {
    SymbolEntry& entry = entries_[i];
    if (std::strcmp(entry.name, name) != 0) continue;
    // Static text replaces a heap copy: the copy is no longer needed.
    if (!copy && entry.name != name && IsHeapText(entry.name)) {
      FreeText(entry.name);
      entry.name = name;
    }
    return i;
  }
  return Add(name, bucket, copy);
}

uint16_t SymbolManager::Add(const char* name, uint16_t bucket, bool copy) {
  if (bucket >= kBuckets) return 0;
  uint16_t index;
  if (freeHead_ != kNone) {
    index = freeHead_;
  } else if (entries_.GetCount() == entries_.GetCapacity()) {
    // Indexes stop below the chain terminator: a full table gives the
    // empty symbol instead of a new entry.
    if (static_cast<uint32_t>(entries_.GetCapacity()) >= kMaxEntries) {
      ReportError("Symbol Overflow!\n");
      return 0;
    }
    const int grown = entries_.GetCapacity() + kGrowEntries;
    if (!entries_.Reserve(grown < static_cast<int>(kMaxEntries) ? grown : static_cast<int>(kMaxEntries))) {
      ReportError("SymbolManager: no memory for more symbols\n");
      return 0;
    }
    index = static_cast<uint16_t>(entries_.GetCount());
  } else {
    index = static_cast<uint16_t>(entries_.GetCount());
  }

  const char* text = name;
  if (copy) {
    text = CopyText(name, static_cast<uint32_t>(std::strlen(name)));
    if (text == nullptr) {
      ReportError("SymbolManager: no memory for the name \"%.64s\"\n", name);
      return 0;
    }
  }

  if (index == freeHead_) {
    freeHead_ = entries_[index].next;
  } else {
    entries_.Add(SymbolEntry{});
  }
  SymbolEntry& entry = entries_[index];
  entry.name = text;
  entry.refs = 0;
  entry.next = buckets_[bucket];
  buckets_[bucket] = index;
  return index;
}

void SymbolManager::FreeSymbol(uint16_t index) {
  if (index >= entries_.GetCount()) return;
  SymbolEntry& entry = entries_[index];
  if (entry.name == nullptr) return;  // already free
  uint16_t* link = &buckets_[Hash(entry.name)];
  while (*link != kNone && *link != index) link = &entries_[*link].next;
  if (*link == index) *link = entry.next;
  if (IsHeapText(entry.name)) FreeText(entry.name);
  entry.name = nullptr;
  entry.refs = 0;
  entry.next = freeHead_;
  freeHead_ = index;
}

int SymbolManager::CountSymbols() const {
  int n = 0;
  for (uint16_t head : buckets_)
    for (uint16_t i = head; i != kNone; i = entries_[i].next) ++n;
  return n - 1;  // entry 0
}

void SymbolManager::Pin(uint16_t index) {
  if (index == 0 || index >= entries_.GetCount()) return;
  SymbolEntry& entry = entries_[index];
  if (entry.name != nullptr) entry.refs = kPinned;
}

void SymbolManager::AddRef(uint16_t index) {
  if (index == 0 || index >= entries_.GetCount()) return;
  SymbolEntry& entry = entries_[index];
  if (entry.name != nullptr && entry.refs != kPinned) ++entry.refs;
}

void SymbolManager::ReleaseSymbol(uint16_t index) {
  if (index == 0 || index >= entries_.GetCount()) return;
  SymbolEntry& entry = entries_[index];
  if (entry.name == nullptr || entry.refs == 0 || entry.refs == kPinned) return;
  if (--entry.refs == 0) FreeSymbol(index);
}

const SymbolEntry* SymbolManager::GetEntry(uint16_t index) const {
  if (index >= entries_.GetCount()) return nullptr;
  const SymbolEntry& entry = entries_[index];
  return entry.name ? &entry : nullptr;
}

const char* SymbolManager::GetName(uint16_t index) const {
  const SymbolEntry* entry = GetEntry(index);
  return entry ? entry->name : "";
}

bool SymbolManager::IsHeapText(const char* text) const {
  return text != nullptr && Alloc::s_defAllocator != nullptr && Alloc::s_defAllocator->Contains(text);
}

char* SymbolManager::CopyText(const char* name, uint32_t length) {
  Alloc::EnsureInit();
  auto* copy = static_cast<char*>(Alloc::GetFixed(length + 1)->Alloc(length + 1, kCategory));
  if (copy) std::memcpy(copy, name, length + 1);
  return copy;
}

void SymbolManager::FreeText(const char* text) {
  const auto length = static_cast<uint32_t>(std::strlen(text));
  Alloc::GetFixed(length + 1)->Free(const_cast<char*>(text));
}

}  // namespace vrk
