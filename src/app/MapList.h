// Map lists: resources of the type "maplist", each a named list of map
// names (the maps the map-state manager cycles through). The type keeps the
// loaded lists by name; a list removes itself when its last reference goes.
//
// Chunk body: uint8 count, then count x uint16 map name (index into the
// chunk's local symbol list).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

class MapList;

class MapListEntry : public vrk::RefObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;

  explicit MapListEntry(const vrk::Symbol& name);
  // Leaves the owner's map when it is the entry held there under its name.
  ~MapListEntry() override;

  const vrk::Symbol& GetName() const { return name_; }
  const vrk::Array<vrk::Symbol>& GetMaps() const { return maps_; }
  vrk::Array<vrk::Symbol>& Maps() { return maps_; }
  // The type whose map holds the entry; null once the type is gone or for
  // an entry the map does not hold.
  void SetOwner(MapList* owner) { owner_ = owner; }

 private:
  vrk::Array<vrk::Symbol> maps_{kCategory};
  vrk::Symbol name_;
  console::Ptr32<MapList> owner_;
};

class MapList : public ::ResourceType {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;

  // The global type (registered under "maplist"); Create does nothing when
  // it exists.
  static void Create();
  static void Destroy();
  static MapList* Get() { return s_instance; }

  MapList();
  // Reports each list still loaded; those outlive the type without it.
  ~MapList() override;

  // Reads one chunk body into a new entry held under name (an entry already
  // loaded under that name stays the one found). Null, with a report, for a
  // body that is cut short or names a symbol outside the chunk's list.
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;
  // The loaded entry of that name, or null; never loads.
  vrk::RefObject* Find(const vrk::Symbol& name) override;

  // The body reader: the map names into maps. False with the reason when the
  // body is cut short or an index lies outside the input's symbol table.
  static bool ReadMaps(vrk::ResourceInput& input, vrk::Array<vrk::Symbol>& maps, const char** why);

  // Called by the entries.
  void RemoveEntry(MapListEntry* entry);
  int GetEntryCount() const { return static_cast<int>(entries_.size()); }

  // The type lives in the default allocator, so the entries' 4-byte owner
  // slots can hold it.
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

 private:
  static MapList* s_instance;
  vrk::Map<vrk::Symbol, MapListEntry*, vrk::SymbolIndexLess> entries_{kCategory};
};

// A counted reference to the loaded map list of that name through the
// stream manager (StreamManager::DemandLoad), or null.
vrk::RefPtr<MapListEntry> FindMapList(MapList* type, const vrk::Symbol& name);
