#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "foundation/FixedBlock.h"
#include "foundation/MemoryPoison.h"
#include "foundation/Stack.h"

namespace {

constexpr vrk::MemCategory kCat = 0;

uint32_t Addr(const void* p) { return console::ToAddr(p); }

TEST(PoolShape, AlignmentAndBlockSize) {
  struct Case { uint32_t size, alignment, wantAlignment, wantBlock; };
  const Case cases[] = {
      {12, 16, 16, 16},  // not a power of two: keeps the alignment
      {8, 16, 8, 8},     // a power of two below the alignment becomes it
      {1, 0, 8, 8},      // raised to 8; 0 means the default allocator's 16
      {4, 4, 4, 8},
      {20, 4, 4, 20},
      {24, 0, 16, 32},
      {64, 16, 16, 64},
      {100, 32, 32, 128},
      {9, 1, 4, 12},     // below 4 raised to 4: a free block holds 4-byte links
      {10, 2, 4, 12},
  };
  for (const Case& c : cases) {
    vrk::FixedBlock pool(c.size, 0, 4, c.alignment);
    EXPECT_EQ(pool.GetAlignment(), c.wantAlignment) << c.size << "/" << c.alignment;
    EXPECT_EQ(pool.GetBlockSize(nullptr), c.wantBlock) << c.size << "/" << c.alignment;
    EXPECT_EQ(pool.GetLargestFree(), c.wantBlock);
    EXPECT_EQ(pool.GetKind(), vrk::Allocator::kKindFixedBlock);
    EXPECT_STREQ(pool.GetName(), "FixedBlock");
    void* p = pool.Alloc(c.size, kCat);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % c.wantAlignment, 0u);
    pool.Free(p);
  }
}

TEST(Pool, GrowthChunksGoBackInitialChunkStays) {
  vrk::Allocator* def = (vrk::Alloc::EnsureInit(), vrk::Alloc::s_defAllocator);
  const uint32_t before = static_cast<vrk::HeapAllocator*>(def)->GetBytesInUse();
  {
    vrk::FixedBlock pool(16, 4, 4, 0);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    std::vector<void*> blocks;
    for (int i = 0; i < 9; ++i) blocks.push_back(pool.Alloc(16, kCat));
    EXPECT_EQ(pool.GetChunkCount(), 3u);
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), 9u);
    for (void* p : blocks) {
      EXPECT_TRUE(pool.IsBlock(p));
      std::memset(p, 0x77, 16);
    }
    // The ninth block is the only one of the newest chunk.
    uint32_t footprint = pool.GetFootprint();
    pool.Free(blocks[8]);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_LT(pool.GetFootprint(), footprint);
    for (int i = 4; i < 8; ++i) pool.Free(blocks[i]);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    for (int i = 0; i < 4; ++i) pool.Free(blocks[i]);
    EXPECT_EQ(pool.GetChunkCount(), 1u);  // the initial chunk is kept
    EXPECT_FALSE(pool.IsEmpty());
    // Its blocks are all free again, and first-in-chunk order comes back.
    void* again = pool.Alloc(1, kCat);
    EXPECT_TRUE(pool.Contains(again));
    pool.Free(again);
  }
  EXPECT_EQ(static_cast<vrk::HeapAllocator*>(def)->GetBytesInUse(), before);  // destructor freed all
}

TEST(Pool, FailsWithoutGrowthOrForOversizedRequests) {
  vrk::FixedBlock pool(32, 2, 0, 0);
  EXPECT_EQ(pool.Alloc(33, kCat), nullptr);
  void* a = pool.Alloc(32, kCat);
  void* b = pool.Alloc(8, kCat);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.Alloc(8, kCat), nullptr);
  pool.Free(a);
  EXPECT_EQ(pool.Alloc(8, kCat), a);

  vrk::FixedBlock empty(16, 0, 4, 0);
  EXPECT_TRUE(empty.IsEmpty());  // owns no chunk until the first allocation
  void* p = empty.Alloc(16, kCat);
  EXPECT_FALSE(empty.IsEmpty());
  empty.Free(p);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(Pool, MembershipAndForeignPointers) {
  vrk::FixedBlock pool(24, 8, 8, 8);  // 24-byte blocks, 8-aligned
  void* a = pool.Alloc(24, kCat);
  void* b = pool.Alloc(24, kCat);
  pool.Free(b);
  struct Case { const void* p; bool block, contains; };
  const Case cases[] = {
      {a, true, true},
      {b, false, true},                             // on the free list
      {static_cast<uint8_t*>(a) + 8, false, true},  // aligned, but inside a block
      {static_cast<uint8_t*>(a) + 1, false, true},  // misaligned
      {&pool, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pool.IsBlock(c.p), c.block) << c.p;
    EXPECT_EQ(pool.Contains(c.p), c.contains) << c.p;
  }
  int outside = 0;
  pool.Free(&outside);  // not the pool's: ignored
  EXPECT_EQ(pool.Alloc(24, kCat), b);
  // Blocks cannot be enumerated, so a pool never reports a leak.
  EXPECT_EQ(pool.NextBlock(nullptr), nullptr);
  EXPECT_TRUE(pool.ReportLeaks());
}

