#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/RegionHeap.h"
#include "HeapCheckTest.h"

namespace {

using heapcheck::CheckHeap;
using heapcheck::Walk;

constexpr vrk::MemCategory kCat = 0;

// A range of EE memory owned by the test.
struct EeRange {
  explicit EeRange(uint32_t size, uint8_t fill = 0xCC) : size(size), data(console::EeArenaAlloc(size, 4096)) {
    std::memset(data, fill, size);
  }
  ~EeRange() { console::EeArenaFree(data); }
  uint32_t size;
  void* data;
};

// These tests follow where chunks go: freed ones are reused at once, as
// outside the sanitizer builds, where a quarantine would hold them back.
class RegionHeapTest : public testing::Test {
 protected:
  static constexpr uint32_t kSize = 1u << 20;
  heapcheck::QuarantineOff quarantineOff_;
  EeRange range_{kSize};
  vrk::RegionHeap heap_{range_.data, kSize, 16};
};

uint32_t Addr(const void* p) { return console::ToAddr(p); }

std::string g_reported;

void CaptureReport(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  g_reported += buf;
}

// Captures out-of-memory reports while it lives.
struct CaptureReports {
  CaptureReports() {
    g_reported.clear();
    vrk::Alloc::s_errorReporter = CaptureReport;
  }
  ~CaptureReports() {
    vrk::Alloc::s_errorReporter = saved;
    vrk::Alloc::s_reportOutOfMemory = true;
  }
  vrk::Alloc::ErrorReporter saved = vrk::Alloc::s_errorReporter;
};

TEST(HeapSizes, ChunkSizesFollowTheAlignment) {
  struct Case { uint32_t alignment, request, usable; };
  const Case cases[] = {
      {16, 0, 12},  {16, 1, 12},  {16, 12, 12},  {16, 13, 28}, {16, 28, 28},
      {16, 29, 44}, {16, 100, 108}, {8, 0, 12},  {8, 12, 12},  {8, 13, 20},
      {8, 20, 20},  {8, 21, 28},  {64, 1, 60},   {64, 61, 124},
  };
  EeRange range(1u << 16);
  for (const Case& c : cases) {
    vrk::RegionHeap heap(range.data, range.size, c.alignment);
    void* p = heap.Alloc(c.request, kCat);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetBlockSize(p), c.usable) << "alignment " << c.alignment << " request " << c.request;
    EXPECT_EQ(Addr(p) % c.alignment, 0u);
    EXPECT_EQ(heap.GetBytesInUse(), c.usable + 4);
    heap.Free(p);
  }
  // The system heap aligns to 16 whatever it was asked for.
  vrk::Alloc::EnsureInit();
  vrk::Allocator* sys = vrk::Alloc::s_systemHeap;
  EXPECT_EQ(sys->GetAlignment(), 16u);
  for (uint32_t n = 0; n <= 12; ++n) {
    void* p = sys->Alloc(n, kCat);
    EXPECT_EQ(sys->GetBlockSize(p), 12u) << n;
    sys->Free(p);
  }
}

TEST_F(RegionHeapTest, FreshHeap) {
  EXPECT_EQ(heap_.NextBlock(nullptr), nullptr);  // the sentinel is never reported
  EXPECT_TRUE(heap_.IsEmpty());
  EXPECT_EQ(heap_.GetKind(), vrk::Allocator::kKindHeap);
  EXPECT_STREQ(heap_.GetName(), "Heap");
  EXPECT_EQ(heap_.GetCapacity(), kSize);
  EXPECT_EQ(heap_.GetBytesObtained(), 4096u);
  EXPECT_EQ(heap_.GetFootprint(), 4096u);
  EXPECT_EQ(heap_.GetLargestFree(), kSize - 4096);
  EXPECT_EQ(heap_.GetEndAddress(), 4096u + heap_.GetBlockHeap()->GetSentinel());
  uint32_t o[4];
  EXPECT_EQ(heap_.GetOverhead(o[0], o[1], o[2], o[3]), 4u);
  EXPECT_EQ(o[0], 4u);
  EXPECT_EQ(o[1] + o[2] + o[3], 0u);
  EXPECT_TRUE(heap_.ValidateBlocks());
  EXPECT_TRUE(heap_.ReportLeaks());
  EXPECT_TRUE(CheckHeap(heap_));
}

