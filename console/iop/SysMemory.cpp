// IOP kernel: system memory, first fit over IOP memory in 256-byte units.

#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "console/core/internal/RangeAllocator.h"
#include "console/iop/internal/PowerOn.h"
#include "console/iop/internal/Errors.h"

namespace iop {
namespace {

constexpr uint32_t kUnit = 256;

console::RangeAllocator& TheSysMemory() {
  static console::RangeAllocator* memory =
      new console::RangeAllocator(console::kIopBase + kSysMemReserved, console::kIopSize - kSysMemReserved);
  return *memory;
}

void* Alloc(int mode, uint32_t bytes, uint32_t at) {
  uint32_t got = 0;
  switch (mode) {
    case kAllocFirst: got = TheSysMemory().AllocFirst(bytes, kUnit); break;
    case kAllocLast: got = TheSysMemory().AllocLast(bytes, kUnit); break;
    case kAllocAddress: got = TheSysMemory().AllocAt(at & ~(kUnit - 1), bytes); break;
    default: break;
  }
  return console::FromAddr<void>(got);
}

}  // namespace

void* AllocSysMemory(int mode, int size, void* addr) {
  if (size <= 0 || static_cast<uint32_t>(size) > console::kIopSize) return nullptr;
  console::MapMemory();
  uint32_t bytes = (static_cast<uint32_t>(size) + kUnit - 1) & ~(kUnit - 1);
  uintptr_t at = reinterpret_cast<uintptr_t>(addr);
  if (mode == kAllocAddress && (at < console::kIopBase || at >= console::kIopBase + console::kIopSize))
    return nullptr;
  console::KernelCall k;
  return Alloc(mode, bytes, static_cast<uint32_t>(at));
}

int FreeSysMemory(void* ptr) {
  uintptr_t at = reinterpret_cast<uintptr_t>(ptr);
  if (at < console::kIopBase || at >= console::kIopBase + console::kIopSize) return kErrError;
  console::KernelCall k;
  return TheSysMemory().Free(static_cast<uint32_t>(at)) ? kOk : kErrError;
}

int QueryMaxFreeMemSize() {
  console::KernelCall k;
  return static_cast<int>(TheSysMemory().MaxFree());
}

void PowerOnSysMemory() { TheSysMemory().Clear(); }

}  // namespace iop
