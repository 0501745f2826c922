// What the messages do on the SPU2: set-up, uploads and clears of sound
// memory, the frame's reverb switching, routing and batch, and the refusal
// of every message that does not fit.
#include <gtest/gtest.h>

#include "SoundLink.h"

namespace sound_test {
namespace {

using console::test::RunOnEe;

constexpr uint32_t kArea0 = 0x15020;
constexpr uint32_t kArea1 = 0x1F5020;
constexpr uint32_t kAreaBytes = 45024;

bool AllBytes(const Bytes& b, uint8_t v) {
  return std::all_of(b.begin(), b.end(), [v](uint8_t x) { return x == v; });
}

Bytes FrameMessage(int32_t mode0, int32_t mode1, const std::vector<iop::sceSdBatch>& batch = {}) {
  FrameUpdateHeader h;
  h.reverbMode[0] = mode0;
  h.reverbMode[1] = mode1;
  h.batchCount = static_cast<uint32_t>(batch.size());
  Bytes p = Encoded(h);
  for (const iop::sceSdBatch& b : batch) {
    uint8_t r[8];
    wire::PutU16(r, b.func);
    wire::PutU16(r + 2, b.entry);
    wire::PutU32(r + 4, b.value);
    p.insert(p.end(), r, r + 8);
  }
  return Message(SNDMSG_FRAME, p);
}

Bytes UploadMessage(uint32_t address, uint32_t tag, const Bytes& data) {
  return Message(SNDMSG_UPLOAD, Concat({Encoded(UploadHeader{address, tag}), data}));
}

TEST(SoundExecution, SetUpWritesTheSilentBlockAndClearsBothEffectAreas) {
  RunOnEe([] {
    SoundLink link;
    SpuWrite(0x5000, Bytes(64, 0x55));
    SpuWrite(kArea0 - 16, Bytes(kAreaBytes + 32, 0x66));
    SpuWrite(kArea1 - 16, Bytes(kAreaBytes + 16, 0x66));
    link.Send(Message(SNDMSG_INITSPU, {}));
    EXPECT_EQ(IdsOf(link.TakeReplies()), std::vector<uint32_t>{SNDREPLY_INITSPU});
    Bytes silent(32, 0);
    silent[1] = 1;
    silent[17] = 3;
    EXPECT_EQ(SpuRead(0x5000, 32), silent);
    // The first sample's memory starts at 0x5020: a set-up again (after a
    // movie) leaves it alone.
    EXPECT_TRUE(AllBytes(SpuRead(0x5020, 32), 0x55)) << "the sample behind the silent loop was overwritten";
    EXPECT_TRUE(AllBytes(SpuRead(kArea0, kAreaBytes), 0));
    EXPECT_TRUE(AllBytes(SpuRead(kArea1, kAreaBytes), 0));
    EXPECT_TRUE(AllBytes(SpuRead(kArea0 - 16, 16), 0x66)) << "nothing before the area";
    EXPECT_TRUE(AllBytes(SpuRead(kArea0 + kAreaBytes, 16), 0x66)) << "nothing after it";
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdEffectVolL | 1), 0);
  });
}

TEST(SoundExecution, UploadsAndClearsReachExactlyTheirRange) {
  RunOnEe([] {
    SoundLink link;
    const Bytes data = Pattern(32768, 5);
    SpuWrite(0x80000 - 16, Bytes(32768 + 32, 0xEE));
    link.Send(UploadMessage(0x80000, 42, data));
    std::vector<Reply> replies = link.TakeReplies();
    ASSERT_EQ(IdsOf(replies), std::vector<uint32_t>{SNDREPLY_UPLOAD});
    EXPECT_EQ(replies[0].payload, Word(42));
    EXPECT_EQ(SpuRead(0x80000, 32768), data);
    EXPECT_TRUE(AllBytes(SpuRead(0x80000 - 16, 16), 0xEE));
    EXPECT_TRUE(AllBytes(SpuRead(0x80000 + 32768, 16), 0xEE));

    // 45024 bytes: two pieces, the second at +32768.
    SpuWrite(0x90000, Bytes(45056, 0xAB));
    link.Send(Message(SNDMSG_CLEARSRAM, Encoded(ClearSRamRecord{0x90000, 45024})));
    EXPECT_TRUE(link.TakeReplies().empty());
    EXPECT_TRUE(AllBytes(SpuRead(0x90000, 45024), 0));
    EXPECT_TRUE(AllBytes(SpuRead(0x90000 + 45024, 32), 0xAB));
  });
}