TEST_F(RegionHeapTest, WalkFindsLiveBlocksOnly) {
  void* a = heap_.Alloc(40, kCat);
  void* b = heap_.Alloc(40, kCat);
  void* c = heap_.Alloc(300, kCat);
  heap_.Free(b);
  std::vector<void*> seen;
  for (void* it = heap_.NextBlock(nullptr); it; it = heap_.NextBlock(it)) seen.push_back(heap_.GetBlockData(it));
  EXPECT_EQ(seen, (std::vector<void*>{a, c}));
  EXPECT_EQ(heap_.GetBlockData(nullptr), nullptr);

  struct Case { const void* p; bool block, contains; };
  const Case cases[] = {
      {a, true, true},
      {c, true, true},
      {b, false, true},                                            // freed
      {static_cast<uint8_t*>(c) + 16, false, true},                // inside a block
      {static_cast<uint8_t*>(a) + 4, false, true},                 // misaligned
      {reinterpret_cast<void*>(uintptr_t(heap_.GetBlockHeap()->GetSentinel())), false, true},
      {static_cast<uint8_t*>(range_.data) + kSize - 16, false, false},  // beyond the top chunk
  };
  for (const Case& k : cases) {
    EXPECT_EQ(heap_.IsBlock(k.p), k.block) << k.p;
    EXPECT_EQ(heap_.Contains(k.p), k.contains) << k.p;
  }
  EXPECT_FALSE(heap_.ReportLeaks());  // every live heap block counts
  heap_.Free(a);
  heap_.Free(c);
  EXPECT_TRUE(heap_.ReportLeaks());
  EXPECT_TRUE(heap_.IsEmpty());
  EXPECT_TRUE(CheckHeap(heap_));
}

TEST_F(RegionHeapTest, NeighboursCoalesceInAnyOrder) {
  // 112-byte chunks (and the red zone in the sanitizer builds).
  const uint32_t redZone = heap_.GetBlockHeap()->GetRedZone();
  const uint32_t chunk = 112 + redZone;
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& order : orders) {
    void* blocks[3];
    for (void*& p : blocks) p = heap_.Alloc(100, kCat);
    void* guard = heap_.Alloc(100, kCat);
    for (int i : order) heap_.Free(blocks[i]);
    Walk w;
    ASSERT_TRUE(CheckHeap(heap_, &w));
    EXPECT_EQ(w.freeChunks, 1u);
    EXPECT_EQ(w.freeBytes, 3 * chunk);
    // The merged chunk serves a request of exactly its size.
    void* merged = heap_.Alloc(3 * chunk - 4 - redZone, kCat);
    EXPECT_EQ(merged, blocks[0]);
    heap_.Free(merged);
    heap_.Free(guard);
    ASSERT_TRUE(CheckHeap(heap_, &w));
    EXPECT_EQ(w.freeChunks, 0u);  // everything went back into the top chunk
  }
  EXPECT_TRUE(heap_.IsEmpty());
}

TEST_F(RegionHeapTest, SplitsTheLastRemainderAndFitsBest) {
  void* big = heap_.Alloc(1000, kCat);
  void* guard = heap_.Alloc(16, kCat);
  heap_.Free(big);
  void* a = heap_.Alloc(100, kCat);
  void* b = heap_.Alloc(100, kCat);
  EXPECT_EQ(a, big);
  // From the remainder, right after a's 112-byte chunk (and red zone).
  EXPECT_EQ(static_cast<uint8_t*>(b), static_cast<uint8_t*>(a) + 112 + heap_.GetBlockHeap()->GetRedZone());
  ASSERT_TRUE(CheckHeap(heap_));
  heap_.Free(a);
  heap_.Free(b);
  // a, b and the remainder merged back into the last remainder, which a
  // request of its exact size takes whole.
  void* whole = heap_.Alloc(1000, kCat);
  EXPECT_EQ(whole, big);

  // Free chunks of 3008, 1008 and 2000 bytes: 900 bytes come from the 1008.
  void* c3000 = heap_.Alloc(3000, kCat);
  void* g1 = heap_.Alloc(16, kCat);
  void* c1000 = heap_.Alloc(1000, kCat);
  void* g2 = heap_.Alloc(16, kCat);
  void* c2000 = heap_.Alloc(2000, kCat);
  void* g3 = heap_.Alloc(16, kCat);
  heap_.Free(c3000);
  heap_.Free(c1000);
  heap_.Free(c2000);
  void* p = heap_.Alloc(900, kCat);
  EXPECT_EQ(p, c1000);
  ASSERT_TRUE(CheckHeap(heap_));
  for (void* q : {p, g1, g2, g3, guard, whole}) heap_.Free(q);
  Walk w;
  ASSERT_TRUE(CheckHeap(heap_, &w));
  EXPECT_EQ(w.freeChunks, 0u);
}