TEST(Pool, OverheadAndFootprintCountTheChunks) {
  vrk::Alloc::EnsureInit();
  vrk::Allocator* def = vrk::Alloc::s_defAllocator;
  vrk::FixedBlock pool(16, 10, 10, 0);  // one chunk: 10 blocks + 16 header
  uint32_t o[4];
  pool.GetOverhead(o[0], o[1], o[2], o[3]);
  // The chunk is a heap chunk of 16 + 10 strides + 4 bytes rounded to 16:
  // 192 bytes (160 data bytes), or more with the sanitizer builds' red zones.
  const uint32_t data = 10 * pool.GetBlockStride();
  const uint32_t chunk = vrk::AlignUp(16 + data + 4, 16);
  EXPECT_EQ(pool.GetBlockStride(), 16u + vrk::RedZoneFor(16));
  EXPECT_EQ(pool.GetChunkHeaderSize(), 16u);
  EXPECT_EQ(pool.GetFootprint(), chunk);
  EXPECT_EQ(o[0], 0u);
  EXPECT_EQ(o[1], 0u);
  EXPECT_EQ(o[2], chunk - data);
  EXPECT_EQ(o[3], 0u);
  EXPECT_EQ(def->GetAlignment(), 16u);
}

TEST(PoolHeader, DependsOnBothAlignments) {
  struct Case { uint32_t alignment, header; };
  // The default allocator aligns to 16.
  const Case cases[] = {{4, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}};
  for (const Case& c : cases) {
    vrk::FixedBlock pool(c.alignment * 2, 1, 0, c.alignment);
    EXPECT_EQ(pool.GetChunkHeaderSize(), c.header) << c.alignment;
    void* p = pool.Alloc(1, kCat);
    EXPECT_EQ(Addr(p) % c.alignment, 0u);
    vrk::Stack stack(64, 0, c.alignment);
    EXPECT_EQ(stack.GetChunkHeaderSize(), c.header) << c.alignment;
    EXPECT_EQ(Addr(stack.Alloc(1, kCat)) % c.alignment, 0u);
  }
}

class StackTest : public testing::Test {
 protected:
  vrk::Stack stack_{1024, 512, 16};
};

TEST_F(StackTest, AllocBumpsByAlignmentUnits) {
  EXPECT_EQ(stack_.GetKind(), vrk::Allocator::kKindStack);
  EXPECT_STREQ(stack_.GetName(), "Stack");
  EXPECT_TRUE(stack_.IsEmpty());
  // (Plus the red zone after each allocation in the sanitizer builds.)
  struct Case { uint32_t size, consumed; };
  const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}};
  for (const Case& c : cases) {
    uint32_t before = stack_.GetBytesRemaining();
    void* p = stack_.Alloc(c.size, kCat);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % 16, 0u);
    EXPECT_EQ(before - stack_.GetBytesRemaining(), c.consumed + stack_.GetRedZone()) << c.size;
    EXPECT_TRUE(stack_.Contains(p));
    EXPECT_FALSE(stack_.IsBlock(p));
    EXPECT_EQ(stack_.GetBlockSize(p), 0u);
  }
  EXPECT_FALSE(stack_.IsEmpty());
  // Only the used part of a chunk counts as the stack's.
  void* next = stack_.Alloc(16, kCat);
  EXPECT_FALSE(stack_.Contains(static_cast<uint8_t*>(next) + 16 + stack_.GetRedZone()));
  stack_.Free(next);  // does nothing
  EXPECT_TRUE(stack_.Contains(next));
}

