// The LPC-10 speech codec (2400 bit/s, 8000 Hz mono 16-bit): frames of 180
// samples coded in 7 bytes each, several frames to a packet. The coder is
// spandsp's; this class only fits it to the kit's codec interface.
#pragma once
#include <cstdint>

#include "kit/Extensions/Codec.h"

namespace Kit {

class LPC10Codec : public Codec {
 public:
  static constexpr uint32_t kSamplesPerFrame = 180;
  static constexpr uint32_t kBytesPerFrame = 7;
  static constexpr uint32_t kFrameMs = 22;

  // frames per packet = packetMs / 22, at least 1.
  explicit LPC10Codec(uint32_t packetMs);
  ~LPC10Codec() override = default;

  const char* GetName() const override { return "LPC10"; }
  uint32_t GetSamplesPerPacket() const override { return kSamplesPerFrame * m_frames; }
  uint32_t GetBytesPerPacket() const override { return kBytesPerFrame * m_frames; }
  void DestroyEncoder(void* state) override;
  void DestroyDecoder(void* state) override;
  void InitEncoder(void* state) override;
  void InitDecoder(void* state) override;
  void Encode(void* state, const int16_t* samples, uint8_t* out) override;
  void Decode(void* state, const uint8_t* in, int16_t* samples) override;

  uint32_t GetFramesPerPacket() const { return m_frames; }

 protected:
  uint32_t GetEncoderStateSize() const override;
  uint32_t GetDecoderStateSize() const override;

 private:
  uint32_t m_frames;
};

}  // namespace Kit
