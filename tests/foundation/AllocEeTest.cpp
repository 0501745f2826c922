// Allocation on an EE console thread: global new and delete, and a long
// mixed run over every kind of allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/MemoryStats.h"
#include "foundation/RegionHeap.h"
#include "HeapCheckTest.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using heapcheck::CheckHeap;

bool InEe(const void* p) { return console::InEeMainRange(reinterpret_cast<uintptr_t>(p), 1); }

struct alignas(256) Wide {
  uint8_t bytes[300];
};

TEST(AllocEe, GlobalNewUsesTheDefaultAllocator) {
  RunOnEe([] {
    int* one = new int(7);
    ASSERT_TRUE(InEe(one));
    ASSERT_TRUE(vrk::Alloc::s_initialized);
    EXPECT_EQ(vrk::Alloc::s_defAllocator, vrk::Alloc::s_systemHeap);
    EXPECT_TRUE(vrk::Alloc::s_systemHeap->IsBlock(one));
    auto* many = new uint64_t[1000];
    EXPECT_TRUE(InEe(many));
    EXPECT_GE(vrk::Alloc::s_systemHeap->GetBlockSize(many), 8000u);
    Wide* wide = new Wide;
    EXPECT_TRUE(InEe(wide));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    auto* quiet = new (std::nothrow) char[10];
    EXPECT_TRUE(InEe(quiet));

    const uint32_t blocks = vrk::Alloc::s_systemHeap->GetBlockCount();
    delete one;
    delete[] many;
    delete wide;
    delete[] quiet;
    EXPECT_EQ(vrk::Alloc::s_systemHeap->GetBlockCount(), blocks - 4);
    delete static_cast<int*>(nullptr);
    EXPECT_EQ(vrk::Alloc::s_systemHeap->GetBlockCount(), blocks - 4);
  });
}

TEST(AllocEe, DeletePicksTheAllocatorByAddress) {
  int* host = new int(1);  // the test's thread: the C library
  ASSERT_FALSE(InEe(host));
  int* ee = nullptr;
  RunOnEe([&] {
    ee = new int(2);
    delete host;  // freed to the C library from the EE thread
  });
  ASSERT_TRUE(InEe(ee));
  const uint32_t blocks = vrk::Alloc::s_systemHeap->GetBlockCount();
  delete ee;  // back to the default allocator from a host thread
  EXPECT_EQ(vrk::Alloc::s_systemHeap->GetBlockCount(), blocks - 1);
}

TEST(AllocEe, NothrowNewPassesFailureThrough) {
  RunOnEe([] {
    vrk::Alloc::s_reportOutOfMemory = false;
    char* p = new (std::nothrow) char[0x7000000];
    vrk::Alloc::s_reportOutOfMemory = true;
    EXPECT_EQ(p, nullptr);
  });
}

TEST(AllocEeDeathTest, PlainNewEndsTheProgramWhenMemoryRunsOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RunOnEe([] {
                 volatile char* p = new char[0x7000000];
                 p[0] = 1;
               }),
               "out of memory");
}

// A repeatable random number source for the mixed run.
struct Rng {
  uint32_t x = 2463534242u;
  uint32_t Next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
};

enum class Kind : uint8_t { GlobalNew, Pool, Region, RegionAligned };

struct Live {
  void* p;
  uint32_t size;
  Kind kind;
  uint8_t seed;
};

void Fill(const Live& l) {
  auto* b = static_cast<uint8_t*>(l.p);
  for (uint32_t i = 0; i < l.size; ++i) b[i] = static_cast<uint8_t>(l.seed + i * 7);
}

bool Intact(const Live& l) {
  const auto* b = static_cast<const uint8_t*>(l.p);
  for (uint32_t i = 0; i < l.size; ++i) {
    if (b[i] != static_cast<uint8_t>(l.seed + i * 7)) return false;
  }
  return true;
}

