#include <gtest/gtest.h>

#include <cstring>

#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "support/EeRunner.h"

namespace {

using namespace console;

TEST(ConsoleMemory, MirrorsAreViewsOfOneMemory) {
  uint8_t* ee = EeMemory();
  ASSERT_EQ(reinterpret_cast<uintptr_t>(ee), kEeBase);
  uint32_t a = ToAddr(ee + 0x123450);
  FromAddr<uint8_t>(a)[0] = 0x5A;
  EXPECT_EQ(FromAddr<uint8_t>(a | kEeUncached)[0], 0x5A);
  FromAddr<uint8_t>(a | kEeUncachedAcc)[0] = 0xA5;
  EXPECT_EQ(ee[0x123450], 0xA5);
}

TEST(ConsoleMemory, AddressChecks) {
  struct Case { uint32_t addr; bool ee; };
  const Case cases[] = {
      {0, false},
      {kEeBase, true},
      {kEeBase + kEeSize - 1, true},
      {kEeBase + kEeSize, false},
      {kEeBase | kEeUncached, true},
      {kEeBase | kEeUncachedAcc, true},
      {kEeBase | 0x10000000u, false},  // not a mirror
      {kScratchpad, true},
      {kScratchpad + kScratchpadSize, false},
      {kIopBase, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEeAddress(c.addr), c.ee) << std::hex << c.addr;
}

// A range is EE memory only when it lies inside one view: main memory, one of
// its mirrors or the scratchpad, never across the holes between them.
TEST(ConsoleMemory, RangeChecks) {
  constexpr uint32_t kMainEnd = kEeBase + kEeSize;
  constexpr uint32_t kUncachedEnd = (kEeBase | kEeUncached) + kEeSize;
  constexpr uint32_t kScratchEnd = kScratchpad + kScratchpadSize;
  struct Case {
    const char* what;
    uint64_t addr;
    uint64_t size;
    bool ee;    // InEeRange, and CheckedAddr not null
    bool main;  // InEeMainRange
  };
  const Case cases[] = {
      {"inside main memory", kEeBase + 0x100, 0x1000, true, true},
      {"the whole of main memory", kEeBase, kEeSize, true, true},
      {"ends exactly at the end", kMainEnd - 8, 8, true, true},
      {"one byte past the end", kMainEnd - 8, 9, false, false},
      {"starts at the end", kMainEnd, 1, false, false},
      {"inside the uncached mirror", kEeBase | kEeUncached, 64, true, true},
      {"inside the accelerated mirror", (kEeBase | kEeUncachedAcc) + 64, 64, true, true},
      {"cached end across the hole to the uncached mirror", kMainEnd - 16, (kEeBase | kEeUncached) - kMainEnd + 32,
       false, false},
      {"uncached end into the accelerated mirror", kUncachedEnd - 4, (kEeBase | kEeUncachedAcc) - kUncachedEnd + 8,
       false, false},
      {"inside the scratchpad", kScratchpad + 16, 256, true, false},
      {"the whole scratchpad", kScratchpad, kScratchpadSize, true, false},
      {"past the scratchpad", kScratchEnd - 4, 8, false, false},
      {"main memory into the scratchpad", kEeBase + 0x100, kScratchpad + 0x10 - (kEeBase + 0x100), false, false},
      {"wraps at 2^32 back into main memory", kScratchpad + 0x100, 0x100000000ull - (kScratchpad + 0x100) + kEeBase + 4,
       false, false},
      {"wraps from main memory onto itself", kEeBase + 0x100, 0xFFFFFFF0u, false, false},
      {"size 0 inside", kEeBase + 0x40, 0, true, true},
      {"size 0 at the end", kMainEnd, 0, false, false},
      {"size 0 at address 0", 0, 0, false, false},
      {"above 4 GiB", 0x100000000ull + kEeBase, 16, false, false},
      {"IOP memory", kIopBase, 16, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InEeRange(c.addr, c.size), c.ee);
    EXPECT_EQ(InEeMainRange(c.addr, c.size), c.main);
    if (c.addr <= 0xFFFFFFFFu && c.size <= 0xFFFFFFFFu) {
      const auto a = static_cast<uint32_t>(c.addr);
      const auto size = static_cast<uint32_t>(c.size);
      // A range over an EE thread's stack guard page is refused as well.
      EXPECT_EQ(CheckedAddr<uint8_t>(a, size) != nullptr, c.ee && !TouchesStackGuard(a, size));
    }
  }
}

// The page below an EE thread's stack traps on touch: an address from outside
// that reaches it is refused, the stack's own pages are not.
TEST(ConsoleMemory, CheckedAddrRefusesAnEeStackGuardPage) {
  console::test::RunOnEe([] {
    int local = 0;
    uint32_t page = ToAddr(&local) & ~0xFFFu;
    while (InEeMain(page) && !TouchesStackGuard(page, 1)) page -= 0x1000;
    ASSERT_TRUE(InEeMain(page));
    EXPECT_EQ(CheckedAddr(page, 16), nullptr);
    EXPECT_EQ(CheckedAddr(page - 8, 16), nullptr);
    EXPECT_EQ(CheckedAddr(page | kEeUncached, 16), nullptr);
    EXPECT_NE(CheckedAddr(page + 0x1000, 16), nullptr);
  });
}

TEST(ConsoleMemory, Ptr32HoldsTheRealAddress) {
  int* p = static_cast<int*>(EeArenaAlloc(sizeof(int)));
  ASSERT_NE(p, nullptr);
  Ptr32<int> slot = p;
  *slot = 42;
  uint32_t raw;
  std::memcpy(&raw, &slot, 4);
  EXPECT_EQ(raw, reinterpret_cast<uintptr_t>(p));
  EXPECT_EQ(*p, 42);
  EeArenaFree(p);
}

TEST(ConsoleMemory, ArenaReusesFreedSpaceAndRespectsAlignment) {
  void* a = EeArenaAlloc(1000, 4096);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4096, 0u);
  EXPECT_TRUE(InEeMain(ToAddr(a)));
  EeArenaFree(a);
  void* b = EeArenaAlloc(1000, 4096);
  EXPECT_EQ(a, b);
  EeArenaFree(b);
  EXPECT_EQ(EeArenaAlloc(kEeSize, 16), nullptr);
}

TEST(ConsoleMemory, SystemHeapBlockLiesInEeMemory) {
  uint32_t a = ToAddr(SystemHeapBlock());
  EXPECT_TRUE(InEeMain(a));
  EXPECT_TRUE(InEeMain(a + SystemHeapSize() - 1));
  EXPECT_LE(a + SystemHeapSize(), kEeArenaBase);
}

}  // namespace
