// The sound message protocol end to end: the EE's stream against the real
// audiodrv.IRX, however the stream is cut into calls.
#include <gtest/gtest.h>

#include <random>

#include "SoundLink.h"

namespace sound_test {
namespace {

using console::test::RunOnEe;

TEST(SoundProtocol, RecordsPutTheirFieldsAtTheWireOffsets) {
  StreamUploadList list;
  list.count = 2;
  list.tag = 0x11223344;
  list.records[1] = {0x100, -5, 0x40010000, 7, 0x8000, 0x2000, 0x4000};
  Bytes b = Encoded(list);
  EXPECT_EQ(wire::GetU32(b.data() + 4), 0x11223344u);
  EXPECT_EQ(wire::GetI32(b.data() + 8 + 28 + 4), -5);
  EXPECT_EQ(wire::GetU32(b.data() + 8 + 28 + 24), 0x4000u);
  const StreamUploadList back = StreamUploadList::Decode(b.data());
  EXPECT_EQ(back.records[1].ringAddress, 0x40010000u);
  EXPECT_EQ(back.records[1].spuOffset, 0x2000u);

  StreamDataRecord d{2, 1, 2, 3, 4, 5, 6, 7, 8};
  b = Encoded(d);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(wire::GetU32(b.data() + 4 * i), i == 0 ? 2u : i);

  FrameUpdateHeader f;
  f.reverbMode[1] = 5;
  f.batchCount = 3;
  b = Encoded(f);
  EXPECT_EQ(wire::GetU32(b.data() + 4), 5u);
  EXPECT_EQ(wire::GetU32(b.data() + 8), 3u);
  EXPECT_EQ(PaddingOf(0), 0u);
  EXPECT_EQ(PaddingOf(100), 28u);
  EXPECT_EQ(PaddingOf(0xFFFFFFFFu), 1u);
}

// A stream of every kind of message, with more replies than the output pipe
// holds; fed whole, and in random pieces with small reply capacities that
// split headers on both sides, it gives the same reply stream.
TEST(SoundProtocol, RepliesDoNotDependOnHowTheStreamIsCut) {
  RunOnEe([] {
    IopBlock memory(0x4000);
    for (uint32_t i = 0; i < memory.size(); ++i) memory.data()[i] = static_cast<uint8_t>(i * 3);
    Bytes stream = Concat({Message(SNDMSG_INITSPU, {}), Message(12, Pattern(3000, 1))});
    for (uint32_t i = 0; i < 40; ++i) {
      Bytes upload = Encoded(UploadHeader{0x30000 + 0x100 * i, 1000 + i});
      const Bytes data = Pattern(16 * (i + 1), static_cast<uint8_t>(i));
      upload.insert(upload.end(), data.begin(), data.end());
      FrameUpdateHeader frame;
      frame.reverbMode[1] = static_cast<int32_t>(i % 3);
      stream = Concat({stream, Message(SNDMSG_UPLOAD, upload), Message(SNDMSG_FRAME, Encoded(frame)),
                       Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{i, i * 3, memory.address() + i * 11})),
                       Message(SNDMSG_CLEARSRAM, Encoded(ClearSRamRecord{0x40000, 32})),
                       Message(SNDMSG_STREAMUPLOAD, Encoded(StreamUploadList{0, 77 + i, {}}))});
    }
    SoundLink link;
    link.Send(stream);
    const Bytes whole = link.RawReplies();
    const std::vector<Reply> replies = ParseReplies(whole);
    ASSERT_EQ(replies.size(), 1 + 40 * 5u);
    EXPECT_EQ(replies[0].id, SNDREPLY_INITSPU);
    EXPECT_EQ(replies[1].id, SNDREPLY_UPLOAD);
    EXPECT_EQ(replies[1].payload, Word(1000));
    const std::vector<uint32_t> perMessage = {SNDREPLY_UPLOAD, SNDREPLY_FRAME, SNDREPLY_VOICEADDR, SNDREPLY_IOPMEM,
                                              SNDREPLY_STREAMUPLOAD};
    const Reply& read = replies[1 + 5 * 7 + 3];  // the 8th read: 21 bytes from offset 77
    ASSERT_EQ(read.id, SNDREPLY_IOPMEM);
    EXPECT_EQ(std::memcmp(read.payload.data() + 4, memory.data() + 77, 21), 0);
    for (size_t i = 0; i < 40; ++i)
      for (size_t k = 0; k < 5; ++k) ASSERT_EQ(replies[1 + 5 * i + k].id, perMessage[k]) << i << " " << k;

    std::mt19937 random(1234);
    for (int round = 0; round < 3; ++round) {
      link.ClearReplies();
      for (size_t at = 0; at < stream.size();) {
        const uint32_t n = std::min<uint32_t>(1 + random() % 300, static_cast<uint32_t>(stream.size() - at));
        link.Call(stream.data() + at, n, 1 + random() % 200);
        at += n;
      }
      link.Drain(1 + random() % 200);
      EXPECT_EQ(link.RawReplies(), whole) << "round " << round;
    }
  });
}

