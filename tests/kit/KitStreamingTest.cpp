// The voice codec over spandsp, and the voice streaming protocol with a
// codec of fixed bytes per packet: each packet of samples codes to its first
// sample's low bytes, so what plays back shows which packet it came from;
// a voice channel plays a peer's batches through the stream demultiplexer
// only as far as they are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kit/Core/Time.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/LPC10Codec.h"
#include "kit/Extensions/StreamingProtocol.h"
#include "kit/Plugins/Message.h"
#include "kit/VoiceChat/DemuxEventHandler.h"
#include "kit/VoiceChat/VoiceChannel.h"
#include "tools/net/VoicePacketWriter.h"

namespace {

using Kit::StreamingProtocol;

class ManualClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 5000;
};

// 80 samples (10 ms at 8000 Hz) to 3 bytes: the first sample's two bytes and
// a count of encodes; decoding fills every sample with the coded value.
class TestCodec : public Kit::Codec {
 public:
  TestCodec() { m_format.samplesPerPacket = 80; }
  const char* GetName() const override { return "TEST"; }
  uint32_t GetSamplesPerPacket() const override { return 80; }
  uint32_t GetBytesPerPacket() const override { return 3; }
  void InitEncoder(void* state) override { ++*static_cast<uint32_t*>(state); }
  void InitDecoder(void* state) override { ++*static_cast<uint32_t*>(state); }
  void Encode(void* state, const int16_t* samples, uint8_t* out) override {
    std::memcpy(out, samples, 2);
    out[2] = static_cast<uint8_t>(++*static_cast<uint32_t*>(state));
  }
  void Decode(void*, const uint8_t* in, int16_t* samples) override {
    int16_t v;
    std::memcpy(&v, in, 2);
    for (int i = 0; i < 80; ++i) samples[i] = v;
    ++decodes;
  }
  int decodes = 0;

 protected:
  uint32_t GetEncoderStateSize() const override { return 4; }
  uint32_t GetDecoderStateSize() const override { return 4; }
};

Kit::Buffer ToBuffer(const std::vector<uint8_t>& bytes) {
  Kit::Buffer b;
  b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return b;
}

// A packet whose samples decode to value.
Kit::Buffer Voice(uint8_t source, uint8_t sequence, int16_t value) {
  std::vector<uint8_t> bytes(3, 0);
  std::memcpy(bytes.data(), &value, 2);
  return ToBuffer(tools::VoicePacketWriter::Packet(source, sequence, bytes));
}

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override { Kit::InstallClock(&clock); }
  void TearDown() override { Kit::InstallClock(nullptr); }
  // The first sample of the next packet played, or -1 when it is not time.
  int Play() {
    std::vector<int16_t> samples(80, 0x5555);
    if (protocol.GetPacket(samples.data()) != StreamingProtocol::kPacketWritten) return -1;
    return samples[0];
  }
  ManualClock clock;
  TestCodec codec;
  StreamingProtocol protocol{&codec, 200};
};

TEST_F(Streaming, EncodedPacketsCarrySourceAndAWrappingSequence) {
  protocol.Start(9);
  EXPECT_EQ(protocol.GetPacketSize(), 5u);
  Kit::Buffer out;
  std::vector<int16_t> samples(80, 0);
  for (int i = 0; i < 257; ++i) {
    samples[0] = static_cast<int16_t>(i);
    ASSERT_TRUE(protocol.EncodePacket(samples.data(), out));
  }
  ASSERT_EQ(out.GetSize(), 257u * 5u);
  const uint8_t* p = out.GetData();
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[5 * 255 + 1], 255);
  EXPECT_EQ(p[5 * 256 + 1], 0) << "the sequence wraps at 256";
  EXPECT_EQ(p[5 * 256 + 2], 0);  // sample 256's low byte
  EXPECT_EQ(p[5 * 256 + 3], 1);
  EXPECT_EQ(p[4], 2) << "one encode per packet, on a state initialised once";
}

TEST_F(Streaming, PlaybackWaitsForThePrebufferThenKeepsThePace) {
  protocol.Start(1);
  ASSERT_TRUE(protocol.ReceivePacket(Voice(1, 0, 100)));
  ASSERT_TRUE(protocol.ReceivePacket(Voice(1, 1, 101)));
  clock.ms += 199;
  EXPECT_EQ(Play(), -1) << "before the prebuffer time";
  clock.ms += 1;
  EXPECT_EQ(Play(), 100);
  EXPECT_EQ(Play(), -1) << "the next packet is due 10 ms later";
  clock.ms += 10;
  EXPECT_EQ(Play(), 101);
  clock.ms += 10;
  EXPECT_EQ(Play(), 0) << "a missing packet plays as silence";
  EXPECT_EQ(codec.decodes, 2);
  EXPECT_EQ(protocol.GetPlaybackPosition(), 3);
}

