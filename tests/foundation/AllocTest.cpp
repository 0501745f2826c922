#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/MemoryStats.h"
#include "foundation/RegionHeap.h"
#include "HeapCheckTest.h"

namespace {

constexpr vrk::MemCategory kCat = 0;

static_assert(vrk::AlignUp(0, 16) == 0);
static_assert(vrk::AlignUp(1, 16) == 16);
static_assert(vrk::AlignUp(16, 16) == 16);
static_assert(vrk::AlignUp(17, 4) == 20);
static_assert(vrk::AlignUp(16, 32) == 32);

bool OnAllocatorList(const vrk::Allocator* a) {
  for (const vrk::Allocator* it = vrk::Allocator::s_list; it; it = it->GetNext()) {
    if (it == a) return true;
  }
  return false;
}

TEST(AllocInit, BuildsTheStandardAllocators) {
  vrk::Alloc::EnsureInit();
  ASSERT_TRUE(vrk::Alloc::s_initialized);
  ASSERT_NE(vrk::Alloc::s_systemHeap, nullptr);
  EXPECT_EQ(vrk::Alloc::s_defAllocator, vrk::Alloc::s_systemHeap);
  EXPECT_STREQ(vrk::Alloc::s_defAllocator->GetName(), "Heap");
  EXPECT_EQ(vrk::Alloc::s_defAllocator->GetAlignment(), 16u);
  ASSERT_NE(vrk::Alloc::s_scratchStack, nullptr);
  EXPECT_GE(vrk::Alloc::s_scratchStack->GetChunkCount(), 1u);
  EXPECT_TRUE(OnAllocatorList(vrk::Alloc::s_systemHeap));
  EXPECT_TRUE(OnAllocatorList(vrk::Alloc::s_scratchStack));

  // The pool table: size, initial blocks, blocks per chunk, alignment.
  struct Row { uint32_t size, initial, perChunk, alignment; };
  const Row rows[] = {
      {8, 6144, 1024, 4},  {12, 10922, 682, 4}, {16, 3072, 512, 16}, {20, 2457, 409, 4},
      {24, 16384, 1024, 4}, {28, 1170, 292, 4}, {32, 1024, 256, 16}, {36, 910, 227, 4},
      {40, 819, 204, 4},   {44, 1117, 186, 4},  {48, 1024, 170, 16}, {52, 630, 157, 4},
      {56, 585, 146, 4},   {60, 273, 136, 4},   {64, 256, 128, 16},
  };
  EXPECT_EQ(vrk::Alloc::s_pools[0], nullptr);  // "FixedBlock(4)" is never made
  for (const Row& r : rows) {
    vrk::FixedBlock* pool = vrk::Alloc::s_pools[r.size / 4 - 1];
    ASSERT_NE(pool, nullptr) << r.size;
    EXPECT_EQ(pool->GetName(), "FixedBlock(" + std::to_string(r.size) + ")");
    EXPECT_EQ(pool->GetBlockSize(nullptr), r.size);
    EXPECT_EQ(pool->GetAlignment(), r.alignment) << r.size;
    EXPECT_EQ(pool->GetBlocksPerChunk(), r.perChunk) << r.size;
    EXPECT_GE(pool->GetChunkCount(), 1u);
    EXPECT_GE(pool->GetFootprint(), r.initial * r.size);
    EXPECT_TRUE(OnAllocatorList(pool));
  }
  // Everything they hand out lies in EE main memory.
  EXPECT_TRUE(console::InEeMain(console::ToAddr(vrk::Alloc::s_scratchStack->Alloc(0, kCat))));
  void* p = vrk::Alloc::GetFixed(20)->Alloc(20, kCat);
  EXPECT_TRUE(console::InEeMain(console::ToAddr(p)));
  vrk::Alloc::GetFixed(20)->Free(p);
}

TEST(AllocGetFixed, PicksThePoolBySize) {
  struct Case { uint32_t size; const char* name; };
  const Case cases[] = {
      {0, "FixedBlock(8)"},   {1, "FixedBlock(8)"},   {7, "FixedBlock(8)"},
      {8, "FixedBlock(8)"},   {9, "FixedBlock(12)"},  {12, "FixedBlock(12)"},
      {13, "FixedBlock(16)"}, {33, "FixedBlock(36)"}, {63, "FixedBlock(64)"},
      {64, "FixedBlock(64)"}, {65, nullptr},          {1000, nullptr},
      {0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    vrk::Allocator* a = vrk::Alloc::GetFixed(c.size);
    if (c.name) {
      EXPECT_STREQ(a->GetName(), c.name) << c.size;
      void* p = a->Alloc(c.size, kCat);
      ASSERT_NE(p, nullptr) << c.size;
      EXPECT_GE(a->GetBlockSize(p), c.size);
      a->Free(p);
    } else {
      EXPECT_EQ(a, vrk::Alloc::s_defAllocator) << c.size;
    }
  }
  EXPECT_EQ(vrk::Alloc::GetFixed(1), vrk::Alloc::GetFixed(8));
}

TEST(AllocCreatePool, AlignmentIsTheSmallerOfAskedAndNatural) {
  struct Case { uint32_t size, alignment, wantAlignment, wantBlock; };
  const Case cases[] = {
      {6, 16, 8, 8},     // rounded to 8, naturally 8-aligned
      {10, 16, 4, 12},   // 12 is only 4-aligned
      {24, 16, 8, 24},
      {40, 4, 4, 40},
      {96, 32, 32, 96},
  };
  for (const Case& c : cases) {
    vrk::FixedBlock* pool = vrk::Alloc::CreatePool(c.size, 0, 8, c.alignment);
    EXPECT_EQ(pool->GetAlignment(), c.wantAlignment) << c.size;
    EXPECT_EQ(pool->GetBlockSize(nullptr), c.wantBlock) << c.size;
  }
  vrk::Stack* stack = vrk::Alloc::CreateStack(256, 0);
  EXPECT_EQ(stack->GetBytesRemaining(), 256u);
  EXPECT_EQ(stack->GetAlignment(), 16u);
}

TEST(MemCategories, NamesWrapAt256) {
  struct Case { uint32_t index; const char* name; };
  const Case cases[] = {
      {0, "Misc"},       {2, "String"},  {44, "Effect HeightMp"}, {72, "Test"},
      {300, "Effect HeightMp"}, {256 + 2, "String"}, {200, ""}, {255, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(vrk::GetMemCategoryName(c.index), c.name) << c.index;

  const char* saved = vrk::GetMemCategoryName(110);
  vrk::SetMemCategoryName(110 + 512, "Scratch");
  EXPECT_STREQ(vrk::GetMemCategoryName(110), "Scratch");
  vrk::SetMemCategoryName(110, nullptr);
  EXPECT_STREQ(vrk::GetMemCategoryName(110), "");
  vrk::SetMemCategoryName(110, *saved ? saved : nullptr);
}

// The one list gives each category its number and name; the engine's are
// named from load, the others only when their owner names them.
TEST(MemCategories, TheListGivesNumbersAndNamesByOwner) {
  struct Case {
    vrk::MemCategory constant;
    uint32_t number;
    const char* name;
    vrk::MemCategoryOwner owner;
  };
  const Case cases[] = {
      {vrk::kMemMisc, 0, "Misc", vrk::MemCategoryOwner::Engine},
      {vrk::kMemVrkFile, 14, "vrkFile", vrk::MemCategoryOwner::Engine},
      {vrk::kMemEffectHeightMp, 44, "Effect HeightMp", vrk::MemCategoryOwner::Engine},
      {vrk::kMemTest, 72, "Test", vrk::MemCategoryOwner::Engine},
      {vrk::kMemCreature, 73, "Creature", vrk::MemCategoryOwner::Game},
      {vrk::kMemGame, 93, "Game", vrk::MemCategoryOwner::Game},
      {vrk::kMemQuillMark, 103, "QuillMark", vrk::MemCategoryOwner::Game},
      {vrk::kMemNetwork, 104, "Network", vrk::MemCategoryOwner::Multiplayer},
      {vrk::kMemLobby, 105, "Lobby", vrk::MemCategoryOwner::Multiplayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.constant, c.number);
    const vrk::MemCategoryInfo* info = vrk::FindMemCategory(c.number);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, c.name);
    EXPECT_EQ(info->owner, c.owner);
    const bool engine = c.owner == vrk::MemCategoryOwner::Engine;
    EXPECT_STREQ(vrk::GetMemCategoryName(c.number), engine ? c.name : "");
  }
  EXPECT_EQ(vrk::FindMemCategory(106), nullptr);
  EXPECT_EQ(vrk::FindMemCategory(vrk::kAllocatorCategory), nullptr);

  vrk::NameMemCategories(vrk::MemCategoryOwner::Game);
  EXPECT_STREQ(vrk::GetMemCategoryName(vrk::kMemGame), "Game");
  EXPECT_STREQ(vrk::GetMemCategoryName(vrk::kMemNetwork), "");  // another owner's
  for (uint32_t i = vrk::kMemCreature; i <= vrk::kMemQuillMark; ++i) vrk::SetMemCategoryName(i, nullptr);
}

TEST(AllocFree, NullIsIgnoredEverywhere) {
  vrk::Alloc::EnsureInit();
  vrk::SystemHeap* sys = vrk::Alloc::s_systemHeap;
  const uint32_t blocks = sys->GetBlockCount();
  const uint32_t bytes = sys->GetBytesInUse();
  delete static_cast<int*>(nullptr);
  delete[] static_cast<int*>(nullptr);
  ::operator delete(nullptr);
  sys->Free(nullptr);
  vrk::Alloc::GetFixed(8)->Free(nullptr);
  vrk::Alloc::s_scratchStack->Free(nullptr);
  EXPECT_EQ(sys->GetBlockCount(), blocks);
  EXPECT_EQ(sys->GetBytesInUse(), bytes);
  EXPECT_TRUE(heapcheck::CheckHeap(*sys));
}

TEST(AllocGlobalNew, HostThreadsUseTheCLibrary) {
  // The test's own thread is no console thread.
  auto p = std::make_unique<int[]>(100);
  EXPECT_FALSE(console::InEeMainRange(reinterpret_cast<uintptr_t>(p.get()), 1));
  struct alignas(64) Wide { char c[64]; };
  auto w = std::make_unique<Wide>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w.get()) % 64, 0u);
}

TEST(AllocLeaks, HeapsReportLiveBlocksPoolsCannot) {
  vrk::Alloc::EnsureInit();
  EXPECT_FALSE(vrk::Alloc::s_systemHeap->ReportLeaks());  // the pools' chunks at least
  vrk::Allocator* pool = vrk::Alloc::GetFixed(16);
  void* p = pool->Alloc(16, kCat);
  EXPECT_TRUE(pool->ReportLeaks());
  pool->Free(p);
  // The debug words are off: nothing is recorded in front of blocks.
  EXPECT_EQ(vrk::Alloc::s_debug, 0u);
  EXPECT_EQ(vrk::Alloc::GetBlockRecordedSize(p), 0u);
  EXPECT_EQ(vrk::Alloc::GetBlockTag(p), 0u);
  EXPECT_EQ(vrk::Alloc::GetBlockSerial(p), 0u);
}

TEST(AllocDump, FormatsTheFirstBytes) {
  vrk::Alloc::EnsureInit();
  struct Case { vrk::Allocator* allocator; uint32_t size; const char* line; };
  const Case cases[] = {
      {vrk::Alloc::GetFixed(8), 8,
       "    < 48 69 21 00 7F 80 FF 20                         > \"Hi!.\x7F.. ........\"\n"},
      {vrk::Alloc::s_systemHeap, 40,
       "    < 48 69 21 00 7F 80 FF 20 08 09 0A 0B 0C 0D 0E 0F > \"Hi!.\x7F.. ........\"\n"},
  };
  for (const Case& c : cases) {
    auto* p = static_cast<uint8_t*>(c.allocator->Alloc(c.size, kCat));
    const uint8_t bytes[] = {'H', 'i', '!', 0, 0x7F, 0x80, 0xFF, ' '};
    std::memcpy(p, bytes, 8);
    for (uint32_t i = 8; i < c.size; ++i) p[i] = static_cast<uint8_t>(i);
    EXPECT_STREQ(vrk::DumpMemoryLine("leak", p, c.allocator), c.line);
    c.allocator->Free(p);
  }
}

TEST(MemoryStats, GatherCountsHeapBlocksAndFootprints) {
  const uint32_t kSize = 1u << 16;
  void* range = console::EeArenaAlloc(kSize, 4096);
  {
    vrk::RegionHeap heap(range, kSize, 16);
    vrk::FixedBlock pool(16, 10, 10, 0);
    void* blocks[] = {heap.Alloc(12, kCat), heap.Alloc(100, kCat), heap.Alloc(1000, kCat)};
    void* pooled = pool.Alloc(16, kCat);

    auto stats = std::make_unique<vrk::MemoryStats>();
    stats->Gather(vrk::MemoryStats::kAllocators | vrk::MemoryStats::kCategories);
    const vrk::MemoryStats::AllocatorRow& h = stats->allocators.at(&heap);
    EXPECT_EQ(h.blocks, 3u);
    EXPECT_EQ(h.bytes, 12u + 108u + 1004u);
    EXPECT_EQ(h.overhead, 3 * 4u);
    EXPECT_EQ(h.debug, 0u);
    EXPECT_EQ(h.footprint, heap.GetBytesObtained());
    const vrk::MemoryStats::AllocatorRow& p = stats->allocators.at(&pool);
    EXPECT_EQ(p.blocks, 0u);  // pool blocks cannot be enumerated
    EXPECT_EQ(p.footprint, pool.GetFootprint());
    EXPECT_EQ(p.overhead, pool.GetFootprint() - 10 * pool.GetBlockStride());
    EXPECT_EQ(stats->allocators.size(), [] {
      size_t n = 0;
      for (const vrk::Allocator* a = vrk::Allocator::s_list; a; a = a->GetNext()) ++n;
      return n;
    }());

    // Every heap block lands in category 0.
    vrk::MemoryStats::CategoryRow cat;
    stats->GetCategory(256, cat);
    EXPECT_GE(cat.blocks, 3u);
    EXPECT_EQ(cat.blocks, [] {
      uint32_t n = 0;
      for (const vrk::Allocator* a = vrk::Allocator::s_list; a; a = a->GetNext()) {
        for (void* it = a->NextBlock(nullptr); it; it = a->NextBlock(it)) ++n;
      }
      return n;
    }());
    stats->GetCategory(5, cat);
    EXPECT_EQ(cat.blocks, 0u);

    // Only the allocator rows: the category rows keep their sums.
    stats->GetCategory(0, cat);
    stats->Gather(vrk::MemoryStats::kAllocators);
    vrk::MemoryStats::CategoryRow again;
    stats->GetCategory(0, again);
    EXPECT_EQ(again.blocks, cat.blocks);
    EXPECT_EQ(stats->allocators.at(&heap).blocks, 3u);
    // Only the categories: allocator rows are made but count no blocks.
    stats->Gather(vrk::MemoryStats::kCategories);
    EXPECT_EQ(stats->allocators.at(&heap).blocks, 3u);  // not cleared, nothing added
    EXPECT_EQ(stats->allocators.at(&heap).overhead, 3 * 4u);

    for (void* b : blocks) heap.Free(b);
    pool.Free(pooled);
  }
  console::EeArenaFree(range);
}

}  // namespace