TEST(AllocEe, MixedRunStaysInEeMemoryAndConsistent) {
  // At the end everything freed has gone back into the top chunks: freed
  // blocks are reused at once, as outside the sanitizer builds.
  heapcheck::QuarantineOff quarantineOff;
  RunOnEe([] {
    vrk::Alloc::EnsureInit();  // this test may be the first to allocate
    vrk::SystemHeap* sys = vrk::Alloc::s_systemHeap;
    const uint32_t kRegionSize = 4u << 20;
    void* range = sys->AllocAligned(4096, kRegionSize);
    ASSERT_TRUE(InEe(range));
    auto* region = new vrk::RegionHeap(range, kRegionSize, 16);
    ASSERT_TRUE(InEe(region));
    std::vector<Live> live;
    live.reserve(4096);
    const uint32_t sysBlocks = sys->GetBlockCount();
    const uint32_t sysBytes = sys->GetBytesInUse();
    vrk::Stack* scratch = vrk::Alloc::s_scratchStack;

    Rng rng;
    int failures = 0;
    bool marked = false;
    for (int op = 0; op < 200000; ++op) {
      uint32_t r = rng.Next();
      if (live.size() > 64 && (r % 100 < 45 || live.size() >= 4000)) {
        // Free a random live block after checking nothing wrote over it.
        size_t i = rng.Next() % live.size();
        Live l = live[i];
        live[i] = live.back();
        live.pop_back();
        if (!Intact(l)) ++failures;
        switch (l.kind) {
          case Kind::GlobalNew: ::operator delete[](l.p); break;
          case Kind::Pool: vrk::Alloc::GetFixed(l.size)->Free(l.p); break;
          case Kind::Region:
          case Kind::RegionAligned: region->Free(l.p); break;
        }
        continue;
      }
      uint32_t which = r % 100;
      uint32_t size = rng.Next();
      if (which < 8) {  // short-lived scratch text
        if (!marked) marked = scratch->PushMark();
        void* p = scratch->Alloc(size % 700, 0);
        if (!InEe(p)) ++failures;
        else std::memset(p, 0xAB, size % 700);
        if (marked && rng.Next() % 4 == 0) {
          scratch->PopMark();
          marked = false;
        }
        continue;
      }
      Live l{nullptr, 0, Kind::GlobalNew, static_cast<uint8_t>(op)};
      if (which < 40) {
        l.kind = Kind::GlobalNew;
        l.size = size % 3 == 0 ? size % 4000 : size % 200;
        l.p = ::operator new[](l.size);
      } else if (which < 75) {
        l.kind = Kind::Pool;
        l.size = size % 65;
        l.p = vrk::Alloc::GetFixed(l.size)->Alloc(l.size, 0);
      } else if (which < 95) {
        l.kind = Kind::Region;
        l.size = size % 9 == 0 ? size % 20000 : size % 300;
        l.p = region->Alloc(l.size, 0);
      } else {
        l.kind = Kind::RegionAligned;
        l.size = size % 500;
        uint32_t alignment = 32u << (size % 5);
        l.p = region->AllocAligned(alignment, l.size);
        if (l.p && reinterpret_cast<uintptr_t>(l.p) % alignment) ++failures;
      }
      if (!l.p) {
        if (l.kind == Kind::Region || l.kind == Kind::RegionAligned) continue;  // the region may fill up
        ++failures;
        continue;
      }
      if (!InEe(l.p)) ++failures;
      Fill(l);
      live.push_back(l);
    }
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(CheckHeap(*sys));
    ASSERT_TRUE(CheckHeap(*region));

    // Statistics agree with the heaps' own counts.
    auto* stats = new vrk::MemoryStats;
    stats->Gather(vrk::MemoryStats::kAllocators | vrk::MemoryStats::kCategories);
    EXPECT_EQ(stats->allocators.at(region).blocks, region->GetBlockCount());
    EXPECT_EQ(stats->allocators.at(region).bytes + 4 * region->GetBlockCount(), region->GetBytesInUse());
    EXPECT_EQ(stats->allocators.at(sys).footprint, sys->GetBytesObtained());
    delete stats;

    for (const Live& l : live) {
      EXPECT_TRUE(Intact(l));
      switch (l.kind) {
        case Kind::GlobalNew: ::operator delete[](l.p); break;
        case Kind::Pool: vrk::Alloc::GetFixed(l.size)->Free(l.p); break;
        case Kind::Region:
        case Kind::RegionAligned: region->Free(l.p); break;
      }
    }
    if (marked) scratch->PopMark();
    live.clear();
    EXPECT_TRUE(region->IsEmpty());
    EXPECT_EQ(region->GetBytesInUse(), 0u);
    heapcheck::Walk w;
    ASSERT_TRUE(CheckHeap(*region, &w));
    EXPECT_EQ(w.freeChunks, 0u);
    // Every pool chunk beyond the initial ones went back to the system heap.
    EXPECT_EQ(sys->GetBlockCount(), sysBlocks);
    EXPECT_EQ(sys->GetBytesInUse(), sysBytes);
    ASSERT_TRUE(CheckHeap(*sys));
    delete region;
    sys->Free(range);
  });
}

}  // namespace