TEST_F(Streaming, SequencesExtendToARunningCount) {
  const struct {
    const char* what;
    std::vector<int> sequences;  // received in this order
    std::vector<int64_t> counts;  // below 0: dropped
  } cases[] = {
      {"in order", {0, 1, 2}, {0, 1, 2}},
      {"lost and late", {0, 2, 1}, {0, 2, 1}},
      {"255 then 0 continues the count", {0, 128, 255, 0, 1}, {0, 128, 255, 256, 257}},
      {"a forward step of 128 moves on", {0, 128}, {0, 128}},
      {"a jump of more than 128 is a wrap back", {0, 129}, {0, -127}},
      {"a late packet after the wrap", {0, 100, 200, 255, 2, 253}, {0, 100, 200, 255, 258, 253}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    protocol.Start(4);
    for (size_t i = 0; i < c.sequences.size(); ++i) {
      const uint8_t s = static_cast<uint8_t>(c.sequences[i]);
      EXPECT_EQ(protocol.ExtendSequence(s), c.counts[i]) << "packet " << i;
      EXPECT_EQ(protocol.ReceivePacket(Voice(4, s, 7)), c.counts[i] >= 0) << "packet " << i;
    }
  }
}

TEST_F(Streaming, BadAndStalePacketsAreDropped) {
  protocol.Start(3);
  EXPECT_FALSE(protocol.ReceivePacket(ToBuffer({3, 0, 1, 2}))) << "shorter than 2 + codec bytes";
  EXPECT_FALSE(protocol.ReceivePacket(ToBuffer({})));
  EXPECT_FALSE(protocol.ReceivePacket(Voice(2, 0, 1))) << "another source";
  EXPECT_TRUE(protocol.ReceivePacket(ToBuffer({3, 0, 1, 0, 0, 99}))) << "bytes past the size are ignored";
  clock.ms += 200;
  EXPECT_EQ(Play(), 1);
  EXPECT_FALSE(protocol.ReceivePacket(Voice(3, 0, 5))) << "older than the playback position";
  // A packet a whole table ahead takes the slot of the one being played
  // next: it plays at its own turn, never in place of another count.
  EXPECT_TRUE(protocol.ReceivePacket(Voice(3, 101, 50)));
  clock.ms += 10;
  EXPECT_EQ(Play(), 0);
  protocol.Flush();
  clock.ms += 10;
  EXPECT_EQ(Play(), 0);
}

// An earpiece that keeps the first sample and the length of each write.
class Earpiece : public Kit::SinkDevice {
 public:
  bool Open() override { return (m_open = 1) != 0; }
  bool Close() override { return (m_open = 0) == 0; }
  int Write(const void* data, uint32_t length) override {
    int16_t first;
    std::memcpy(&first, data, 2);
    played.push_back(first);
    lengths.push_back(length);
    return kWritten;
  }
  std::vector<int> played;
  std::vector<uint32_t> lengths;
};

// Stream 0 belongs to a member of station 2 (its packets carry source byte
// 2). A peer's batch plays only when it comes from the owner's station for
// an open stream, and only its whole packets of the right source; what is
// missing plays as silence in its turn.
TEST_F(Streaming, AChannelPlaysOnlyCheckedPacketsOfTheStreamsOwner) {
  constexpr uint8_t kCodecId = 9;
  ASSERT_TRUE(Kit::CodecTable::Register(kCodecId, &codec));
  const Kit::DOHandle owner(0x0B000102), ownerStation(2), otherStation(3);
  {
    Kit::VoiceChannel channel;
    channel.SetDescription("All");
    channel.SetNbStreams(2);
    ASSERT_TRUE(channel.SetCodec(kCodecId));
    channel.SetPrebufferTime(0);
    channel.CreateStreams();
    channel.m_dsChannelMembers.m_dsMemberList = {{ownerStation, owner}};
    Earpiece ears[2];
    Kit::DemuxEventHandler demux;
    demux.SetStreamSink(0, &ears[0]);
    demux.SetStreamSink(1, &ears[1]);
    channel.SetEventHandler(&demux);
    channel.OpenLocalStream(0, owner, ownerStation);

    auto batch = [](std::initializer_list<Kit::Buffer> packets, uint32_t cut) {
      Kit::Buffer all;
      for (const Kit::Buffer& p : packets) all.Write(p.GetData(), p.GetSize());
      Kit::Buffer out;
      out.Write(all.GetData(), all.GetSize() - cut);
      return out;
    };
    channel.HandleVoicePacket(0, batch({Voice(2, 0, 100), Voice(2, 1, 101), Voice(2, 2, 102)}, 2), ownerStation);
    channel.HandleVoicePacket(0, batch({Voice(2, 3, 103)}, 0), otherStation);
    channel.HandleVoicePacket(0, batch({Voice(5, 4, 104)}, 0), ownerStation);
    channel.HandleVoicePacket(1, batch({Voice(2, 5, 105)}, 0), ownerStation);
    channel.HandleVoicePacket(70, batch({Voice(2, 5, 105)}, 0), ownerStation);
    channel.HandleVoicePacket(0, batch({Voice(2, 6, 106)}, 0), ownerStation);
    for (int i = 0; i < 7; ++i, clock.ms += 10) channel.Update();
    EXPECT_EQ(ears[0].played, (std::vector<int>{100, 101, 0, 0, 0, 0, 106}))
        << "cut, another station's, another source's and another stream's packets are silence";
    EXPECT_EQ(ears[0].lengths, std::vector<uint32_t>(7, 160u));
    EXPECT_TRUE(ears[1].played.empty()) << "a stream that is not open plays nothing";
    channel.SetEventHandler(nullptr);
  }
  EXPECT_TRUE(Kit::CodecTable::Unregister(kCodecId));
}

// A "HandleVoicePacket" call off the wire: a batch longer than any send,
// or longer than the call, is refused.
TEST(VoiceChannelCall, BatchesAreBoundedByTheCallAndTheLimit) {
  struct Case {
    const char* what;
    uint32_t length;
    uint32_t carried;
    bool ok;
  } cases[] = {
      {"a batch", 130, 130, true},
      {"an empty batch", 0, 0, true},
      {"the largest batch", Kit::VoiceChannel::kMaxVoiceBatch, Kit::VoiceChannel::kMaxVoiceBatch, true},
      {"past the largest", Kit::VoiceChannel::kMaxVoiceBatch + 1, Kit::VoiceChannel::kMaxVoiceBatch + 1, false},
      {"longer than the call", 130, 129, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(Kit::Message::GetHeaderSize(), 0);
    bytes.push_back(1);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(c.length >> (8 * i)));
    bytes.resize(bytes.size() + c.carried, 7);
    auto* buffer = new Kit::Buffer(64);
    buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    Kit::Message call(buffer);
    uint8_t index = 0;
    Kit::Buffer data(1);
    EXPECT_EQ(Kit::VoiceChannel::ReadVoicePacket(call, index, data), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(index, 1) << c.what;
      EXPECT_EQ(data.GetSize(), c.length) << c.what;
    }
  }
}

TEST(CodecTable, RegistersOnceFindsAndConfiguresInIdOrder) {
  struct Recording : TestCodec {
    void Configure(uint8_t value) override { order->push_back(value + id); }
    std::vector<int>* order = nullptr;
    int id = 0;
  };
  std::vector<int> order;
  Recording a, b;
  a.order = b.order = &order;
  a.id = 20;
  b.id = 10;
  ASSERT_TRUE(Kit::CodecTable::Register(2, &a));
  ASSERT_TRUE(Kit::CodecTable::Register(1, &b));
  EXPECT_FALSE(Kit::CodecTable::Register(1, &a)) << "an id is taken once";
  EXPECT_FALSE(Kit::CodecTable::Register(3, nullptr));
  EXPECT_EQ(Kit::CodecTable::Find(1), &b);
  Kit::CodecTable::Configure(1);
  EXPECT_EQ(order, (std::vector<int>{11, 21}));
  EXPECT_TRUE(Kit::CodecTable::Unregister(1));
  EXPECT_FALSE(Kit::CodecTable::Unregister(1));
  EXPECT_EQ(Kit::CodecTable::Find(1), nullptr);
  EXPECT_TRUE(Kit::CodecTable::Unregister(2));
  EXPECT_FLOAT_EQ(a.GetCompressionRatio(), 160.0f / 3.0f);
}

}  // namespace

