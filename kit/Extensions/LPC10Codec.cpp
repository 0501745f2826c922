#include "kit/Extensions/LPC10Codec.h"

#include <spandsp.h>

namespace Kit {
namespace {

// The coder's own states are opaque to us and allocated by spandsp; the
// kit's state block holds them.
struct EncoderBlock {
  lpc10_encode_state_t* coder;
};
struct DecoderBlock {
  lpc10_decode_state_t* coder;
};

}  // namespace

LPC10Codec::LPC10Codec(uint32_t packetMs) : m_frames(packetMs / kFrameMs == 0 ? 1 : packetMs / kFrameMs) {
  m_format.samplesPerPacket = kSamplesPerFrame * m_frames;
}

uint32_t LPC10Codec::GetEncoderStateSize() const { return sizeof(EncoderBlock); }
uint32_t LPC10Codec::GetDecoderStateSize() const { return sizeof(DecoderBlock); }

void LPC10Codec::InitEncoder(void* state) {
  auto* block = static_cast<EncoderBlock*>(state);
  block->coder = lpc10_encode_init(block->coder, 0);
}

void LPC10Codec::InitDecoder(void* state) {
  auto* block = static_cast<DecoderBlock*>(state);
  block->coder = lpc10_decode_init(block->coder, 0);
}

void LPC10Codec::DestroyEncoder(void* state) {
  if (state == nullptr) return;
  auto* block = static_cast<EncoderBlock*>(state);
  if (block->coder != nullptr) lpc10_encode_free(block->coder);
  Codec::DestroyEncoder(state);
}

void LPC10Codec::DestroyDecoder(void* state) {
  if (state == nullptr) return;
  auto* block = static_cast<DecoderBlock*>(state);
  if (block->coder != nullptr) lpc10_decode_free(block->coder);
  Codec::DestroyDecoder(state);
}

void LPC10Codec::Encode(void* state, const int16_t* samples, uint8_t* out) {
  auto* block = static_cast<EncoderBlock*>(state);
  for (uint32_t i = 0; i < m_frames; ++i) {
    lpc10_encode(block->coder, out + kBytesPerFrame * i, samples + kSamplesPerFrame * i, kSamplesPerFrame);
  }
}

void LPC10Codec::Decode(void* state, const uint8_t* in, int16_t* samples) {
  auto* block = static_cast<DecoderBlock*>(state);
  for (uint32_t i = 0; i < m_frames; ++i) {
    lpc10_decode(block->coder, samples + kSamplesPerFrame * i, in + kBytesPerFrame * i, kBytesPerFrame);
  }
}

}  // namespace Kit