TEST(SoundExecution, AFrameSwitchesOnlyChangedCoresAndAlwaysRunsTheBatch) {
  RunOnEe([] {
    SoundLink link;
    link.Send(Message(SNDMSG_INITSPU, {}));
    link.ClearReplies();
    auto fillAreas = [] {
      SpuWrite(kArea0, Bytes(kAreaBytes, 0x5A));
      SpuWrite(kArea1, Bytes(kAreaBytes, 0x5A));
    };
    const uint16_t pitchEntry = iop::kSdVoicePitch | iop::SdVoiceEntry(1, 3);

    // Core 1 to mode 5: only its area is cleared.
    fillAreas();
    link.Send(FrameMessage(0, 5, {{iop::kSdBatchParam, pitchEntry, 0x1234}}));
    EXPECT_EQ(IdsOf(link.TakeReplies()), (std::vector<uint32_t>{SNDREPLY_FRAME, SNDREPLY_VOICEADDR}));
    EXPECT_TRUE(AllBytes(SpuRead(kArea0, kAreaBytes), 0x5A));
    EXPECT_TRUE(AllBytes(SpuRead(kArea1, kAreaBytes), 0));
    EXPECT_EQ(iop::sceSdGetParam(pitchEntry), 0x1234);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdMixRouting | 0), 0xF00);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdMixRouting | 1), 0xF0C);

    // The same modes again: nothing cleared, but routing, batch and replies.
    fillAreas();
    iop::sceSdSetParam(iop::kSdMixRouting | 0, 0);
    link.Send(FrameMessage(0, 5, {{iop::kSdBatchParam, pitchEntry, 0x0777}}));
    const std::vector<Reply> replies = link.TakeReplies();
    ASSERT_EQ(IdsOf(replies), (std::vector<uint32_t>{SNDREPLY_FRAME, SNDREPLY_VOICEADDR}));
    EXPECT_TRUE(AllBytes(SpuRead(kArea1, kAreaBytes), 0x5A));
    EXPECT_EQ(iop::sceSdGetParam(pitchEntry), 0x0777);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdMixRouting | 0), 0xF00);
    for (uint32_t i = 0; i < kVoiceEntries; ++i) {
      const uint16_t nax = iop::kSdVoiceNext | iop::SdVoiceEntry(static_cast<int>(i % 2), static_cast<int>(i / 2));
      EXPECT_EQ(wire::GetU32(replies[1].payload.data() + 4 * i), iop::sceSdGetAddr(nax)) << i;
    }

    // Set-up forgets mode 5, so the next frame with mode 5 switches again.
    link.Send(Message(SNDMSG_SETUPSPU, {}));
    fillAreas();
    link.Send(FrameMessage(0, 5));
    EXPECT_TRUE(AllBytes(SpuRead(kArea1, kAreaBytes), 0));
    EXPECT_TRUE(AllBytes(SpuRead(kArea0, kAreaBytes), 0x5A));

    // A mode the library does not have is reported; that core keeps its effect.
    fillAreas();
    link.ClearReplies();
    testing::internal::CaptureStderr();
    link.Send(FrameMessage(77, 5));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("reverb mode 77 of core 0"), std::string::npos) << err;
    EXPECT_TRUE(AllBytes(SpuRead(kArea0, kAreaBytes), 0x5A));
    EXPECT_EQ(IdsOf(link.TakeReplies()), (std::vector<uint32_t>{SNDREPLY_FRAME, SNDREPLY_VOICEADDR})) << "the frame still runs";
  });
}