// Which replies each message gives, in order, and what they carry.
TEST(SoundProtocol, EachMessageRepliesAsTheTableSays) {
  RunOnEe([] {
    IopBlock memory(0x1000);
    for (uint32_t i = 0; i < 256; ++i) memory.data()[i] = static_cast<uint8_t>(0xFF - i);
    IopBlock ring(0x1000);
    const StreamDataRecord data{1, memory.address(), 0, 64, ring.address(), 0, 0, 0, 0x1000};
    Bytes both = Encoded(StreamUploadList{0, 0xABC, {}});
    const Bytes dataBytes = Encoded(data);
    both.insert(both.end(), dataBytes.begin(), dataBytes.end());
    SoundLink link;
    struct Case {
      const char* name;
      Bytes message;
      std::vector<uint32_t> ids;
    };
    const std::vector<Case> cases = {
        {"init", Message(SNDMSG_INITSPU, {}), {SNDREPLY_INITSPU}},
        {"setup", Message(SNDMSG_SETUPSPU, {}), {SNDREPLY_SETUPSPU}},
        {"clear sound memory", Message(SNDMSG_CLEARSRAM, Encoded(ClearSRamRecord{0x40000, 64})), {}},
        {"clear IOP memory", Message(SNDMSG_CLEARIOPMEM, Encoded(ClearIopMemRecord{ring.address(), 16})), {}},
        {"frame, no batch", Message(SNDMSG_FRAME, Encoded(FrameUpdateHeader{})), {SNDREPLY_FRAME, SNDREPLY_VOICEADDR}},
        {"read 0 bytes", Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{9, 0, memory.address()})), {SNDREPLY_IOPMEM}},
        {"stream data", Message(SNDMSG_STREAMDATA, dataBytes), {SNDREPLY_STREAMDATA}},
        {"stream data and upload", Message(SNDMSG_STREAMDATAUPLOAD, both), {SNDREPLY_STREAMDATA, SNDREPLY_STREAMUPLOAD}},
        {"unknown id", Message(0xFFFFFFF0u, Pattern(100, 3)), {}},
        {"longer payload than read", Message(SNDMSG_READIOPMEM, Concat({Encoded(IopMemRead{1, 4, memory.address()}), Pattern(70, 2)})),
         {SNDREPLY_IOPMEM}},
    };
    for (const Case& c : cases) {
      link.Send(c.message);
      const std::vector<Reply> replies = link.TakeReplies();
      EXPECT_EQ(IdsOf(replies), c.ids) << c.name;
      for (const Reply& r : replies) EXPECT_EQ(r.payload.size(), kReplyPayload[r.id]) << c.name;
    }

    link.Send(Message(SNDMSG_STREAMDATAUPLOAD, both));
    std::vector<Reply> replies = link.TakeReplies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].payload, Word(memory.address()));
    EXPECT_EQ(replies[1].payload, Word(0xABC));

    link.Send(Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{0x5151, 124, memory.address()})));
    replies = link.TakeReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload, Concat({Word(0x5151), Bytes(memory.data(), memory.data() + 124)}));

    std::fill(ring.data(), ring.data() + 64, 0x77);
    link.Send(Message(SNDMSG_CLEARIOPMEM, Encoded(ClearIopMemRecord{ring.address(), 48})));
    EXPECT_EQ(Bytes(ring.data(), ring.data() + 64), Concat({Bytes(48, 0), Bytes(16, 0x77)}));
  });
}

