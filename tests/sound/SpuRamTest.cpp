// The SPU RAM block list: the start-up layout, first-fit allocation with
// splitting, freeing with merging, stream buffers and block kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vrkSound/ps2/SpuRam.h"

namespace sound_test {
namespace {

using namespace vrk;

struct Block {
  uint32_t start;
  int32_t size;
  int32_t kind;
  int32_t used;
  bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Block& b) {
  return os << std::hex << "{0x" << b.start << ", 0x" << b.size << std::dec << ", kind " << b.kind << ", used "
            << b.used << "}";
}

// The list from the head, checking that it covers sound memory without gaps
// and that its back links agree.
std::vector<Block> Blocks() {
  std::vector<Block> out;
  uint32_t expected = 0;
  const SramChunk* previous = nullptr;
  for (const SramChunk* c = SND_SramHead(); c != nullptr; c = c->next) {
    EXPECT_EQ(c->start, expected) << "a gap or an overlap";
    EXPECT_EQ(c->prev, previous);
    out.push_back({c->start, c->size, c->kind, c->used});
    expected = c->start + static_cast<uint32_t>(c->size);
    previous = c;
  }
  EXPECT_EQ(expected, kSndSramBytes);
  return out;
}

class SpuRamTest : public testing::Test {
 protected:
  void SetUp() override { SND_InitSRAM(); }
};

TEST_F(SpuRamTest, AFreshLayoutIsTheNineFixedBlocks) {
  const std::vector<Block> expected = {
      {0x0, 0x5020, kSramReserved, 1},       {0x5020, 0x10000, kSramOrdinary, 0},
      {0x15020, 0xAFE0, kSramEffectArea, 1}, {0x20000, 0x8000, kSramStream, 0},
      {0x28000, 0x8000, kSramStream, 0},     {0x30000, 0x8000, kSramStream, 0},
      {0x38000, 0x8000, kSramStream, 0},     {0x40000, 0x1B5020, kSramOrdinary, 0},
      {0x1F5020, 0xAFE0, kSramEffectArea, 1},
  };
  EXPECT_EQ(Blocks(), expected);
  EXPECT_FALSE(SND_OutOfSRAM());
}

TEST_F(SpuRamTest, AllocationsGoFirstFitInWholeSixtyFourByteBlocks) {
  EXPECT_EQ(SND_AllocSRAM(1), 0x5020u);
  EXPECT_EQ(SND_AllocSRAM(1), 0x5060u);
  EXPECT_EQ(SND_AllocSRAM(65537), 0x40000u) << "too large for what is left of the first free block";
  EXPECT_EQ(SND_AllocSRAM(64), 0x50A0u);
  EXPECT_EQ(SND_AllocSRAM(0), 0u) << "nothing to hold";
  EXPECT_FALSE(SND_OutOfSRAM());

  SND_InitSRAM();
  EXPECT_EQ(SND_AllocSRAM(65536), 0x5020u);
  EXPECT_EQ(Blocks()[1], (Block{0x5020, 0x10000, kSramOrdinary, 1})) << "an exact fit is not split";
  EXPECT_EQ(Blocks().size(), 9u);

  // Nothing fits: 0 and the flag; a free clears it.
  EXPECT_EQ(SND_AllocSRAM(0x1B5020 + 64), 0u);
  EXPECT_TRUE(SND_OutOfSRAM());
  SND_FreeSRAM(0x5020);
  EXPECT_FALSE(SND_OutOfSRAM());
  EXPECT_EQ(SND_AllocSRAM(0x7FFFFFFF), 0u) << "no overflow in the rounding";
}

TEST_F(SpuRamTest, FreedNeighboursMergeBackIntoOneBlock) {
  const std::vector<Block> fresh = Blocks();
  const uint32_t a = SND_AllocSRAM(100), b = SND_AllocSRAM(200), c = SND_AllocSRAM(300);
  SND_FreeSRAM(b);
  SND_FreeSRAM(a);
  std::vector<Block> now = Blocks();
  EXPECT_EQ(now[1], (Block{a, static_cast<int32_t>(c - a), kSramOrdinary, 0}));
  EXPECT_EQ(now[2].start, c);
  SND_FreeSRAM(c);
  EXPECT_EQ(Blocks(), fresh);

  // In the other order the backward merge does it.
  const uint32_t x = SND_AllocSRAM(64), y = SND_AllocSRAM(64);
  SND_FreeSRAM(x);
  SND_FreeSRAM(y);
  EXPECT_EQ(Blocks(), fresh);
}

TEST_F(SpuRamTest, StreamBuffersAreHandedOutWholeAndNeverMerged) {
  EXPECT_EQ(SND_AllocStreamSRAM(), 0x20000u);
  EXPECT_EQ(SND_AllocStreamSRAM(), 0x28000u);
  EXPECT_EQ(SND_AllocStreamSRAM(), 0x30000u);
  EXPECT_EQ(SND_AllocStreamSRAM(), 0x38000u);
  EXPECT_EQ(SND_AllocStreamSRAM(), 0u);

  // Make the flag set, then free a stream buffer: neither merged nor clearing.
  EXPECT_EQ(SND_AllocSRAM(0x200000), 0u);
  SND_FreeSRAM(0x28000);
  EXPECT_TRUE(SND_OutOfSRAM());
  const std::vector<Block> now = Blocks();
  EXPECT_EQ(now.size(), 9u);
  EXPECT_EQ(now[4], (Block{0x28000, 0x8000, kSramStream, 0}));
  EXPECT_EQ(SND_AllocStreamSRAM(), 0x28000u);
  // The general allocator never hands a stream buffer out.
  SND_FreeSRAM(0x20000);
  EXPECT_NE(SND_AllocSRAM(0x8000), 0x20000u);
}

TEST_F(SpuRamTest, BlockKindsSurviveTheirOwnFreeAndReuse) {
  const uint32_t font = SND_AllocSRAM(128);
  SND_SetSramKind(font, kSramSoundFont);
  SND_FreeSRAM(font);
  EXPECT_EQ(Blocks()[1], (Block{font, 0x10000, kSramSoundFont, 0})) << "no free block before it: it keeps its kind";
  EXPECT_EQ(SND_AllocSRAM(64), font);
  const std::vector<Block> now = Blocks();
  EXPECT_EQ(now[1].kind, kSramSoundFont);
  EXPECT_EQ(now[2], (Block{font + 64, 0x10000 - 64, kSramOrdinary, 0})) << "only the split-off rest is ordinary";
  SND_SetSramKind(0x5021, kSramSoundFont);  // starts no block: nothing changes
  EXPECT_EQ(Blocks(), now);
}

TEST_F(SpuRamTest, FreeingAnAddressThatStartsNoBlockIsReportedAndChangesNothing) {
  const uint32_t a = SND_AllocSRAM(64);
  const std::vector<Block> before = Blocks();
  testing::internal::CaptureStderr();
  SND_FreeSRAM(a + 16);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Couldn't find SRAM block to free!"), std::string::npos) << err;
  EXPECT_EQ(Blocks(), before);
  SND_FreeSRAM(0);  // nothing, not even a report
}

TEST_F(SpuRamTest, RunningOutOfBlockRecordsKeepsTheListWhole) {
  // Each allocation of 64 bytes splits off a record. Once the pool is empty
  // a free block goes whole; after that nothing is left.
  testing::internal::CaptureStderr();
  int taken = 0;
  uint32_t last = 0;
  for (uint32_t at; taken < 5000 && (at = SND_AllocSRAM(64)) != 0; ++taken) {
    ASSERT_GT(at, last);
    last = at;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SRAM struct mem error."), std::string::npos);
  // 9 layout records, then 1023 splits in the first free block (the 1024th
  // fits exactly), the rest of the pool in the second, which then goes whole.
  EXPECT_EQ(taken, 1024 + (2048 - 9 - 1023) + 1);
  EXPECT_TRUE(SND_OutOfSRAM());
  EXPECT_EQ(Blocks().size(), kSndSramRecords);  // and it still covers sound memory
}

}  // namespace
}  // namespace sound_test