// Every message that does not fit is reported, makes no reply and changes
// nothing; the message after it is read correctly.
TEST(SoundExecution, MessagesThatDoNotFitAreRefusedWithAReport) {
  RunOnEe([] {
    SoundLink link;
    IopBlock ring(0x1000);
    IopBlock source(0x1000);
    std::fill(ring.data(), ring.data() + ring.size(), 0x3C);
    const uint32_t kernel = console::kIopBase + 0x100;
    const StreamUploadRecord goodBlock{256, 256, ring.address(), 0, 0x60000, 0, 0x1000};
    auto list = [](StreamUploadRecord r, int32_t count = 1) {
      StreamUploadList l{count, 5, {r, r}};
      return Message(SNDMSG_STREAMUPLOAD, Encoded(l));
    };
    StreamUploadRecord oddRing = goodBlock, pastBuffer = goodBlock, outOfSpu = goodBlock, ringInKernel = goodBlock;
    oddRing.ringSize = 0x0C00;
    pastBuffer.spuOffset = 32768 - 128;
    outOfSpu.spuBuffer = 0x1FFF80;
    ringInKernel.ringAddress = kernel;
    const StreamDataRecord goodData{2, source.address(), 0, 64, ring.address(), ring.address(), 0, 0, 0x1000};
    StreamDataRecord oddStereo = goodData, sourceOutside = goodData, ringTooSmall = goodData;
    oddStereo.bytes = 63;
    sourceOutside.sourceBuffer = 0x1000;
    ringTooSmall.ringSize = 0x3000;
    struct Case {
      const char* name;
      Bytes message;
      const char* report;
    };
    const std::vector<Case> cases = {
        {"upload past sound memory", UploadMessage(0x1FFFF0, 1, Bytes(32, 1)), "upload refused"},
        {"upload too large", UploadMessage(0x1000, 1, Bytes(32768 + 16, 1)), "upload refused: payload"},
        {"upload without header", Message(SNDMSG_UPLOAD, Bytes(8, 1)), "upload refused: payload"},
        {"clear past sound memory", Message(SNDMSG_CLEARSRAM, Encoded(ClearSRamRecord{0x1F0000, 0x20000})), "clear of sound memory refused"},
        {"clear with a short payload", Message(SNDMSG_CLEARSRAM, Bytes(4, 0)), "payload of 4 bytes, 12 expected"},
        {"clear of the kernel's memory", Message(SNDMSG_CLEARIOPMEM, Encoded(ClearIopMemRecord{kernel, 16})), "not in IOP system memory"},
        {"clear past IOP memory", Message(SNDMSG_CLEARIOPMEM, Encoded(ClearIopMemRecord{ring.address(), 0x300000})), "not in IOP system memory"},
        {"read of 125 bytes", Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{1, 125, ring.address()})), "125 bytes, at most 124"},
        {"read outside IOP memory", Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{1, 4, 0x1000})), "not in IOP memory"},
        {"frame larger than its buffer", Message(SNDMSG_FRAME, Bytes(4176, 0)), "frame refused: payload"},
        {"frame with more records than bytes", Message(SNDMSG_FRAME, Concat({Encoded(FrameUpdateHeader{{0, 0}, 3}), Bytes(16, 0)})), "3 batch records"},
        {"three stream blocks", list(goodBlock, 3), "3 blocks, at most 2"},
        {"ring not a power of two", list(oddRing), "ring size 3072"},
        {"block past its stream buffer", list(pastBuffer), "do not fit a ring"},
        {"block past sound memory", list(outOfSpu), "sound memory"},
        {"ring in the kernel's memory", list(ringInKernel), "not in IOP system memory"},
        {"odd stereo data", Message(SNDMSG_STREAMDATA, Encoded(oddStereo)), "63 stereo bytes"},
        {"source outside IOP memory", Message(SNDMSG_STREAMDATA, Encoded(sourceOutside)), "not in IOP memory"},
        {"ring size not a power of two", Message(SNDMSG_STREAMDATA, Encoded(ringTooSmall)), "not a power of two"},
    };
    const Bytes ringBefore(ring.data(), ring.data() + ring.size());
    const Bytes spuBefore = SpuRead(0x1FF000, 0x1000);
    for (const Case& c : cases) {
      testing::internal::CaptureStderr();
      link.Send(Concat({c.message, Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{0xD00D, 4, ring.address()}))}));
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << c.name << ": " << err;
      const std::vector<Reply> replies = link.TakeReplies();
      ASSERT_EQ(IdsOf(replies), std::vector<uint32_t>{SNDREPLY_IOPMEM}) << c.name;
      EXPECT_EQ(wire::GetU32(replies[0].payload.data()), 0xD00Du) << c.name;
      EXPECT_EQ(Bytes(ring.data(), ring.data() + ring.size()), ringBefore) << c.name;
    }
    EXPECT_EQ(SpuRead(0x1FF000, 0x1000), spuBefore);
  });
}

}  // namespace
}  // namespace sound_test
