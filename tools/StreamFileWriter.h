// The writer of stream files: a 2048-byte header (format, rate, loop start
// and end in samples, channel count, reverb volume; 32-bit little-endian,
// the rest zero) and the SPU2 ADPCM audio. Every audio frame carries the
// repeat flag and no other, so that a voice playing a stream buffer loops
// there when the driver marks the buffer's end. Stereo audio interleaves
// the channels in blocks of 1024 bytes, left first, with a last pair of
// shorter blocks.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr uint32_t kStreamHeaderSize = 2048;
inline constexpr uint32_t kStreamInterleave = 1024;

struct StreamFileHeader {
  int32_t format = 1;  // 0: the channel count is written minus one
  int32_t hertz = 48000;
  int32_t startLoop = -1;  // samples; -1 no loop
  int32_t endLoop = 0;
  int32_t channels = 1;
  int32_t reverbVol = 0;
};

std::vector<uint8_t> WriteStreamHeader(const StreamFileHeader& header);
// 16-bit PCM as stream ADPCM (whole frames, the repeat flag on each).
std::vector<uint8_t> StreamAdpcm(const std::vector<int16_t>& pcm);
// Two channels of equal length in the stream file's interleave.
std::vector<uint8_t> InterleaveStereo(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right);
// A whole file: the header, then the audio (one channel, or both
// interleaved). endLoop is set to the samples of one channel.
std::vector<uint8_t> WriteStreamFile(StreamFileHeader header, const std::vector<int16_t>& left,
                                     const std::vector<int16_t>& right = {});

// `seconds` of a sine of `hz` at `rate`, peak `amplitude` (0 ... 1).
std::vector<int16_t> SinePcm(double hz, int32_t rate, double seconds, double amplitude);

}  // namespace tools
