// Received "HandleVoicePacket" calls on a voice channel with the LPC-10
// codec and two talk streams, stream 0 open for a member of station 2: the
// input is a run of records [u16 length, flags, call arguments] whose
// arguments (u8 stream index, u32 batch length, the batch) are read as the
// channel's dispatcher reads them off the wire and handed to the channel as
// from station 2 (flags bit 0 clear) or station 3; after each record the
// clock moves on by 40 ms and the channel plays what is due through the
// stream demultiplexer into one earpiece per stream. Only the open stream
// plays, always whole packets of its owner.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/Time.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/LPC10Codec.h"
#include "kit/Plugins/Message.h"
#include "kit/VoiceChat/DemuxEventHandler.h"
#include "kit/VoiceChat/VoiceChannel.h"

namespace {

constexpr uint8_t kCodecId = 0;
const Kit::DOHandle kTalkerStation(2), kOtherStation(3), kTalker(0x0B000102);

class FuzzClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 1000;
};

// One earpiece per stream behind the channel's stream demultiplexer, as the
// game has them: only the open stream's owner is heard, whole packets only.
class Earpiece : public Kit::SinkDevice {
 public:
  bool Open() override { return (m_open = 1) != 0; }
  bool Close() override { return (m_open = 0) == 0; }
  int Write(const void*, uint32_t length) override {
    if (stream != 0 || length != packetSize) __builtin_trap();
    return kWritten;
  }
  uint8_t stream = 0;
  uint32_t packetSize = 0;
};

class Demux : public Kit::DemuxEventHandler {
 public:
  void OnVoiceData(uint8_t index, Kit::DOHandle owner, const uint8_t* data, uint32_t length) override {
    if (owner != kTalker) __builtin_trap();
    DemuxEventHandler::OnVoiceData(index, owner, data, length);
  }
};

Kit::Codec* Lpc10() {
  static Kit::LPC10Codec* codec = [] {
    auto* c = new Kit::LPC10Codec(200);
    Kit::CodecTable::Register(kCodecId, c);
    return c;
  }();
  return codec;
}

}  // namespace

VX_FUZZ_TARGET(voice_packet) {
  Lpc10();
  FuzzClock clock;
  Kit::InstallClock(&clock);
  {
    Kit::VoiceChannel channel;
    channel.SetDescription("All");
    channel.SetNbStreams(2);
    channel.SetCodec(kCodecId);
    channel.SetPrebufferTime(0);
    channel.CreateStreams();
    channel.m_dsChannelMembers.m_dsMemberList = {{kTalkerStation, kTalker}};
    Earpiece ears[2];
    Demux demux;
    for (uint8_t i = 0; i < 2; ++i) {
      ears[i].stream = i;
      ears[i].packetSize = channel.GetPacketSize();
      demux.SetStreamSink(i, &ears[i]);
    }
    channel.SetEventHandler(&demux);
    channel.OpenLocalStream(0, kTalker, kTalkerStation);
    size_t at = 0;
    while (at + 3 <= size) {
      const size_t length = data[at] | data[at + 1] << 8;
      const uint8_t flags = data[at + 2];
      at += 3;
      const size_t n = length < size - at ? length : size - at;
      auto* bytes = new Kit::Buffer(64);
      const std::vector<uint8_t> header(Kit::Message::GetHeaderSize(), 0);
      bytes->Write(header.data(), static_cast<uint32_t>(header.size()), 0);
      if (n != 0) bytes->Write(data + at, static_cast<uint32_t>(n));
      at += n;
      Kit::Message call(bytes);
      uint8_t index = 0;
      Kit::Buffer batch(1);
      if (Kit::VoiceChannel::ReadVoicePacket(call, index, batch)) {
        if (batch.GetSize() > Kit::VoiceChannel::kMaxVoiceBatch) __builtin_trap();
        channel.HandleVoicePacket(index, batch, (flags & 1) == 0 ? kTalkerStation : kOtherStation);
      }
      clock.ms += 40;
      channel.Update();
    }
    channel.SetEventHandler(nullptr);
  }
  Kit::InstallClock(nullptr);
}
