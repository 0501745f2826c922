// The handle table: weak references to objects that may die while others
// still refer to them. An object that is referenced weakly gets a 16-bit
// handle, the index of an entry {object, count} in one global table. The entry
// reads null once the object has died and goes back to the free list only
// when its last claim is dropped, so a recycled handle is never confused with
// a dead object's. Handle 0 is never handed out and means none.
//
// Any class may carry a 16-bit handle field of its own (0 until first needed);
// vrk::RefObject is one of them. Such a class takes weak references with
// WeakRef::To (or the counted-handle calls below) and, in its destructor,
// calls HandleData::ObjectDied on its field.
//
// One thread at a time; counts are plain fields.
#pragma once
#include <cstdint>

#include "console/core/Address.h"

namespace vrk {

using Handle = uint16_t;

// One entry of the table. While the entry is free, object holds the address
// of the next free entry.
struct HandleEntry {
  console::Ptr32<void> object;
  int32_t count;  // claims: the live object's own one plus one per reference
};
static_assert(sizeof(HandleEntry) == 8, "a handle entry is {object, count}");

class HandleData {
 public:
  static constexpr uint32_t kDefaultEntries = 5120;
  // Handles are 16-bit: a larger table could not name its entries.
  static constexpr uint32_t kMaxEntries = 65536;

  // Creates the table with n entries (header word, then the entries, all
  // free but entry 0) when it does not exist yet; a second call does nothing.
  // Fails with a report when the memory cannot be had.
  static void Create(uint32_t n);
  static bool Exists() { return s_first != nullptr; }
  // Entries in the table, 0 before it exists.
  static uint32_t GetEntryCount();

  // Takes a free entry for object and returns its handle, creating the table
  // with kDefaultEntries on first use. The count is left alone. When no entry
  // is free, reports "HandleData ran out of free Handles" and returns 0.
  static Handle AllocHandle(void* object);

  // The entry of handle h; null for 0 or a handle outside the table.
  static HandleEntry* GetEntry(Handle h);
  // The handle of an entry of the table.
  static Handle GetHandle(const HandleEntry* entry);
  // The object behind handle h; null once it has died (or for 0).
  static void* Resolve(Handle h);

  // Counted handles. Acquire gives object a handle when its field is still 0
  // (the object's own claim, dropped by ObjectDied) and adds one claim for the
  // caller; it returns the handle, or 0 when object is null or no handle is
  // free. AddRef and Release add and drop one claim; a null handle is ignored.
  static Handle Acquire(void* object, Handle& field);
  static void AddRef(Handle h);
  static void Release(Handle h);
  static void ReleaseEntry(HandleEntry* entry);

  // What a destructor does with its object's handle field: clears the
  // entry's object (weak references now read null), drops the object's own
  // claim and sets the field to 0. Nothing when the field is 0.
  static void ObjectDied(Handle& field);

  // Entries on the free list (a diagnostic walk).
  static uint32_t CountFree();

 private:
  static HandleEntry* s_first;     // entry 0; the header word lies before it
  static HandleEntry* s_freeHead;  // null when no entry is free
};

}  // namespace vrk
