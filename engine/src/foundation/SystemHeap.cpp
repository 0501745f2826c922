#include "foundation/SystemHeap.h"

#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/MemoryPoison.h"

namespace vrk {

namespace {
// The console layer reserves one block for the system heap; only the first
// system block heap may take it.
bool g_systemBlockTaken = false;
}  // namespace

uint32_t GetSystemBlockSize() { return console::SystemHeapSize(); }

SystemBlockHeap::SystemBlockHeap(uint32_t debugHeaderSize, uint32_t alignment)
    : BlockHeap(4096, alignment < 16 ? 16 : alignment, debugHeaderSize, false) {
  if (!g_systemBlockTaken) {
    g_systemBlockTaken = true;
    uint32_t block = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(console::SystemHeapBlock()));
    uint32_t start = (block + 4095) & ~4095u;
    uint32_t end = (block + GetSystemBlockSize()) & ~4095u;
    rangeStart_ = start;
    break_ = start;
    rangeSize_ = end > start ? end - start : 0;
    // Nothing of the block is handed out yet.
    PoisonMemory(reinterpret_cast<void*>(static_cast<uintptr_t>(start)), rangeSize_);
  }
  Init();
}

uint32_t SystemBlockHeap::Sbrk(int32_t n) {
  if (n == 0) return break_;
  if (n > 0) {
    if (uint64_t(break_ - rangeStart_) + uint32_t(n) > rangeSize_) return kSbrkFailed;
    uint32_t old = break_;
    break_ += uint32_t(n);
    return old;
  }
  if (int64_t(n) < int64_t(rangeStart_) - int64_t(break_)) return kSbrkFailed;
  break_ -= uint32_t(-int64_t(n));
  return break_;
}

SystemHeap::SystemHeap(uint32_t alignment)
    : Heap("Heap"), systemBlockHeap_(Alloc::s_debugHeaderSize, alignment) {
  SetBlockHeap(&systemBlockHeap_);
}

SystemHeap::~SystemHeap() = default;

}  // namespace vrk
