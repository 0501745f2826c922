// Voice codecs: a codec describes its PCM format and packet sizes and codes
// whole packets of 16-bit samples. Codecs are found by a one-byte id in the
// process-wide codec table, which does not own them.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/MemoryManager.h"

namespace Kit {

// A PCM stream: the raw size of one packet is channels x (bits / 8) x
// samples per packet bytes, its duration samples x 1000 / rate ms.
struct AudioStreamFormat {
  uint32_t samplesPerPacket = 8000;
  uint32_t channels = 1;
  uint32_t samplingRate = 8000;
  uint32_t bitsPerSample = 16;

  uint32_t GetRawPacketSize() const { return channels * (bitsPerSample / 8) * samplesPerPacket; }
  // Integer milliseconds, as the voice path computes them; 0 without a rate.
  uint32_t GetPacketDuration() const { return samplingRate == 0 ? 0 : samplesPerPacket * 1000 / samplingRate; }
};

// Encoder and decoder states are opaque blocks the codec allocates from the
// kit's memory; whoever asked for one gives it back to the same codec.
class Codec : public RootObject {
 public:
  Codec() = default;
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
  virtual ~Codec() = default;

  virtual const char* GetName() const = 0;
  virtual uint32_t GetSamplesPerPacket() const = 0;
  virtual uint32_t GetBytesPerPacket() const = 0;
  // Raw bytes per coded byte: 2 x samples / bytes, 0 for a codec of no bytes.
  virtual float GetCompressionRatio() const;
  virtual void* CreateEncoder();
  virtual void* CreateDecoder();
  virtual void DestroyEncoder(void* state);
  virtual void DestroyDecoder(void* state);
  virtual void InitEncoder(void* state) = 0;
  virtual void InitDecoder(void* state) = 0;
  // One whole packet: GetSamplesPerPacket samples to GetBytesPerPacket bytes.
  virtual void Encode(void* state, const int16_t* samples, uint8_t* out) = 0;
  virtual void Decode(void* state, const uint8_t* in, int16_t* samples) = 0;
  virtual void Configure(uint8_t value);

  const AudioStreamFormat& GetFormat() const { return m_format; }

 protected:
  // Sizes of the opaque states CreateEncoder and CreateDecoder allocate.
  virtual uint32_t GetEncoderStateSize() const = 0;
  virtual uint32_t GetDecoderStateSize() const = 0;

  AudioStreamFormat m_format;
};

// The process-wide table of codecs by id.
class CodecTable {
 public:
  // False, with no change, when the id is taken or the codec is null.
  static bool Register(uint8_t id, Codec* codec);
  // False when absent; the codec itself is not destroyed.
  static bool Unregister(uint8_t id);
  static Codec* Find(uint8_t id);
  // Configure(value) on every registered codec, in id order.
  static void Configure(uint8_t value);

 private:
  static std::map<uint8_t, Codec*>& Table();
};

}  // namespace Kit
