// The SPU2's ADPCM encoder: 16-bit PCM into 16-byte frames of 28 samples
// (byte 0: shift in the low nibble, prediction filter in the high one; byte
// 1: flags; 14 bytes of 4-bit samples, low nibble first). Each frame takes
// the filter and shift that decode closest to the input, decoding as the
// SPU2 does so that the error does not build up from frame to frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr size_t kAdpcmFrameBytes = 16;
inline constexpr size_t kAdpcmFrameSamples = 28;
// Flag byte bits.
inline constexpr uint8_t kAdpcmLoopEnd = 1;
inline constexpr uint8_t kAdpcmRepeat = 2;
inline constexpr uint8_t kAdpcmLoopStart = 4;

struct AdpcmOptions {
  // A looping sample: the frame holding sample `loopStart` carries the loop
  // start flag and the last frame loop end with repeat. A sample that does
  // not loop carries loop end alone on its last frame, so the voice ends
  // there.
  bool loop = false;
  size_t loopStart = 0;
};

// The samples, padded with silence to whole frames (at least one frame).
std::vector<uint8_t> EncodeAdpcm(const int16_t* pcm, size_t count, const AdpcmOptions& options = {});
inline std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, const AdpcmOptions& options = {}) {
  return EncodeAdpcm(pcm.data(), pcm.size(), options);
}

// Decodes frames as the SPU2 does (ignoring the flags): the encoder's own
// check, and what tests compare played output against.
std::vector<int16_t> DecodeAdpcm(const uint8_t* data, size_t size);

}  // namespace tools
