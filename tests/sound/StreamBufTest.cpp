// The streams' ring blocks: one region of IOP heap lent out in 128 KB blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/iop/Kernel.h"
#include "support/EeRunner.h"
#include "vrkSound/ps2/StreamBufAllocator.h"

namespace sound_test {
namespace {

using console::test::RunOnEe;
using vrk::StreamBufAllocator;

constexpr uint32_t kBlock = StreamBufAllocator::kBlockBytes;

// Every block Init(n) makes available, taken in order.
std::vector<uint32_t> TakeAll() {
  std::vector<uint32_t> taken;
  for (uint32_t a; (a = StreamBufAllocator::Malloc(kBlock)) != 0;) taken.push_back(a);
  return taken;
}

TEST(StreamBuffers, TheCountIsClampedAndEachBlockIsLentOnce) {
  RunOnEe([] {
    struct Case {
      int32_t n;
      size_t blocks;
    };
    for (const Case c : {Case{2, 2}, Case{7, 4}, Case{-1, 4}, Case{0, 0}, Case{4, 4}}) {
      const int before = iop::QueryMaxFreeMemSize();
      StreamBufAllocator::Init(c.n);
      const std::vector<uint32_t> taken = TakeAll();
      ASSERT_EQ(taken.size(), c.blocks) << "Init(" << c.n << ")";
      for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], StreamBufAllocator::GetBase() + i * kBlock);
      if (c.blocks != 0) {
        EXPECT_LE(iop::QueryMaxFreeMemSize(), before - static_cast<int>(c.blocks * kBlock)) << "Init(" << c.n << ")";
      }
      StreamBufAllocator::CleanUp();
      EXPECT_EQ(iop::QueryMaxFreeMemSize(), before) << "Init(" << c.n << "): the region is given back";
    }
  });
}

TEST(StreamBuffers, FreedBlocksComeBackLowestFirstAndNothingAfterCleanUp) {
  RunOnEe([] {
    StreamBufAllocator::Init(3);
    const std::vector<uint32_t> taken = TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(StreamBufAllocator::Malloc(0x8000), 0u) << "all lent";
    StreamBufAllocator::Free(taken[2]);
    StreamBufAllocator::Free(taken[1]);
    EXPECT_EQ(StreamBufAllocator::Malloc(0x10000), taken[1]);
    EXPECT_EQ(StreamBufAllocator::Malloc(kBlock + 1), 0u) << "a ring larger than a block";
    EXPECT_EQ(StreamBufAllocator::Malloc(kBlock), taken[2]);
    StreamBufAllocator::CleanUp();
    EXPECT_EQ(StreamBufAllocator::Malloc(0x8000), 0u) << "no region";
  });
}

TEST(StreamBuffers, AnAddressThatIsNoLentBlockIsReportedAndChangesNothing) {
  RunOnEe([] {
    StreamBufAllocator::Init(2);
    const uint32_t first = StreamBufAllocator::Malloc(kBlock);
    ASSERT_NE(first, 0u);
    const uint32_t base = StreamBufAllocator::GetBase();
    for (const uint32_t bad : {base - kBlock, base + 0x100, base + kBlock, base + 2 * kBlock, 0u}) {
      testing::internal::CaptureStderr();
      StreamBufAllocator::Free(bad);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("not a lent stream buffer"), std::string::npos) << std::hex << bad;
    }
    // Block 1 was never lent: it is still the only one free; block 0 still lent.
    EXPECT_FALSE(StreamBufAllocator::IsFree(0));
    EXPECT_TRUE(StreamBufAllocator::IsFree(1));
    StreamBufAllocator::Free(first);
    testing::internal::CaptureStderr();
    StreamBufAllocator::Free(first);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a lent"), std::string::npos) << "freed twice";
    EXPECT_EQ(TakeAll().size(), 2u);
    StreamBufAllocator::CleanUp();
  });
}

}  // namespace
}  // namespace sound_test