// The call itself: sequence numbers count up by one per answer, a call with
// no stretch only collects, the largest stretch fits, and other procedures
// are answered with nothing.
TEST(SoundProtocol, CallsCountAndCarryAtMostTheirLimits) {
  RunOnEe([] {
    SoundLink link;
    const SoundRpcReply first = link.Call(nullptr, 0);
    const SoundRpcReply second = link.Call(nullptr, 0);
    EXPECT_EQ(second.sequence, first.sequence + 1);
    EXPECT_EQ(second.inputSpace, kMaxMessageStretch);
    EXPECT_EQ(second.replyBytes, 0u);

    // 39924 bytes fill the receive buffer: an unknown message's header and
    // payload; its padding follows in the next call.
    const Bytes big = Message(40, Pattern(kMaxMessageStretch - kHeaderBytes, 9));
    const SoundRpcReply full = link.Call(big.data(), kMaxMessageStretch);
    EXPECT_LE(full.inputSpace, kMaxMessageStretch);
    link.Call(big.data() + kMaxMessageStretch, static_cast<uint32_t>(big.size()) - kMaxMessageStretch);
    link.Drain();
    EXPECT_TRUE(link.RawReplies().empty());
    link.Send(Message(SNDMSG_SETUPSPU, {}));
    EXPECT_EQ(IdsOf(link.TakeReplies()), std::vector<uint32_t>{SNDREPLY_SETUPSPU});

    // Replies wait in the module until a call has capacity for them.
    link.Send(Message(SNDMSG_INITSPU, {}), kMaxMessageStretch, 0);
    EXPECT_TRUE(link.RawReplies().empty());
    const SoundRpcReply some = link.Call(nullptr, 0, 10);
    EXPECT_EQ(some.replyBytes, 10u);
    link.Drain();
    EXPECT_EQ(IdsOf(link.TakeReplies()), std::vector<uint32_t>{SNDREPLY_INITSPU});

    const SoundRpcReply before = link.Call(nullptr, 0);
    const SoundRpcReply other = link.Call(nullptr, 0, kMaxReplyStretch, 1);
    EXPECT_EQ(other.sequence, 0xCDCDCDCDu) << "another procedure writes no answer";
    EXPECT_EQ(link.Call(nullptr, 0).sequence, before.sequence + 1);
  });
}

// A stretch larger than the input space announced (a sender that starts
// again while the module has a backlog) goes in as far as there is room and
// the module keeps the rest, answering an input space of 0 until later calls
// have stored it: the stream loses nothing, and the module's RPC thread never
// waits behind a pump that waits for replies to be collected. A call that
// claims more bytes than it carries is refused with a report.
TEST(SoundProtocol, AStretchBeyondTheInputSpaceIsKeptUntilThePipeHasRoom) {
  RunOnEe([] {
    IopBlock memory(0x1000);
    Bytes stream;
    for (uint32_t i = 0; i < 800; ++i)
      stream = Concat({stream, Message(SNDMSG_READIOPMEM, Encoded(IopMemRead{i, 4, memory.address()}))});
    SoundLink link;
    size_t at = 0;
    SoundRpcReply last = link.Call(nullptr, 0, 0);
    // No reply capacity: the output pipe fills, the pump stops, input piles up.
    while (last.inputSpace >= 4096) {
      last = link.Call(stream.data() + at, 4096, 0);
      at += 4096;
    }
    testing::internal::CaptureStderr();
    const SoundRpcReply beyond = link.Call(stream.data() + at, 8192, 0);
    at += 8192;
    const SoundRpcReply lying = link.Call(stream.data() + at, 64, 0, kProcedure, 5000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("8192"), std::string::npos) << "the stretch beyond the space is not refused: " << err;
    EXPECT_NE(err.find("5000 message bytes claimed, 116 sent"), std::string::npos) << err;
    EXPECT_EQ(beyond.inputSpace, 0u) << "nothing more until the kept bytes are in";
    EXPECT_EQ(lying.inputSpace, 0u);

    // The rest of the stream goes only as the input space allows.
    link.Send(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end()));
    const std::vector<Reply> replies = link.TakeReplies();
    ASSERT_EQ(replies.size(), 800u);
    for (uint32_t i = 0; i < 800; ++i) EXPECT_EQ(wire::GetU32(replies[i].payload.data()), i);
  });
}

}  // namespace
}  // namespace sound_test
