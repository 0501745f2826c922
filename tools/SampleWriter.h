// The writer of "sample" chunks: a 20-byte header (an unused word, the rate
// in Hz, a word kept with the sample, the loop word, the driver's user word)
// and the SPU2 ADPCM data, little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ChunkFileWriter.h"

namespace tools {

struct SampleChunk {
  uint32_t word0 = 0;
  int32_t rate = 48000;
  uint32_t word2 = 0;
  uint32_t loop = 0;  // non-zero: the sample loops
  uint32_t word4 = 0;
  std::vector<uint8_t> data;  // ADPCM frames
};

std::vector<uint8_t> WriteSampleBody(const SampleChunk& sample);
ChunkFileResource SampleResource(const std::string& name, const SampleChunk& sample);

// A sine tone of `hz` at `rate` samples a second for `seconds`, peak
// `amplitude` (0 ... 1), encoded as ADPCM. A looping tone has a whole number
// of periods per loop where the rate allows, and loops from its start.
std::vector<uint8_t> SineAdpcm(double hz, int32_t rate, double seconds, double amplitude, bool loop);

}  // namespace tools
