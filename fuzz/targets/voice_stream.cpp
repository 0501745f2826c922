// Received voice packets: the input is a run of records [u8 length, bytes]
// handed to a started stream, a length of 0xFF instead advancing the clock
// by the next byte in ms and playing what is due. Packets of any bytes are
// kept or dropped, never read or played past their sizes, and the playback
// position only moves on.
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/Time.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/StreamingProtocol.h"

namespace {

constexpr uint32_t kSamples = 16;

class FixedCodec : public Kit::Codec {
 public:
  FixedCodec() { m_format.samplesPerPacket = kSamples; }
  const char* GetName() const override { return "FIXED"; }
  uint32_t GetSamplesPerPacket() const override { return kSamples; }
  uint32_t GetBytesPerPacket() const override { return 4; }
  void InitEncoder(void*) override {}
  void InitDecoder(void*) override {}
  void Encode(void*, const int16_t* samples, uint8_t* out) override { std::memcpy(out, samples, 4); }
  void Decode(void*, const uint8_t* in, int16_t* samples) override {
    for (uint32_t i = 0; i < kSamples; ++i) samples[i] = static_cast<int16_t>(in[i % 4]);
  }

 protected:
  uint32_t GetEncoderStateSize() const override { return 1; }
  uint32_t GetDecoderStateSize() const override { return 1; }
};

class FuzzClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 0;
};

}  // namespace

VX_FUZZ_TARGET(voice_stream) {
  FuzzClock clock;
  Kit::InstallClock(&clock);
  {
    FixedCodec codec;
    Kit::StreamingProtocol protocol(&codec, 20);
    protocol.Start(7);
    size_t at = 0;
    while (at < size) {
      const uint8_t length = data[at++];
      if (length == 0xFF) {
        if (at < size) clock.ms += data[at++];
        std::vector<int16_t> samples(kSamples + 1, 0x7A7A);
        const int64_t before = protocol.GetPlaybackPosition();
        const int32_t answer = protocol.GetPacket(samples.data());
        if (samples[kSamples] != 0x7A7A) __builtin_trap();  // wrote past one packet
        if (protocol.GetPlaybackPosition() != before + (answer == Kit::StreamingProtocol::kPacketWritten ? 1 : 0)) {
          __builtin_trap();
        }
        continue;
      }
      const size_t n = length < size - at ? length : size - at;
      Kit::Buffer packet;
      packet.Write(data + at, static_cast<uint32_t>(n));
      at += n;
      const bool kept = protocol.ReceivePacket(packet);
      if (kept && (n < protocol.GetPacketSize() || data[at - n] != 7)) __builtin_trap();
    }
  }
  Kit::InstallClock(nullptr);
}
