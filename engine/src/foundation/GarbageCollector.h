// The garbage collector of script-side objects. Objects derived from
// vrk::GCObject are not reference-counted: every one of them has an entry in
// the collector's object table, code that must keep one alive pins its entry
// (a root), objects report the collected objects they reference, and an
// incremental mark-and-sweep collector deletes the unreachable ones in small
// steps, bounded by a unit count and by the time budget of the option
// "GarbageTime".
//
// Marking is incremental: while a cycle is in its mark phase, every store of
// a collected reference shades the stored object (GarbageCollector::Shade),
// and objects registered during the mark phase are born marked. A mark stack
// of 512 entries that overflows is not an error: marking starts over from the
// roots and rescans every marked object until nothing was left unscanned.
//
// Entry word of a used table entry:
//   bit 0       in use
//   bit 1       condemned (found unreachable, or destroyed explicitly)
//   bits 2-15   holder count: claims on the entry itself (not on the object)
//               by code that keeps the index; an entry whose object is gone
//               stays allocated with a null object until its holders are 0
//   bit 16      marked
//   bit 17      the object references collected objects (MarkReferences)
//   bit 18      the object wants OnCollect before it is deleted
//   bits 19-31  pin count: an entry with pins is a root
//
// One thread at a time: no locks, no atomics.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

namespace vrk {

class GarbageCollector;

// Base of every collected object. The constructor registers the object with
// the collector's instance (an object made while there is no collector stays
// unregistered and is never collected). Objects live in the default
// allocator's memory, so the table's 4-byte slots can hold them; their memory
// goes back through the global operator delete.
class GCObject {
 public:
  GCObject();
  GCObject(const GCObject&) = delete;
  GCObject& operator=(const GCObject&) = delete;

  // The collector deletes objects through the deleting destructor. Deleting
  // an object directly also gives its entry up, so the table never holds a
  // dead object.
  virtual ~GCObject();
  // Shades every collected object this one references. Called when the
  // object is scanned, if its entry has kHasReferences.
  virtual void MarkReferences();
  // Called once before the collector deletes the object, if its entry has
  // kWantsCollect. It may shade objects (they are then kept).
  virtual void OnCollect();
  // The name of the object's class, for listings; the empty symbol here.
  virtual Symbol GetClassName() const;

  // The collector word: (entry index << 1) | marked bit.
  uint32_t GetCollectorWord() const { return gcWord_; }
  // The entry index; 0 when the object is not registered.
  uint32_t GetEntryIndex() const { return gcWord_ >> 1; }
  bool IsMarked() const { return (gcWord_ & 1u) != 0; }

  // Memory from the default allocator: category 0, or the one given with
  // new (category) T(...). Null on failure (nothing is constructed).
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept;
  static void operator delete(void*, void*) noexcept {}

 private:
  friend class GarbageCollector;
  uint32_t gcWord_ = 0;
};

// The collector's interface: the operations every collector offers.
class Collector {
 public:
  virtual void Collect() = 0;
  virtual void StartCycle() = 0;
  virtual int32_t Step(int32_t units) = 0;
  virtual void FreeObject(GCObject* object) = 0;
  virtual uint32_t GetCount() const = 0;
  virtual void DumpObjects() = 0;
  virtual ~Collector() = default;
  virtual int32_t Close() = 0;
  virtual void Register(GCObject* object) = 0;
};

class GarbageCollector : public Collector {
 public:
  static constexpr uint32_t kInUse = 1u << 0;
  static constexpr uint32_t kCondemned = 1u << 1;
  static constexpr uint32_t kHolderUnit = 1u << 2;
  static constexpr uint32_t kHolderMask = 0x3FFFu << 2;
  static constexpr uint32_t kMarked = 1u << 16;
  static constexpr uint32_t kHasReferences = 1u << 17;
  static constexpr uint32_t kWantsCollect = 1u << 18;
  static constexpr uint32_t kPinUnit = 1u << 19;
  static constexpr uint32_t kPinMask = 0x1FFFu << 19;

