#include <gtest/gtest.h>

#include <cstring>

#include "console/core/Address.h"
#include "console/core/Memory.h"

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
  EXPECT_EQ(CheckedAddr<uint8_t>(kEeBase + kEeSize - 4, 8), nullptr);
  EXPECT_NE(CheckedAddr<uint8_t>(kEeBase + kEeSize - 8, 8), nullptr);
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
