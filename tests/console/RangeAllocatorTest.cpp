#include <gtest/gtest.h>

#include "console/core/internal/RangeAllocator.h"

namespace {

using console::RangeAllocator;

TEST(RangeAllocator, FirstLastAndFixedPlacement) {
  RangeAllocator r(0x1000, 0x1000);
  EXPECT_EQ(r.AllocFirst(0x100, 0x100), 0x1000u);
  EXPECT_EQ(r.AllocLast(0x100, 0x100), 0x1F00u);
  EXPECT_EQ(r.AllocAt(0x1800, 0x80), 0x1800u);
  EXPECT_EQ(r.AllocAt(0x1840, 0x80), 0u);   // overlaps a taken range
  EXPECT_EQ(r.AllocAt(0x1FC0, 0x80), 0u);   // runs past the window
  EXPECT_EQ(r.AllocFirst(0x10, 0x400), 0x1400u);
  EXPECT_EQ(r.AllocFirst(0x2000), 0u);
  EXPECT_EQ(r.AllocFirst(0), 0u);
}

TEST(RangeAllocator, FreeCoalescesBothNeighbours) {
  RangeAllocator r(0x1000, 0x300);
  uint32_t a = r.AllocFirst(0x100), b = r.AllocFirst(0x100), c = r.AllocFirst(0x100);
  EXPECT_EQ(r.MaxFree(), 0u);
  EXPECT_TRUE(r.Free(a));
  EXPECT_TRUE(r.Free(c));
  EXPECT_EQ(r.MaxFree(), 0x100u);
  EXPECT_TRUE(r.Free(b));
  EXPECT_EQ(r.MaxFree(), 0x300u);
  EXPECT_FALSE(r.Free(b));       // already returned
  EXPECT_FALSE(r.Free(0x1010));  // not the start of a range
}

}  // namespace