  static constexpr uint32_t kInitialEntries = 7168;
  static constexpr uint32_t kGrowEntries = 1024;
  static constexpr uint32_t kMarkStackSize = 512;
  static constexpr MemCategory kCategory = kMemVrkSys;
  static constexpr int32_t kDefaultGarbageTime = 100;

  enum Phase : int32_t { kPhaseIdle = 0, kPhaseMark = 1, kPhaseSweep = 2 };

  // One table entry. A free entry holds the index of the next free entry,
  // shifted left by one, in its flags word and a null object.
  struct Entry {
    uint32_t flags;
    console::Ptr32<GCObject> object;
  };
  static_assert(sizeof(Entry) == 8, "a table entry is {flags, object}");

  // Shared with the inline operations below.
  static int32_t s_phase;
  static Entry* s_table;
  static uint32_t* s_markStack;
  static uint32_t s_markIndex;  // kMarkStackSize when empty; a push lowers it
  static uint8_t s_overflow;
  static uint8_t s_cycleAgain;  // start a new cycle as soon as this one ends
  static GarbageCollector* s_instance;

  // Creates the instance (allocators first) unless there is one; returns it.
  static GarbageCollector* Create();
  // Closes and deletes the instance: 1 when it is gone (or there was none),
  // 0 when objects are still reachable and it was kept.
  static int32_t Destroy();
  static GarbageCollector* Get() { return s_instance; }

  // Runs whole cycles, without count or time limits, until one has run from
  // start to end with no object registered during it.
  void Collect() override;
  // Starts a cycle unless one is running.
  void StartCycle() override;
  // Runs up to units units of work within the time budget; returns the phase.
  int32_t Step(int32_t units) override;
  // Destroys one object at once: OnCollect (when wanted), then delete. Its
  // entry stays, with a null object, while it has holders.
  void FreeObject(GCObject* object) override;
  // Entries in use.
  uint32_t GetCount() const override { return count_; }
  // Walks the live objects and asks each for its class name (listings of the
  // names go to the debug print, which is compiled out).
  void DumpObjects() override;
  ~GarbageCollector() override;
  // Collects; with objects still left it lists them and answers 0, keeping
  // everything. Otherwise frees the table and answers 1.
  int32_t Close() override;
  // Gives the object a table entry. Grows the table when it is full; when
  // the larger table cannot be had the program ends (status 1).
  void Register(GCObject* object) override;

  // The write barrier: while the mark phase runs, an unmarked object is
  // marked and pushed on the mark stack (or the overflow flag is set when the
  // stack is full). Null and unregistered objects are ignored.
  static void Shade(const GCObject* object) {
    if (s_phase != kPhaseMark || object == nullptr || (object->gcWord_ & 1u) != 0) return;
    const uint32_t index = object->gcWord_ >> 1;
    Entry* e = EntryAt(index);
    if (e == nullptr) return;
    e->flags |= kMarked;
    const_cast<GCObject*>(object)->gcWord_ |= 1u;
    if (s_markIndex == 0) s_overflow = 1;
    else s_markStack[--s_markIndex] = index;
  }

  // Pins make the object a root. Pinning also shades it, so an object pinned
  // while the mark phase runs is kept even when the scan for roots has passed
  // its entry. Counts stay within their bits.
  static void Pin(const GCObject* object) {
    Entry* e = EntryOf(object);
    if (e == nullptr) return;
    if ((e->flags & kPinMask) != kPinMask) e->flags += kPinUnit;
    Shade(object);
  }
  static void Unpin(const GCObject* object) {
    Entry* e = EntryOf(object);
    if (e != nullptr && (e->flags & kPinMask) != 0) e->flags -= kPinUnit;
  }
  static uint32_t GetPinCount(uint32_t index) {
    const Entry* e = EntryAt(index);
    return e ? (e->flags & kPinMask) / kPinUnit : 0;
  }

