// String tables: resources of the type "strtable" that map a key symbol to a
// UTF-8 text (menu labels, HUD messages, prompts). Each table is one chunk
// of a chunk file; the type keeps the loaded tables and finds them by name.
//
// Chunk body (after the chunk's local symbol list):
//   int32 count (4-aligned)
//   count x { uint16 key (2-aligned, index into the chunk's local symbols),
//             int32 length (4-aligned), length bytes of UTF-8, unaligned }
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "platform/ResourceType.h"

namespace vrk {

class StringTableType;

struct StringTableEntry {
  Symbol key;
  UTF8String text;
};

class StringTable : public RefObject {
 public:
  // Memory category of tables and the type's list ("String").
  static constexpr MemCategory kCategory = kMemString;

  // Copies the entries (keys counted, texts shared), takes the name and,
  // with an owner, joins its list.
  StringTable(const Array<StringTableEntry>& entries, const Symbol& name, StringTableType* owner);
  // Leaves the owner's list.
  ~StringTable() override;

  // Reads a chunk body into entries, sorted by key index with unique keys
  // (a key met twice keeps its last text). False when the data ran out
  // before the count was read (an entry or its text cut short, or a
  // negative length); the entries read until then stay. A negative count
  // reads nothing.
  static bool Read(Array<StringTableEntry>& entries, ResourceInput& input);

  // The text of key, sharing its bytes; false (out unchanged) when absent.
  bool Lookup(const Symbol& key, UTF8String& out) const;

  const Symbol& GetName() const { return name_; }
  int GetCount() const { return entries_.GetCount(); }
  const StringTableEntry& GetEntry(int i) const { return entries_.Data()[i]; }
  StringTableType* GetOwner() const { return owner_.get(); }
  // Forgets the owner (the type is going away).
  void DropOwner() { owner_ = nullptr; }

 private:
  Array<StringTableEntry> entries_;
  Symbol name_;
  console::Ptr32<StringTableType> owner_;
};

class StringTableType : public ::ResourceType {
 public:
  // Memory category of the type object ("vrkSys").
  static constexpr MemCategory kCategory = kMemVrkSys;

  static StringTableType* s_instance;
  // Makes the one instance (registered under "strtable"); nothing when it
  // exists.
  static void Create();
  // Deletes the instance, reporting each table still loaded.
  static void Destroy();

  StringTableType();
  ~StringTableType() override;

  // The loaded table of that name (reading nothing), or a new table read
  // from the chunk body.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  // The loaded table of that name, or null; never loads.
  RefObject* Find(const Symbol& name) override;
  StringTable* FindByName(const Symbol& name) const;

  // Kept by the tables themselves.
  void AddTable(StringTable* table);
  void RemoveTable(StringTable* table);
  int GetTableCount() const { return static_cast<int>(tables_.size()); }

  // The type lives in the default allocator, so the tables' 4-byte owner
  // slots can hold it.
  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept { operator delete(p); }

 private:
  List<StringTable*> tables_{StringTable::kCategory};
};

// StreamManager::DemandLoad(name, type): the loaded table or null. Callers
// pass StringTableType::s_instance.
StringTable* FindStringTable(StringTableType* type, const Symbol& name);

}  // namespace vrk
