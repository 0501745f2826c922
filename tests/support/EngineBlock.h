// A zeroed block from the engine's default allocator, freed with the object:
// argument words and result slots that scripts read and write must lie in
// EE memory.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/Alloc.h"

namespace console::test {

struct EngineBlock {
  explicit EngineBlock(uint32_t bytes) {
    vrk::Alloc::EnsureInit();
    p = static_cast<uint32_t*>(vrk::Alloc::s_defAllocator->Alloc(bytes, 0));
    std::memset(p, 0, bytes);
  }
  ~EngineBlock() { vrk::Alloc::s_defAllocator->Free(p); }
  EngineBlock(const EngineBlock&) = delete;
  EngineBlock& operator=(const EngineBlock&) = delete;
  uint32_t* p;
};

}  // namespace console::test
