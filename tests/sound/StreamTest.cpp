// Stream data on its way to the SPU2: from an IOP buffer into the stream
// rings, and blocks from a ring into a stream buffer in sound memory, with
// silence for missing data and the loop flags of the stream buffer.
#include <gtest/gtest.h>

#include "SoundLink.h"

namespace sound_test {
namespace {

using console::test::RunOnEe;

constexpr uint32_t kRing = 0x4000;
constexpr uint32_t kBuffer = 0x100000;  // a stream buffer in sound memory


Bytes Upload(const std::vector<StreamUploadRecord>& records, uint32_t tag = 1) {
  StreamUploadList l;
  l.count = static_cast<int32_t>(records.size());
  l.tag = tag;
  for (size_t i = 0; i < records.size(); ++i) l.records[i] = records[i];
  return Message(SNDMSG_STREAMUPLOAD, Encoded(l));
}

// Ring frames carry no flags unless the test gives them.
Bytes RingData(uint32_t n, uint8_t seed) {
  Bytes b = Pattern(n, seed);
  for (uint32_t o = 0; o < n; o += 16) b[o + 1] = 0;
  return b;
}

TEST(SoundStreams, ABlockMovesToItsBufferWithSilenceAndLoopFlags) {
  RunOnEe([] {
    SoundLink link;
    IopBlock ring(kRing);
    struct Case {
      const char* name;
      uint32_t bytes;
      int32_t valid;
      uint32_t position;
      uint32_t offset;
    };
    const Case cases[] = {
        {"all valid, in the middle", 4096, 4096, 0x1000, 8192},
        {"more valid than the block", 4096, 9999, 0x1000, 8192},
        {"half valid, at the start", 4096, 2048, 0x0800, 0},
        {"nothing valid", 4096, 0, 0x0800, 4096},
        {"a negative count", 1024, -32, 0x2000, 4096},
        {"the end of the buffer", 8192, 8192, 0x0000, 24576},
        {"silence wraps the ring", 4096, 1024, 0x3800, 4096},
        {"the block wraps the ring", 8192, 8192, 0x3000, 0},
    };
    for (const Case& c : cases) {
      const Bytes data = RingData(kRing, static_cast<uint8_t>(c.position));
      std::memcpy(ring.data(), data.data(), kRing);
      SpuWrite(kBuffer, Bytes(32768, 0xEE));
      link.Send(Upload({{c.bytes, c.valid, ring.address(), c.position, kBuffer, c.offset, kRing}}, 0x77));
      const std::vector<Reply> replies = link.TakeReplies();
      ASSERT_EQ(IdsOf(replies), std::vector<uint32_t>{SNDREPLY_STREAMUPLOAD}) << c.name;
      EXPECT_EQ(replies[0].payload, Word(0x77));

      // What the block should be: the ring's data, silent past the valid
      // bytes, with the loop flags.
      const uint32_t valid = c.valid <= 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(c.valid), c.bytes);
      Bytes want(c.bytes);
      for (uint32_t i = 0; i < c.bytes; ++i) want[i] = i < valid ? data[(c.position + i) % kRing] : 0;
      for (uint32_t o = valid; o + 16 <= c.bytes; o += 16) want[o + 1] = 2;
      if (c.offset == 0) want[1] |= 4;
      if (c.offset + c.bytes > 32767) want[32752 - c.offset + 1] |= 1;  // the buffer's last frame
      EXPECT_EQ(SpuRead(kBuffer + c.offset, c.bytes), want) << c.name;
      if (c.offset + c.bytes < 32768) {
        EXPECT_EQ(SpuRead(kBuffer + c.offset + c.bytes, 16), Bytes(16, 0xEE)) << c.name << ": nothing after the block";
      }
      // The ring itself carries the silence and flags; the rest is untouched.
      for (uint32_t i = 0; i < kRing; ++i) {
        const uint32_t inBlock = (i + kRing - c.position) % kRing;
        const uint8_t expect = inBlock < c.bytes ? want[inBlock] : data[i];
        if (ring.data()[i] != expect) {
          ADD_FAILURE() << c.name << ": ring byte " << i;
          break;
        }
      }
    }
  });
}

TEST(SoundStreams, AListMovesBothBlocksAndAnEmptyListOnlyReplies) {
  RunOnEe([] {
    SoundLink link;
    IopBlock left(kRing), right(kRing);
    const Bytes l = RingData(kRing, 1), r = RingData(kRing, 2);
    std::memcpy(left.data(), l.data(), kRing);
    std::memcpy(right.data(), r.data(), kRing);
    SpuWrite(kBuffer, Bytes(0x10000, 0xEE));
    link.Send(Upload({{2048, 2048, left.address(), 0x100, kBuffer, 2048, kRing},
                      {2048, 2048, right.address(), 0x200, kBuffer + 32768, 2048, kRing}}));
    EXPECT_EQ(IdsOf(link.TakeReplies()), std::vector<uint32_t>{SNDREPLY_STREAMUPLOAD});
    EXPECT_EQ(SpuRead(kBuffer + 2048, 2048), Bytes(l.begin() + 0x100, l.begin() + 0x100 + 2048));
    EXPECT_EQ(SpuRead(kBuffer + 32768 + 2048, 2048), Bytes(r.begin() + 0x200, r.begin() + 0x200 + 2048));

    const Bytes before = SpuRead(kBuffer, 0x10000);
    link.Send(Upload({}, 0x99));
    const std::vector<Reply> replies = link.TakeReplies();
    ASSERT_EQ(IdsOf(replies), std::vector<uint32_t>{SNDREPLY_STREAMUPLOAD});
    EXPECT_EQ(replies[0].payload, Word(0x99));
    EXPECT_EQ(SpuRead(kBuffer, 0x10000), before);
  });
}

TEST(SoundStreams, StreamDataFillsTheRingsAndWrapsAtTheirEnd) {
  RunOnEe([] {
    SoundLink link;
    IopBlock source(0x2000), left(kRing), right(kRing);
    const Bytes data = Pattern(0x2000, 9);
    std::memcpy(source.data(), data.data(), data.size());
    std::memset(left.data(), 0xEE, kRing);
    std::memset(right.data(), 0xEE, kRing);

    // Stereo, 5120 bytes: left 1024, right 1024, twice, then 512 and 512;
    // the left side wraps the ring's end.
    const uint32_t pl = kRing - 1024, pr = 0x100;
    link.Send(Message(SNDMSG_STREAMDATA,
                      Encoded(StreamDataRecord{2, source.address(), 16, 5120, left.address(), right.address(), pl, pr, kRing})));
    std::vector<Reply> replies = link.TakeReplies();
    ASSERT_EQ(IdsOf(replies), std::vector<uint32_t>{SNDREPLY_STREAMDATA});
    EXPECT_EQ(replies[0].payload, Word(source.address()));
    const uint8_t* s = data.data() + 16;
    const Bytes leftWant = Concat({Bytes(s, s + 1024), Bytes(s + 2048, s + 3072), Bytes(s + 4096, s + 4608)});
    const Bytes rightWant = Concat({Bytes(s + 1024, s + 2048), Bytes(s + 3072, s + 4096), Bytes(s + 4608, s + 5120)});
    EXPECT_EQ(Bytes(left.data() + pl, left.data() + kRing), Bytes(leftWant.begin(), leftWant.begin() + 1024));
    EXPECT_EQ(Bytes(left.data(), left.data() + 1536), Bytes(leftWant.begin() + 1024, leftWant.end()));
    EXPECT_EQ(left.data()[1536], 0xEE);
    EXPECT_EQ(Bytes(right.data() + pr, right.data() + pr + 2560), rightWant);
    EXPECT_EQ(right.data()[pr - 1], 0xEE);
    EXPECT_EQ(right.data()[pr + 2560], 0xEE);

    // Mono: one ring, to its end and on from its start; the position is
    // taken modulo the ring size.
    std::memset(left.data(), 0xEE, kRing);
    link.Send(Message(SNDMSG_STREAMDATA,
                      Encoded(StreamDataRecord{1, source.address(), 0, 300, left.address(), 0, 5 * kRing - 100, 0, kRing})));
    EXPECT_EQ(IdsOf(link.TakeReplies()), std::vector<uint32_t>{SNDREPLY_STREAMDATA});
    EXPECT_EQ(Bytes(left.data() + kRing - 100, left.data() + kRing), Bytes(data.begin(), data.begin() + 100));
    EXPECT_EQ(Bytes(left.data(), left.data() + 200), Bytes(data.begin() + 100, data.begin() + 300));
    EXPECT_EQ(left.data()[200], 0xEE);
  });
}

}  // namespace
}  // namespace sound_test
