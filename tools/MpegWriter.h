// Movies as the movie player reads them: an intra-only MPEG-2 video encoder
// and the program-stream multiplexer that interleaves its pictures with the
// PCM sound.
//
// The encoder writes Main Profile 4:2:0 progressive frames, every picture an
// I-picture with a fixed quantiser and the default intra matrix, one slice
// per macroblock row. DC differences use the standard's size codes; AC
// coefficients use the standard's escape code with their run and level (a
// valid, if longer, coding of every coefficient), each block closed by EOB.
//
// The program stream: 2048-byte packs (the last ones of each stream may be
// shorter), a system header in the first; video in stream 0xE0, sound in
// private stream 1 with the channel number as the first payload byte. The
// sound starts with a 40-byte header ("SShd": size 24, type, rate,
// channels, interleave, two loop words; "SSbd": data size) followed by 16-bit
// little-endian samples interleaved in 512-byte blocks, left then right (or
// the one channel's blocks one after another).
// Video and sound are interleaved picture by picture, so that each picture's
// share of sound follows it.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr uint32_t kMovieSampleRate = 48000;
inline constexpr uint32_t kMovieAudioInterleave = 512;
inline constexpr uint32_t kMovieAudioHeaderBytes = 40;
inline constexpr uint32_t kMoviePackBytes = 2048;

// Frame rates by the sequence header's code: 2 = 24, 3 = 25, 4 = 30000/1001,
// 5 = 30.
struct MpegOptions {
  uint32_t width = 0, height = 0;  // multiples of 16 encode exactly; others are padded
  uint32_t frameRateCode = 4;
  uint32_t quantiser = 2;          // quantiser_scale_code 1..31
};

class MpegEncoder {
 public:
  explicit MpegEncoder(const MpegOptions& options);
  // Encodes one picture of width x height RGB triplets as an I-picture; the
  // first also brings the sequence header and extension.
  void AddPicture(const uint8_t* rgb);
  // Each picture's bytes (from its headers to its last slice).
  const std::vector<std::vector<uint8_t>>& Pictures() const { return pictures_; }
  // The whole elementary stream, ending in the sequence end code.
  std::vector<uint8_t> Stream() const;

 private:
  MpegOptions options_;
  std::vector<std::vector<uint8_t>> pictures_;
};

// The program stream of the encoder's pictures and the samples at 48 kHz
// (stereo: left, right, ...; mono with channels 1), with the program end
// code.
std::vector<uint8_t> MuxMovie(const MpegEncoder& video, const std::vector<int16_t>& samples, uint8_t audioChannel = 0,
                              uint32_t channels = 2);

// A movie of solid-colour pictures (0xRRGGBB each) at 30000/1001 pictures a
// second with a tone of toneHz (0: silence) as long as the pictures last,
// in stereo or (channels 1) mono: the sample data's and the tests' movie.
std::vector<uint8_t> WriteSolidMovie(uint32_t width, uint32_t height, const std::vector<uint32_t>& colours,
                                     uint32_t toneHz, uint32_t channels = 2);

}  // namespace tools