TEST_F(RegionHeapTest, AlignedBlocks) {
  const uint32_t alignments[] = {8, 16, 32, 64, 128, 4096};
  const uint32_t sizes[] = {1, 100, 5000};
  std::vector<void*> live;
  for (uint32_t alignment : alignments) {
    for (uint32_t size : sizes) {
      live.push_back(heap_.Alloc(size / 2 + 1, kCat));  // something to be misaligned against
      void* p = heap_.AllocAligned(alignment, size);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Addr(p) % alignment, 0u) << alignment << " " << size;
      EXPECT_GE(heap_.GetBlockSize(p), size);
      EXPECT_TRUE(heap_.IsBlock(p));
      // Every usable byte is the block's own (unchecked: the sanitizer
      // builds poison what lies past the request).
      vrk::FillUnchecked(p, 0x5A, heap_.GetBlockSize(p));
      live.push_back(p);
      ASSERT_TRUE(CheckHeap(heap_)) << alignment << " " << size;
    }
  }
  for (void* p : live) heap_.Free(p);
  Walk w;
  ASSERT_TRUE(CheckHeap(heap_, &w));
  EXPECT_EQ(w.freeChunks, 0u);
  EXPECT_TRUE(heap_.IsEmpty());
  EXPECT_EQ(heap_.GetBytesInUse(), 0u);
}

void Fill(void* p, uint32_t n, uint8_t seed) {
  for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(seed + i);
}

bool Holds(const void* p, uint32_t n, uint8_t seed) {
  for (uint32_t i = 0; i < n; ++i) {
    if (static_cast<const uint8_t*>(p)[i] != static_cast<uint8_t>(seed + i)) return false;
  }
  return true;
}

TEST_F(RegionHeapTest, ReallocGrowsShrinksAndMoves) {
  // Null allocates, and the block counts like any other.
  void* p = heap_.Realloc(nullptr, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(heap_.GetBlockCount(), 1u);
  EXPECT_EQ(heap_.GetBytesInUse(), heap_.GetBlockSize(p) + 4);

  // The last block grows in place into the top chunk.
  Fill(p, 40, 1);
  void* q = heap_.Realloc(p, 1000);
  EXPECT_EQ(q, p);
  EXPECT_TRUE(Holds(q, 40, 1));
  EXPECT_GE(heap_.GetBlockSize(q), 1000u);

  // Shrinking keeps the place and gives the rest back.
  q = heap_.Realloc(q, 100);
  EXPECT_EQ(q, p);
  EXPECT_EQ(heap_.GetBlockSize(q), 108u);
  ASSERT_TRUE(CheckHeap(heap_));

  // Growing into a free neighbour.
  void* next = heap_.Alloc(100, kCat);
  void* guard = heap_.Alloc(16, kCat);
  heap_.Free(next);
  q = heap_.Realloc(p, 150);
  EXPECT_EQ(q, p);
  EXPECT_TRUE(Holds(q, 40, 1));
  ASSERT_TRUE(CheckHeap(heap_));

  // Size 0 shrinks to the smallest block.
  q = heap_.Realloc(q, 0);
  EXPECT_EQ(q, p);
  EXPECT_EQ(heap_.GetBlockSize(q), 12u);

  // Moving: the data follows, the old block is freed.
  q = heap_.Realloc(q, 12);  // the same block, all its bytes asked for
  EXPECT_EQ(q, p);
  Fill(q, 12, 7);
  void* moved = heap_.Realloc(q, 5000);
  EXPECT_NE(moved, q);
  EXPECT_TRUE(Holds(moved, 12, 7));
  EXPECT_FALSE(heap_.IsBlock(q));
  EXPECT_EQ(heap_.GetBlockCount(), 2u);
  ASSERT_TRUE(CheckHeap(heap_));

  // A failure leaves the block and the counts as they were.
  uint32_t inUse = heap_.GetBytesInUse();
  EXPECT_EQ(heap_.Realloc(moved, 2 * kSize), nullptr);
  EXPECT_EQ(heap_.Realloc(moved, 0x80000000u), nullptr);
  EXPECT_TRUE(Holds(moved, 12, 7));
  EXPECT_EQ(heap_.GetBytesInUse(), inUse);
  EXPECT_EQ(heap_.GetBlockCount(), 2u);
  ASSERT_TRUE(CheckHeap(heap_));
  heap_.Free(moved);
  heap_.Free(guard);
  EXPECT_TRUE(heap_.IsEmpty());
}

TEST_F(RegionHeapTest, ReallocShiftsBackOverItsOwnData) {
  void* small = heap_.Alloc(12, kCat);   // 16-byte chunk
  void* p = heap_.Alloc(204, kCat);      // 208-byte chunk right behind it
  void* guard = heap_.Alloc(16, kCat);
  Fill(p, 204, 3);
  heap_.Free(small);
  void* q = heap_.Realloc(p, 210);  // needs 224: only the chunk before helps
  EXPECT_EQ(q, small);
  EXPECT_TRUE(Holds(q, 204, 3));
  ASSERT_TRUE(CheckHeap(heap_));
  heap_.Free(q);
  heap_.Free(guard);
  EXPECT_TRUE(CheckHeap(heap_));
}

TEST_F(RegionHeapTest, NewMemoryIsZeroFilled) {
  // The range was filled with 0xCC before the heap took it.
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) {
    void* p = heap_.Alloc(1000 + 37 * i, kCat);
    ASSERT_NE(p, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(p);
    for (uint32_t k = 0; k < 1000u + 37 * i; ++k) ASSERT_EQ(bytes[k], 0) << i << " " << k;
    blocks.push_back(p);
  }
  for (void* p : blocks) heap_.Free(p);
}

TEST_F(RegionHeapTest, ExhaustionFailsQuietlyAndTrimGivesMemoryBack) {
  CaptureReports capture;
  std::vector<void*> blocks;
  while (void* p = heap_.Alloc(1000, kCat)) blocks.push_back(p);
  EXPECT_GT(blocks.size(), 900u);
  EXPECT_LE(heap_.GetBytesObtained(), kSize);
  EXPECT_EQ(heap_.Alloc(kSize, kCat), nullptr);
  EXPECT_EQ(heap_.AllocAligned(64, kSize), nullptr);
  EXPECT_EQ(g_reported, "");  // only the system heap reports
  ASSERT_TRUE(CheckHeap(heap_));
  uint32_t before = heap_.GetBytesObtained();
  for (void* p : blocks) heap_.Free(p);
  ASSERT_TRUE(CheckHeap(heap_));
  EXPECT_LE(heap_.GetBytesObtained(), 2 * 4096u);
  EXPECT_LT(heap_.GetBytesObtained(), before);
  EXPECT_EQ(heap_.GetBlockHeap()->GetMaxBytesObtained(), before);
  // And it grows again.
  void* p = heap_.Alloc(300000, kCat);
  EXPECT_NE(p, nullptr);
  heap_.Free(p);
}

TEST_F(RegionHeapTest, CallocAndNegativeSizes) {
  vrk::BlockHeap* bh = heap_.GetBlockHeap();
  void* p = bh->Malloc(64);
  std::memset(p, 0xEE, 64);
  bh->Free(p);
  void* z = bh->Calloc(8, 8);
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<uint8_t*>(z)[i], 0);
  bh->Free(z);
  EXPECT_EQ(bh->Calloc(0x10000, 0x10000), nullptr);  // the product overflows
  EXPECT_EQ(bh->Malloc(0x80000000u), nullptr);
  EXPECT_EQ(heap_.Alloc(0xFFFFFFFFu, kCat), nullptr);
  bh->Free(nullptr);
  heap_.Free(nullptr);
  EXPECT_TRUE(CheckHeap(heap_));
}

