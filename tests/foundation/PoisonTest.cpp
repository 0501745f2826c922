// In the sanitizer builds the engine's allocators poison what they have not
// handed out, so that AddressSanitizer reports an access past a block, into
// a freed block or into a red zone where it happens, although EE memory is a
// mapping it does not watch by itself.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/MemoryPoison.h"

#ifdef VRK_POISON_MEMORY
#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/FixedBlock.h"
#include "foundation/RegionHeap.h"
#include "foundation/Stack.h"
#include "support/EeRunner.h"

namespace {

constexpr vrk::MemCategory kCat = 0;

void Touch(void* p, int32_t offset) { static_cast<volatile uint8_t*>(p)[offset] = 1; }
uint8_t Read(const void* p) { return *static_cast<const volatile uint8_t*>(p); }

vrk::SystemHeap& System() {
  vrk::Alloc::EnsureInit();
  return *vrk::Alloc::s_systemHeap;
}

// Each case first uses its block's every usable byte, which must pass, then
// makes the faulty access, which must be reported.
struct Case {
  const char* name;
  void (*run)();
};

const Case kCases[] = {
    {"a write just past a system heap block",
     [] {
       void* p = System().Alloc(32, kCat);
       for (uint32_t i = 0; i < System().GetBlockSize(p); ++i) Touch(p, static_cast<int32_t>(i));
       Touch(p, static_cast<int32_t>(System().GetBlockSize(p)));
     }},
    {"a write just before a system heap block",
     [] {
       void* p = System().Alloc(32, kCat);
       Touch(p, -1);
     }},
    {"a read of a freed system heap block",
     [] {
       void* p = System().Alloc(64, kCat);
       Touch(p, 0);
       System().Free(p);
       Read(p);
     }},
    {"a write past the system heap's reallocated block",
     [] {
       void* p = System().Alloc(100, kCat);
       void* q = System().Realloc(p, 20);
       Touch(q, 19);
       Touch(q, static_cast<int32_t>(System().GetBlockSize(q)));
     }},
    {"a write past global new on an EE thread",
     [] {
       console::test::RunOnEe([] {
         auto* p = new uint8_t[48];
         for (uint32_t i = 0; i < System().GetBlockSize(p); ++i) Touch(p, static_cast<int32_t>(i));
         Touch(p, static_cast<int32_t>(System().GetBlockSize(p)));
       });
     }},
    {"a write past a block of a region heap",
     [] {
       void* range = console::EeArenaAlloc(1u << 16, 4096);
       vrk::RegionHeap heap(range, 1u << 16, 16);
       void* p = heap.Alloc(40, kCat);
       Touch(p, static_cast<int32_t>(heap.GetBlockSize(p)));
     }},
    {"a write into a region heap's memory not yet obtained",
     [] {
       void* range = console::EeArenaAlloc(1u << 16, 4096);
       vrk::RegionHeap heap(range, 1u << 16, 16);
       Touch(range, (1 << 16) - 1);
     }},
    {"a write past a pool block",
     [] {
       vrk::FixedBlock pool(16, 4, 4, 0);
       void* p = pool.Alloc(16, kCat);
       Touch(p, 15);
       Touch(p, 16);
     }},
    {"a write into a freed pool block",
     [] {
       vrk::FixedBlock pool(16, 4, 4, 0);
       void* p = pool.Alloc(16, kCat);
       pool.Free(p);
       Touch(p, 8);
     }},
    {"a write past a stack allocation",
     [] {
       vrk::Stack stack(1024, 0, 0);
       void* p = stack.Alloc(32, kCat);
       Touch(p, 31);
       Touch(p, 32);
     }},
    {"a read of stack memory released by its mark",
     [] {
       vrk::Stack stack(1024, 0, 0);
       ASSERT_TRUE(stack.PushMark());
       void* p = stack.Alloc(32, kCat);
       Touch(p, 0);
       stack.PopMark();
       Read(p);
     }},
};

TEST(HeapPoisonDeathTest, AccessesOutsideTheBlocksHandedOutAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.run(), "AddressSanitizer: use-after-poison");
  }
}

}  // namespace
#endif