  // Holders keep an entry (not its object) from being recycled.
  static void AddHolder(uint32_t index) {
    Entry* e = EntryAt(index);
    if (e != nullptr && (e->flags & kHolderMask) != kHolderMask) e->flags += kHolderUnit;
  }
  static void ReleaseHolder(uint32_t index) {
    Entry* e = EntryAt(index);
    if (e != nullptr && (e->flags & kHolderMask) != 0) e->flags -= kHolderUnit;
  }
  static uint32_t GetHolderCount(uint32_t index) {
    const Entry* e = EntryAt(index);
    return e ? (e->flags & kHolderMask) / kHolderUnit : 0;
  }

  // Sets kHasReferences and/or kWantsCollect on the object's entry (derived
  // constructors do this); other bits are ignored.
  static void SetObjectFlags(const GCObject* object, uint32_t bits) {
    Entry* e = EntryOf(object);
    if (e != nullptr) e->flags |= bits & (kHasReferences | kWantsCollect);
  }

  // The used entry of that index, or null (index 0, out of the table, or a
  // free entry).
  static Entry* EntryAt(uint32_t index) {
    if (s_instance == nullptr || index == 0 || index >= s_instance->size_) return nullptr;
    Entry* e = &s_table[index];
    return (e->flags & kInUse) != 0 ? e : nullptr;
  }
  // The live collected object at a 32-bit address taken from untrusted data
  // (script memory), or null: the address must lie in EE memory and the
  // table entry that the object there names must hold that very address.
  // Without a collector nothing is registered and the address check alone
  // applies.
  static GCObject* FindLive(uint32_t address);

  // The object of a used entry; null for a collected or free one.
  static GCObject* ObjectAt(uint32_t index) {
    const Entry* e = EntryAt(index);
    return e ? e->object.get() : nullptr;
  }

  // Makes the next mark pass rescan every marked object too.
  void SetRescan() { rescan_ = 1; }

  uint32_t GetTableSize() const { return size_; }
  // The time budget of one step, compared with whole elapsed microseconds:
  // "GarbageTime" (100 when unset) times the cycles per microsecond.
  uint32_t GetTimeBudget() const { return timeBudget_; }

  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept;

 private:
  friend class GCObject;
  struct Budget;

  GarbageCollector();

  // A deleted object whose entry still names it (deleted without the
  // collector): the entry lets go of it.
  static void ObjectDestroyed(GCObject* object);

  static Entry* EntryOf(const GCObject* object) {
    return object ? EntryAt(object->gcWord_ >> 1) : nullptr;
  }

  // The first used entry at or after index (the table size when none).
  uint32_t NextUsed(uint32_t index) const;
  void SetUsedBit(uint32_t index, bool used);
  void Grow();
  void FreeEntry(uint32_t index);
  // Scans one popped or found object; false when it has nothing to scan.
  bool ScanEntry(uint32_t index);
  // The next root at or after the scan position (marked now), or 0.
  uint32_t FindNextRoot();
  void RestartMarking();

  int32_t MarkPass(int32_t units, const Budget& budget);
  int32_t FinalisePass(int32_t units, const Budget& budget);
  int32_t SweepPass(int32_t units, const Budget& budget);
  // Runs passes until the phase is 0, within the budget when it is timed.
  int32_t RunPasses(int32_t units, const Budget& budget);

  Entry* table_ = nullptr;
  uint32_t* used_ = nullptr;  // one bit per entry, after the table's entries
  uint32_t size_ = 0;
  uint32_t freeHead_ = 0;
  uint32_t count_ = 0;
  uint32_t scanPos_ = 0;
  uint8_t registeredDuringCycle_ = 0;
  uint8_t rescan_ = 0;
  uint8_t finalise_ = 0;
  uint32_t timeBudget_ = 0;
  uint32_t markStack_[kMarkStackSize] = {};
};

}  // namespace vrk
