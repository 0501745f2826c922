// The scratchpad as a stack of work areas: users nest, give their bytes back,
// and a user that does not fit gets a heap block instead.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/core/Memory.h"
#include "foundation/Scratchpad.h"

namespace {

TEST(Scratchpad, UsersNestRoundToSixteenAndFallBackToTheHeap) {
  vrk::ScratchpadTop = 0;
  {
    vrk::ScratchpadUse a(20);
    EXPECT_TRUE(a.InScratchpad());
    EXPECT_EQ(a.Data(), console::Scratchpad());
    EXPECT_EQ(vrk::ScratchpadTop, 32u);
    {
      vrk::ScratchpadUse b(vrk::kScratchpadSize - 32);
      EXPECT_TRUE(b.InScratchpad());
      EXPECT_EQ(b.Data(), console::Scratchpad() + 32);
      EXPECT_EQ(vrk::ScratchpadTop, vrk::kScratchpadSize);
      vrk::ScratchpadUse c(1);
      EXPECT_FALSE(c.InScratchpad());
      ASSERT_NE(c.Data(), nullptr);
      static_cast<uint8_t*>(c.Data())[0] = 1;
      EXPECT_EQ(vrk::ScratchpadTop, vrk::kScratchpadSize);
    }
    EXPECT_EQ(vrk::ScratchpadTop, 32u);
    vrk::ScratchpadUse tooBig(0xFFFFFFFFu);
    EXPECT_FALSE(tooBig.InScratchpad());
    EXPECT_EQ(tooBig.Data(), nullptr);
  }
  EXPECT_EQ(vrk::ScratchpadTop, 0u);
}

}  // namespace