// --- the LPC-10 codec over spandsp


namespace {

// A voiced sound: 200 Hz with its first harmonics, the kind of signal the
// vocoder models (a pitch pulse through a filter).
std::vector<int16_t> Voiced(size_t n, double pitchHz) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * pitchHz * h * static_cast<double>(i) / 8000.0) / h;
    s[i] = static_cast<int16_t>(6000 * v);
  }
  return s;
}

double Rms(const int16_t* s, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(n));
}

// The lag of the strongest normalised autocorrelation between 20 and 160
// samples (400 Hz down to 50 Hz).
int PitchLag(const int16_t* s, size_t n) {
  int best = 0;
  double bestScore = -1;
  for (int lag = 20; lag <= 160; ++lag) {
    double c = 0, e = 0;
    for (size_t i = 0; i + lag < n; ++i) {
      c += static_cast<double>(s[i]) * s[i + lag];
      e += static_cast<double>(s[i + lag]) * s[i + lag];
    }
    const double score = e > 0 ? c / e : 0;
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

}  // namespace

TEST(LPC10Codec, FramesPerPacketFollowTheDuration) {
  struct Case {
    uint32_t ms, frames;
  } cases[] = {{0, 1}, {21, 1}, {43, 1}, {44, 2}, {200, 9}};
  for (const Case& c : cases) {
    Kit::LPC10Codec codec(c.ms);
    EXPECT_EQ(codec.GetSamplesPerPacket(), 180 * c.frames) << c.ms;
    EXPECT_EQ(codec.GetBytesPerPacket(), 7 * c.frames) << c.ms;
    EXPECT_EQ(codec.GetFormat().GetRawPacketSize(), 360 * c.frames) << c.ms;
    EXPECT_FLOAT_EQ(codec.GetCompressionRatio(), 360.0f / 7.0f) << c.ms;
  }
  EXPECT_STREQ(Kit::LPC10Codec(200).GetName(), "LPC10");
}

// A 200 ms packet codes to 63 bytes and back; after the coder settles, the
// decoded sound keeps the voice's pitch and loudness, and silence stays
// quiet. Only the bytes of one packet are written.
TEST(LPC10Codec, RoundTripKeepsAVoiceRecognisable) {
  Kit::LPC10Codec codec(200);
  void* enc = codec.CreateEncoder();
  void* dec = codec.CreateDecoder();
  ASSERT_NE(enc, nullptr);
  ASSERT_NE(dec, nullptr);
  const size_t per = codec.GetSamplesPerPacket();
  const std::vector<int16_t> voice = Voiced(per * 4, 200.0);
  std::vector<int16_t> out(per * 4 + 1, 0x5A5A);
  for (size_t p = 0; p < 4; ++p) {
    std::vector<uint8_t> coded(codec.GetBytesPerPacket() + 1, 0xEE);
    codec.Encode(enc, voice.data() + p * per, coded.data());
    EXPECT_EQ(coded.back(), 0xEE);
    codec.Decode(dec, coded.data(), out.data() + p * per);
  }
  EXPECT_EQ(out.back(), 0x5A5A);
  const int16_t* settled = out.data() + per * 2;
  const int lag = PitchLag(settled, per * 2);
  EXPECT_NEAR(lag, 40, 4) << "200 Hz is a lag of 40 samples";
  EXPECT_GT(Rms(settled, per * 2), 300.0);

  const std::vector<int16_t> silence(per, 0);
  std::vector<uint8_t> coded(codec.GetBytesPerPacket());
  std::vector<int16_t> quiet(per);
  for (int p = 0; p < 3; ++p) {
    codec.Encode(enc, silence.data(), coded.data());
    codec.Decode(dec, coded.data(), quiet.data());
  }
  EXPECT_LT(Rms(quiet.data(), per), Rms(settled, per * 2) / 10);
  codec.DestroyEncoder(enc);
  codec.DestroyDecoder(dec);
}

// A voice packet of the LPC-10 stream is [source, sequence, 63 coded
// bytes], byte for byte what the tools' writer makes of the same coded
// bytes, and a receiver of the same codec plays it back after the
// prebuffer delay.
TEST(LPC10Codec, StreamPacketsMatchTheWriter) {
  ManualClock clock;
  Kit::InstallClock(&clock);
  Kit::LPC10Codec codec(200);
  const std::vector<int16_t> voice = Voiced(codec.GetSamplesPerPacket() * 2, 150.0);
  void* enc = codec.CreateEncoder();
  StreamingProtocol sender(&codec, 600);
  sender.Start(0x21);
  for (uint8_t seq = 0; seq < 2; ++seq) {
    Kit::Buffer packet;
    ASSERT_TRUE(sender.EncodePacket(voice.data() + seq * codec.GetSamplesPerPacket(), packet));
    std::vector<uint8_t> coded(codec.GetBytesPerPacket());
    codec.Encode(enc, voice.data() + seq * codec.GetSamplesPerPacket(), coded.data());
    const std::vector<uint8_t> expected = tools::VoicePacketWriter::Packet(0x21, seq, coded);
    ASSERT_EQ(packet.GetSize(), 65u);
    EXPECT_EQ(std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetSize()), expected) << int(seq);
  }
  codec.DestroyEncoder(enc);
  Kit::InstallClock(nullptr);
}
