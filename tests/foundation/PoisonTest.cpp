// In the sanitizer builds the engine's allocators poison what they have not
// handed out, so that AddressSanitizer reports an access past a block, into
// a freed block or into a red zone where it happens, although EE memory is a
// mapping it does not watch by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Not inlined: the accesses must reach the poisoning, not a compile-time
// check of the object's size.
__attribute__((noinline)) void Touch(void* p, int32_t offset) { static_cast<volatile uint8_t*>(p)[offset] = 1; }
__attribute__((noinline)) uint8_t Read(const void* p) { return *static_cast<const volatile uint8_t*>(p); }

vrk::SystemHeap& System() {
  vrk::Alloc::EnsureInit();
  return *vrk::Alloc::s_systemHeap;
}

// Touches the first n bytes of a block, as its owner may.
void TouchAll(void* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) Touch(p, static_cast<int32_t>(i));
}

// Each case first uses every byte its block was asked for, which must pass,
// then makes the faulty access, which must be reported. Blocks are poisoned
// from the size asked for, not from the allocator's rounded size, and a freed
// block waits in a quarantine, so that a stale pointer is still caught after
// later allocations.
struct Case {
  const char* name;
  void (*run)();
};

const Case kCases[] = {
    {"a write just past a system heap block",
     [] {
       void* p = System().Alloc(32, kCat);
       TouchAll(p, 32);
       Touch(p, 32);
     }},
    {"a byte past a 13-byte block, inside the rounded size",
     [] {
       void* p = System().Alloc(13, kCat);
       ASSERT_GT(System().GetBlockSize(p), 13u);
       TouchAll(p, 13);
       Touch(p, 13);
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
    {"a read through a stale pointer after one more allocation",
     [] {
       void* p = System().Alloc(64, kCat);
       TouchAll(p, 64);
       System().Free(p);
       void* q = System().Alloc(64, kCat);
       TouchAll(q, 64);
       Read(p);
     }},
    {"a block freed twice",
     [] {
       void* p = System().Alloc(64, kCat);
       System().Free(p);
       System().Free(p);
     }},
    {"a write past the system heap's reallocated block",
     [] {
       void* p = System().Alloc(100, kCat);
       void* q = System().Realloc(p, 20);
       TouchAll(q, 20);
       Touch(q, 20);
     }},
    {"a write past global new[21] on an EE thread",
     [] {
       console::test::RunOnEe([] {
         auto* p = new uint8_t[21];
         TouchAll(p, 21);
         Touch(p, 21);
       });
     }},
    {"a read through a pointer deleted on an EE thread, after one more new",
     [] {
       console::test::RunOnEe([] {
         auto* p = new uint8_t[40];
         TouchAll(p, 40);
         delete[] p;
         auto* q = new uint8_t[40];
         TouchAll(q, 40);
         Read(p);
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
    {"a write past the request of a pool block",
     [] {
       vrk::FixedBlock pool(16, 4, 4, 0);
       void* p = pool.Alloc(13, kCat);
       TouchAll(p, 13);
       Touch(p, 13);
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
       void* p = stack.Alloc(21, kCat);
       TouchAll(p, 21);
       Touch(p, 21);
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

// The sanitizer marks memory 8 bytes at a time, and blocks of 4-byte
// alignment start and end inside those granules, next to other live blocks.
// Whatever the order of allocations and frees, every byte asked for stays
// usable, and the byte past a request is caught wherever the marks can tell
// it apart.
TEST(HeapPoison, BlocksInsideGranulesKeepTheirBytesWhateverTheOrder) {
  auto usable = [](void* p, uint32_t n) { return __asan_region_is_poisoned(p, n) == nullptr; };
  auto caught = [](void* p, uint32_t n) { return __asan_address_is_poisoned(static_cast<uint8_t*>(p) + n) != 0; };
  vrk::FixedBlock pool(12, 8, 8, 4);
  vrk::Stack stack(1024, 0, 4);
  const uint32_t sizes[] = {1, 3, 5, 12, 2, 9, 4, 7};
  struct Live {
    void* p;
    uint32_t n;
    bool pooled;
  };
  std::vector<Live> live;
  for (uint32_t round = 0; round < 3; ++round) {
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t n = sizes[(i + round) % 8];
      void* p = pool.Alloc(n, kCat);
      ASSERT_NE(p, nullptr);
      live.push_back({p, n, true});
      void* q = stack.Alloc(n, kCat);
      ASSERT_NE(q, nullptr);
      live.push_back({q, n, false});
    }
    // Some blocks start inside a granule.
    EXPECT_TRUE(std::any_of(live.begin(), live.end(), [](const Live& l) {
      return reinterpret_cast<uintptr_t>(l.p) % 8 != 0;
    }));
    for (const Live& l : live) {
      EXPECT_TRUE(usable(l.p, l.n)) << l.p << " " << l.n << " round " << round;
      const uintptr_t end = reinterpret_cast<uintptr_t>(l.p) + l.n;
      if (end % 8 != 0 && (end & ~uintptr_t{7}) >= reinterpret_cast<uintptr_t>(l.p)) {
        EXPECT_TRUE(caught(l.p, l.n)) << l.p << " " << l.n << " round " << round;
      }
    }
    // Every other pool block back, from the last; the rest stays usable.
    bool keep = false;
    for (size_t k = live.size(); k-- > 0;) {
      if (!live[k].pooled) continue;
      keep = !keep;
      if (keep) continue;
      pool.Free(live[k].p);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
    for (const Live& l : live) EXPECT_TRUE(usable(l.p, l.n)) << l.p << " " << l.n << " round " << round;
  }
}

// The quarantine holds freed blocks back (a walk does not show them, and the
// next allocation takes other memory), but never costs an allocation: one
// that finds no room otherwise gets the quarantined memory back.
TEST(HeapQuarantine, FreedBlocksWaitButNeverCostAnAllocation) {
  constexpr uint32_t kRange = 1u << 16;
  void* range = console::EeArenaAlloc(kRange, 4096);
  {
    vrk::RegionHeap heap(range, kRange, 16);
    void* kept = heap.Alloc(100, kCat);
    void* freed = heap.Alloc(100, kCat);
    heap.Free(freed);
    EXPECT_FALSE(heap.IsBlock(freed));
    EXPECT_EQ(heap.GetBlockHeap()->UsableSize(freed), 0u);
    std::vector<void*> walked;
    for (void* it = heap.NextBlock(nullptr); it; it = heap.NextBlock(it)) walked.push_back(heap.GetBlockData(it));
    EXPECT_EQ(walked, std::vector<void*>{kept});
    void* next = heap.Alloc(100, kCat);
    EXPECT_NE(next, freed) << "reused at once";
    heap.Free(next);
    heap.Free(kept);
    // Nearly the whole range, just freed and asked for again.
    void* big = heap.Alloc(kRange - 8192, kCat);
    ASSERT_NE(big, nullptr);
    heap.Free(big);
    EXPECT_NE(heap.Alloc(kRange - 8192, kCat), nullptr) << "the quarantine kept memory an allocation needed";
  }
  console::EeArenaFree(range);
}

}  // namespace
#endif