TEST_F(StackTest, PopReturnsExactlyToThePush) {
  stack_.Alloc(100, kCat);
  const uint32_t chunks = stack_.GetChunkCount();
  const uint32_t remaining = stack_.GetBytesRemaining();
  const uint32_t footprint = stack_.GetFootprint();
  ASSERT_TRUE(stack_.PushMark());
  // Spill into two new chunks.
  for (int i = 0; i < 3; ++i) ASSERT_NE(stack_.Alloc(500, kCat), nullptr);
  EXPECT_EQ(stack_.GetChunkCount(), chunks + 2);
  stack_.PopMark();
  EXPECT_EQ(stack_.GetChunkCount(), chunks);
  EXPECT_EQ(stack_.GetBytesRemaining(), remaining);
  EXPECT_EQ(stack_.GetFootprint(), footprint);
}

TEST_F(StackTest, MarksNest) {
  ASSERT_TRUE(stack_.PushMark());
  void* a = stack_.Alloc(200, kCat);
  ASSERT_TRUE(stack_.PushMark());
  void* b = stack_.Alloc(2000, kCat);  // bigger than a growth chunk: a chunk of its own
  ASSERT_NE(b, nullptr);
  uint32_t inner = stack_.GetChunkCount();
  stack_.PopMark();
  EXPECT_EQ(stack_.GetChunkCount(), inner - 1);
  // The inner mark went too.
  EXPECT_EQ(stack_.Alloc(16, kCat), static_cast<uint8_t*>(a) + 208 + stack_.GetRedZone());
  stack_.PopMark();
  EXPECT_TRUE(stack_.IsEmpty());
  EXPECT_EQ(stack_.GetBytesRemaining(), 1024u);
}

TEST(Stack, PopWithoutMarkKeepsTheInitialChunk) {
  vrk::Stack stack(32752, 16368, 0);
  for (int i = 0; i < 10; ++i) stack.Alloc(8000, kCat);
  EXPECT_GT(stack.GetChunkCount(), 1u);
  stack.PopMark();
  EXPECT_EQ(stack.GetChunkCount(), 1u);
  EXPECT_EQ(stack.GetBytesRemaining(), 32752u);
  EXPECT_TRUE(stack.IsEmpty());

  vrk::Stack lazy(0, 256, 0);
  EXPECT_EQ(lazy.GetChunkCount(), 0u);
  EXPECT_TRUE(lazy.IsEmpty());
  lazy.Alloc(10, kCat);
  lazy.Alloc(300, kCat);
  EXPECT_EQ(lazy.GetChunkCount(), 2u);
  lazy.PopMark();
  EXPECT_EQ(lazy.GetChunkCount(), 0u);
}

TEST(Stack, FixedSizeStackFailsWhenFull) {
  vrk::Stack stack(64 + 2 * vrk::kRedZone, 0, 16);
  EXPECT_NE(stack.Alloc(48, kCat), nullptr);
  EXPECT_EQ(stack.Alloc(32, kCat), nullptr);
  EXPECT_NE(stack.Alloc(16, kCat), nullptr);
  EXPECT_FALSE(stack.PushMark());  // no room for the mark itself
  EXPECT_EQ(stack.Alloc(0xFFFFFFF0u, kCat), nullptr);

  vrk::Stack none(0, 0, 16);
  EXPECT_EQ(none.Alloc(1, kCat), nullptr);
  EXPECT_FALSE(none.PushMark());
}

TEST(Stack, LargestFreeAndOverhead) {
  vrk::Alloc::EnsureInit();
  vrk::Allocator* def = vrk::Alloc::s_defAllocator;
  vrk::Stack stack(1000, 0, 16);
  EXPECT_EQ(stack.GetLargestFree(), def->GetLargestFree() - 16);
  uint32_t o[4];
  stack.GetOverhead(o[0], o[1], o[2], o[3]);
  // 1000 + 16 header bytes come as a 1024-byte heap chunk.
  EXPECT_EQ(stack.GetFootprint(), 1024u);
  EXPECT_EQ(o[2], 1024u - 1000u);
  EXPECT_EQ(stack.NextBlock(nullptr), nullptr);
  EXPECT_TRUE(stack.ReportLeaks());
}

}  // namespace
