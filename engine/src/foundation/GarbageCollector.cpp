#include "foundation/GarbageCollector.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"

namespace vrk {
namespace {

// Entry indices travel shifted left by one in 32-bit words, and the table
// with its bitmap must stay far below 4 GiB; EE memory runs out long before.
constexpr uint32_t kMaxEntries = 1u << 24;

uint32_t TableBytes(uint32_t entries) {
  return entries * static_cast<uint32_t>(sizeof(GarbageCollector::Entry)) + entries / 8;
}

}  // namespace

int32_t GarbageCollector::s_phase = GarbageCollector::kPhaseIdle;
GarbageCollector::Entry* GarbageCollector::s_table = nullptr;
uint32_t* GarbageCollector::s_markStack = nullptr;
uint32_t GarbageCollector::s_markIndex = 0;
uint8_t GarbageCollector::s_overflow = 0;
uint8_t GarbageCollector::s_cycleAgain = 0;
GarbageCollector* GarbageCollector::s_instance = nullptr;

// How long a step may run: whole microseconds since start, compared with the
// limit. Full collections run untimed.
struct GarbageCollector::Budget {
  uint32_t start;
  uint32_t limit;
  bool timed;

  bool Spent() const { return timed && GetElapsedMicroseconds(start) > limit; }
};

// ---- GCObject ----

GCObject::GCObject() {
  if (GarbageCollector::s_instance != nullptr) GarbageCollector::s_instance->Register(this);
}

GCObject::~GCObject() { GarbageCollector::ObjectDestroyed(this); }

void GCObject::MarkReferences() {}

void GCObject::OnCollect() {}

Symbol GCObject::GetClassName() const { return Symbol(); }

void* GCObject::operator new(size_t size) noexcept { return operator new(size, kMemMisc); }

void* GCObject::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void GCObject::operator delete(void* p) noexcept { ::operator delete(p); }

void GCObject::operator delete(void* p, const MemCategory&) noexcept { ::operator delete(p); }

// ---- creation and shutdown ----

void* GarbageCollector::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void GarbageCollector::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

void GarbageCollector::operator delete(void* p, const MemCategory&) noexcept { operator delete(p); }

GarbageCollector* GarbageCollector::Create() {
  Alloc::EnsureInit();
  if (s_instance == nullptr) s_instance = new (kCategory) GarbageCollector();
  return s_instance;
}

int32_t GarbageCollector::Destroy() {
  if (s_instance == nullptr) return 1;
  if (s_instance->Close() == 0) return 0;
  delete s_instance;
  s_instance = nullptr;
  return 1;
}

GarbageCollector::GarbageCollector() {
  s_phase = kPhaseIdle;
  s_markStack = markStack_;
  s_markIndex = kMarkStackSize;
  s_overflow = 0;
  s_cycleAgain = 0;
  Grow();

  int32_t garbageTime = kDefaultGarbageTime;
  if (CommandLine::s_instance != nullptr)
    garbageTime = CommandLine::s_instance->GetInt(Symbol("GarbageTime", false), kDefaultGarbageTime);
  // The option counts in units of 295 cycles, yet the step compares it with
  // microseconds: the budget is GarbageTime x 295 microseconds. A negative
  // option reads as a huge unsigned budget.
  timeBudget_ = static_cast<uint32_t>(garbageTime) * kCyclesPerMicrosecond;
}

GarbageCollector::~GarbageCollector() {
  if (table_ != nullptr) Alloc::s_defAllocator->Free(table_);
  if (s_table == table_) {
    s_table = nullptr;
    s_markStack = nullptr;
    s_markIndex = 0;
    s_phase = kPhaseIdle;
  }
  if (s_instance == this) s_instance = nullptr;
}

int32_t GarbageCollector::Close() {
  if (count_ > 0) Collect();
  if (count_ > 0) {
    DumpObjects();
    return 0;
  }
  if (table_ != nullptr) Alloc::s_defAllocator->Free(table_);
  table_ = nullptr;
  used_ = nullptr;
  size_ = 0;
  freeHead_ = 0;
  scanPos_ = 0;
  s_table = nullptr;
  s_markStack = nullptr;
  s_markIndex = 0;
  s_phase = kPhaseIdle;
  return 1;
}

void GarbageCollector::DumpObjects() {
  for (uint32_t i = NextUsed(1); i < size_; i = NextUsed(i + 1)) {
    GCObject* object = table_[i].object;
    if (object == nullptr) continue;
    const Symbol name = object->GetClassName();
    DebugPrintf(kChannelNone, "  %u: %s\n", i, name.GetText());
  }
}

// ---- the table ----

uint32_t GarbageCollector::NextUsed(uint32_t index) const {
  if (index >= size_) return size_;
  const uint32_t words = size_ / 32;
  uint32_t w = index / 32;
  uint32_t bits = used_[w] & (~0u << (index % 32));
  while (bits == 0) {
    if (++w >= words) return size_;
    bits = used_[w];
  }
  return w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
}

void GarbageCollector::SetUsedBit(uint32_t index, bool used) {
  const uint32_t bit = 1u << (index % 32);
  if (used) used_[index / 32] |= bit;
  else used_[index / 32] &= ~bit;
}

// Only runs with an empty free list: the new entries become the whole list,
// in ascending order. Entry 0 is never handed out.
void GarbageCollector::Grow() {
  const uint32_t oldSize = size_;
  const uint32_t newSize = oldSize == 0 ? kInitialEntries : oldSize + kGrowEntries;
  void* block = nullptr;
  if (newSize <= kMaxEntries) block = Alloc::s_defAllocator->Alloc(TableBytes(newSize), kMemMisc);
  if (block == nullptr) {
    ReportError("GarbageCollector: out of memory growing the object table to %u entries\n", newSize);
    std::exit(1);
  }
  auto* table = static_cast<Entry*>(block);
  auto* used = reinterpret_cast<uint32_t*>(table + newSize);
  std::memset(block, 0, TableBytes(newSize));
  if (oldSize > 0) {
    std::memcpy(table, table_, oldSize * sizeof(Entry));
    std::memcpy(used, used_, oldSize / 8);
    Alloc::s_defAllocator->Free(table_);
  }
  const uint32_t first = oldSize == 0 ? 1 : oldSize;
  for (uint32_t i = first; i + 1 < newSize; ++i) table[i].flags = (i + 1) << 1;
  table[newSize - 1].flags = 0;

  table_ = table;
  used_ = used;
  s_table = table;
  size_ = newSize;
  freeHead_ = first;
}

void GarbageCollector::FreeEntry(uint32_t index) {
  Entry& e = table_[index];
  e.flags = freeHead_ << 1;
  e.object = nullptr;
  freeHead_ = index;
  SetUsedBit(index, false);
  --count_;
}

void GarbageCollector::Register(GCObject* object) {
  if (object == nullptr) return;
  if (freeHead_ == 0) Grow();
  const uint32_t i = freeHead_;
  Entry& e = table_[i];
  freeHead_ = e.flags >> 1;
  registeredDuringCycle_ = 1;
  ++count_;

  // The mark phase allocates black; the sweep keeps objects in entries it
  // has yet to visit.
  const bool born = s_phase == kPhaseMark || (s_phase == kPhaseSweep && i >= scanPos_);
  e.flags = kInUse | (born ? kMarked : 0u);
  e.object = object;
  object->gcWord_ = (i << 1) | (born ? 1u : 0u);
  SetUsedBit(i, true);
}

void GarbageCollector::ObjectDestroyed(GCObject* object) {
  const uint32_t i = object->gcWord_ >> 1;
  Entry* e = EntryAt(i);
  if (e == nullptr || e->object.get() != object) return;  // the collector is deleting it
  e->object = nullptr;
  e->flags = (e->flags & ~kMarked) | kCondemned;
  if ((e->flags & kHolderMask) == 0) s_instance->FreeEntry(i);
}

void GarbageCollector::FreeObject(GCObject* object) {
  if (object == nullptr) return;
  const uint32_t i = object->GetEntryIndex();
  if (i == 0) {  // never registered: nothing to give up
    delete object;
    return;
  }
  Entry* e = EntryAt(i);
  if (e == nullptr || e->object.get() != object) return;  // already being destroyed

  // An object condemned by this cycle has had its OnCollect already.
  const bool wantsCollect = (e->flags & (kWantsCollect | kCondemned)) == kWantsCollect;
  object->gcWord_ &= ~1u;
  e->flags = (e->flags & ~kMarked) | kCondemned;
  if (wantsCollect) {
    object->OnCollect();
    e = EntryAt(i);  // the table may have grown
    if (e == nullptr || e->object.get() != object) return;
  }
  e->object = nullptr;
  if ((e->flags & kHolderMask) == 0) FreeEntry(i);
  delete object;
}

// ---- cycles ----

void GarbageCollector::StartCycle() {
  if (s_phase != kPhaseIdle) return;
  s_phase = kPhaseMark;
  scanPos_ = 1;
  finalise_ = 0;
  rescan_ = 0;
  s_overflow = 0;
  s_markStack = markStack_;
  s_markIndex = kMarkStackSize;
}

int32_t GarbageCollector::Step(int32_t units) {
  const Budget budget{GetCycleCount(), timeBudget_, true};
  RunPasses(units, budget);
  return s_phase;
}

void GarbageCollector::Collect() {
  bool wasRunning = s_phase != kPhaseIdle;
  StartCycle();
  registeredDuringCycle_ = 0;
  const Budget untimed{0, 0, false};
  for (;;) {
    while (s_phase != kPhaseIdle) RunPasses(INT32_MAX, untimed);
    if (registeredDuringCycle_ == 0 && !wasRunning) return;
    registeredDuringCycle_ = 0;
    wasRunning = false;
    StartCycle();
  }
}

int32_t GarbageCollector::RunPasses(int32_t units, const Budget& budget) {
  while (s_phase != kPhaseIdle && units > 0) {
    int32_t used;
    if (s_phase == kPhaseMark) used = finalise_ ? FinalisePass(units, budget) : MarkPass(units, budget);
    else used = SweepPass(units, budget);
    units -= used;
  }
  return s_phase;
}

bool GarbageCollector::ScanEntry(uint32_t index) {
  const Entry* e = EntryAt(index);
  if (e == nullptr) return false;
  GCObject* object = e->object;
  if (object == nullptr) return false;
  if ((e->flags & kHasReferences) != 0) object->MarkReferences();
  return true;
}

uint32_t GarbageCollector::FindNextRoot() {
  for (uint32_t i = NextUsed(scanPos_); i < size_; i = NextUsed(i + 1)) {
    Entry& e = table_[i];
    GCObject* object = e.object;
    if (object == nullptr) continue;
    const bool marked = (e.flags & kMarked) != 0;
    if (!marked && (e.flags & kPinMask) != 0) {
      e.flags |= kMarked;
      object->gcWord_ |= 1u;
      scanPos_ = i + 1;
      return i;
    }
    if (marked && rescan_ != 0) {
      scanPos_ = i + 1;
      return i;
    }
  }
  scanPos_ = size_;
  return 0;
}

// Objects shaded while the stack was full were marked but never scanned:
// marking starts over from the roots and rescans every marked object.
void GarbageCollector::RestartMarking() {
  s_overflow = 0;
  rescan_ = 1;
  scanPos_ = 1;
  finalise_ = 0;
}

int32_t GarbageCollector::MarkPass(int32_t units, const Budget& budget) {
  int32_t used = 0;
  while (used < units) {
    uint32_t index;
    if (s_markIndex < kMarkStackSize) {
      index = s_markStack[s_markIndex++];
    } else {
      index = FindNextRoot();
      if (index == 0) {
        finalise_ = 1;
        scanPos_ = 1;
        return used;
      }
    }
    if (!ScanEntry(index)) continue;
    ++used;
    if (budget.Spent()) return units;
  }
  return used;
}

// Drains the mark stack, then condemns every unmarked entry (calling
// OnCollect once per cycle where wanted) and enters the sweep. An overflow
// seen at any point, including one caused by OnCollect or by the drain,
// sends the cycle back to marking: nothing shaded goes unscanned.
int32_t GarbageCollector::FinalisePass(int32_t units, const Budget& budget) {
  int32_t used = 0;
  uint32_t visited = 0;
  for (;;) {
    if (s_overflow != 0) {
      RestartMarking();
      return used;
    }
    if (used >= units) return used;
    if (s_markIndex < kMarkStackSize) {
      if (ScanEntry(s_markStack[s_markIndex++])) {
        ++used;
        if (budget.Spent()) return units;
      }
      continue;
    }
    const uint32_t i = NextUsed(scanPos_);
    if (i >= size_) {
      scanPos_ = 1;
      rescan_ = 0;
      finalise_ = 0;
      s_phase = kPhaseSweep;
      return used;
    }
    scanPos_ = i + 1;
    ++visited;
    Entry& e = table_[i];
    if ((e.flags & kMarked) == 0) {
      const bool first = (e.flags & kCondemned) == 0;
      e.flags |= kCondemned;
      ++used;
      GCObject* object = e.object;
      if (first && object != nullptr && (e.flags & kWantsCollect) != 0) {
        visited = 0;
        object->OnCollect();
        if (budget.Spent()) return units;
        continue;
      }
    }
    if (visited % 32 == 0 && budget.Spent()) return units;
  }
}

int32_t GarbageCollector::SweepPass(int32_t units, const Budget& budget) {
  int32_t used = 0;
  uint32_t markedSeen = 0;
  while (used < units) {
    if (scanPos_ < size_ && (table_[scanPos_].flags & kInUse) == 0) {
      scanPos_ = NextUsed(scanPos_);  // a run of free entries costs one unit
      ++used;
      continue;
    }
    if (scanPos_ >= size_) {
      s_phase = kPhaseIdle;
      if (s_cycleAgain != 0) {
        s_cycleAgain = 0;
        StartCycle();
      }
      return used;
    }
    const uint32_t i = scanPos_++;
    Entry& e = table_[i];
    GCObject* object = e.object;
    if ((e.flags & kMarked) != 0) {
      e.flags &= ~(kMarked | kCondemned);
      if (object != nullptr) object->gcWord_ &= ~1u;
      ++used;
      if (++markedSeen % 32 == 0 && budget.Spent()) return units;
      continue;
    }

    markedSeen = 0;
    if ((e.flags & kHolderMask) == 0) {
      FreeEntry(i);
    } else {
      e.object = nullptr;
      e.flags |= kCondemned;
    }
    delete object;  // the entry no longer names it
    ++used;
    if (budget.Spent()) return units;
  }
  return used;
}

GCObject* GarbageCollector::FindLive(uint32_t address) {
  auto* bytes = console::CheckedAddr<uint8_t>(address, sizeof(GCObject));
  if (bytes == nullptr) return nullptr;
  auto* object = reinterpret_cast<GCObject*>(bytes);
  if (s_instance == nullptr) return object;
  // The address may hold no object at all: the collector word is read as
  // raw memory at its place in every GCObject.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kWordOffset = offsetof(GCObject, gcWord_);
#pragma GCC diagnostic pop
  uint32_t word;
  std::memcpy(&word, bytes + kWordOffset, sizeof word);
  return ObjectAt(word >> 1) == object ? object : nullptr;
}

}  // namespace vrk
