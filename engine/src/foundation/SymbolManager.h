// vrk::SymbolManager: the one global intern table behind vrk::Symbol. Names
// hash into 8191 buckets whose chains link entries by 16-bit index; each
// entry holds the text (a heap copy the manager owns, or caller text that
// outlives the symbol), a 16-bit reference count and the chain link. An entry
// whose count drops to 0 is freed and its index reused. Entry 0 is the empty
// name, live for the manager's whole life.
//
// The manager is a RefObject whose count is the number of users that created
// it: the platform's start-up and the first interning. Release from the last
// user destroys it only when no symbol is held any more.
//
// One thread at a time; counts and chains are plain fields.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"

namespace vrk {

struct SymbolEntry {
  // The text; null while the entry is free. Caller text given with copy =
  // false may lie anywhere (static program text), so this is a host pointer.
  const char* name;
  uint16_t refs;
  uint16_t next;  // bucket chain, or the free list while the entry is free
};

class SymbolManager : public RefObject {
 public:
  static constexpr uint32_t kBuckets = 8191;
  static constexpr uint16_t kNone = 0xFFFF;          // ends a chain or the free list
  static constexpr uint32_t kMaxEntries = 0xFFFE;    // indexes 0 .. 0xFFFD
  static constexpr int kInitialEntries = 0x7000;
  static constexpr int kGrowEntries = 4096;
  static constexpr MemCategory kCategory = kMemSymbol;

  static SymbolManager* s_instance;

  // Creates the manager when there is none, and counts one more user.
  static void Create();
  // One user is done: the last one destroys the manager, unless symbols are
  // still held (then it stays). Nothing when there is no manager.
  static void Release();

  // The index of name, adding an entry (count 0) when the name is new. With
  // copy = false the entry may switch from its heap copy to the caller's
  // text. Gives 0 when the table is full or a copy cannot be had.
  uint16_t Find(const char* name, bool copy);
  // Adds a new entry at the front of bucket's chain (count 0).
  uint16_t Add(const char* name, uint16_t bucket, bool copy);
  // Unlinks entry index (its count reached 0), frees its text and puts it on
  // the free list.
  void FreeSymbol(uint16_t index);
  // The bucket of name, 0 .. 8190.
  static uint16_t Hash(const char* name);
  // Entries in all bucket chains, entry 0 not counted.
  int CountSymbols() const;

  // Reference counting on live entries (index 0 is never counted).
  void AddRef(uint16_t index);
  void ReleaseSymbol(uint16_t index);
  // Keeps a live entry for the manager's whole life: no release frees it.
  void Pin(uint16_t index);

  // Tells managers apart over a run: each new manager has a new serial, so a
  // cache of indexes knows when the table it took them from has gone.
  uint32_t GetSerial() const { return serial_; }

  // The entry of a live index, or null.
  const SymbolEntry* GetEntry(uint16_t index) const;
  // The text of a live index; "" otherwise.
  const char* GetName(uint16_t index) const;
  int GetEntryCount() const { return entries_.GetCount(); }
  int GetEntryCapacity() const { return entries_.GetCapacity(); }

 private:
  SymbolManager();
  ~SymbolManager() override;

  bool IsHeapText(const char* text) const;
  static char* CopyText(const char* name, uint32_t length);
  static void FreeText(const char* text);

  uint16_t buckets_[kBuckets];
  Array<SymbolEntry> entries_;
  uint16_t freeHead_ = kNone;
  uint32_t serial_;
};

}  // namespace vrk