TEST(SystemHeap, ReportsOutOfMemoryWhileTheSwitchIsOn) {
  vrk::Alloc::EnsureInit();
  vrk::SystemHeap* sys = vrk::Alloc::s_systemHeap;
  EXPECT_EQ(sys->GetCapacity(), console::SystemHeapSize());
  CaptureReports capture;
  const uint32_t tooBig = 0x7000000;  // more than the whole system block
  EXPECT_EQ(sys->Alloc(tooBig, kCat), nullptr);
  EXPECT_EQ(g_reported, "ERROR: Out of memory requesting 117440512 bytes\n");

  g_reported.clear();
  EXPECT_EQ(sys->AllocAligned(256, tooBig), nullptr);
  void* p = sys->Alloc(32, kCat);
  EXPECT_EQ(sys->Realloc(p, tooBig), nullptr);
  EXPECT_EQ(g_reported,
            "ERROR: Out of memory requesting 117440512 bytes\n"
            "ERROR: Out of memory requesting 117440512 bytes\n");

  g_reported.clear();
  vrk::Alloc::s_reportOutOfMemory = false;
  EXPECT_EQ(sys->Alloc(tooBig, kCat), nullptr);
  EXPECT_EQ(g_reported, "");
  sys->Free(p);
  EXPECT_TRUE(CheckHeap(*sys));
}

TEST(SystemHeap, NeverGivesMemoryBack) {
  vrk::Alloc::EnsureInit();
  vrk::SystemHeap* sys = vrk::Alloc::s_systemHeap;
  void* p = sys->Alloc(1u << 20, kCat);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(console::InEeMain(Addr(p)));
  uint32_t obtained = sys->GetBytesObtained();
  sys->Free(p);
  EXPECT_EQ(sys->GetBytesObtained(), obtained);
  EXPECT_EQ(sys->GetBytesObtained() % 4096, 0u);
  EXPECT_TRUE(CheckHeap(*sys));
}

}  // namespace
