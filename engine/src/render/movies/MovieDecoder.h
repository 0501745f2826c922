// The movie player's decoder layer: a program stream read through the
// caller's callbacks, split into a video bitstream ring and an audio ring,
// and MPEG pictures decoded into macroblock buffers, each with the upload
// packet that sends it to GS memory one 16-pixel column at a time.
//
// One decoder exists (its state is global); its memory is movie memory.
#pragma once
#include <cstdint>

namespace MovieDecoder {

// Input modes.
inline constexpr int32_t kInputProgramStream = 1;
// Decode modes: 0 and 1 IPU streams, 2 MPEG through the MPEG library.
inline constexpr int32_t kDecodeMpeg = 2;
// Audio modes: 0 none, 1 PCM, 2 interleaved ADPCM voices, 3 PCM with
// silence blocks.
inline constexpr int32_t kAudioNone = 0;
inline constexpr int32_t kAudioPcm = 1;
inline constexpr int32_t kAudioPcmSilence = 3;
// Pixel formats: 256 and 257 are 32-bit, 258 and 259 16-bit; others mean 256.
inline constexpr int32_t kPixel32 = 256;

inline constexpr uint32_t kStagingBytes = 16 * 1024;
inline constexpr uint32_t kBitstreamBytes = 0x40000;
inline constexpr uint32_t kAudioRingPcm = 102400;
inline constexpr uint32_t kAudioRingAdpcm = 32768;
inline constexpr uint32_t kAudioHeaderBytes = 40;
// The GS address (in 64-word blocks) pictures are uploaded to: past a
// 640 x 512 32-bit display buffer.
inline constexpr uint32_t kPictureBlock = 5120;

// Reads up to max bytes of the movie file: the count, 0 when none are there
// now, negative at the end of the file or on a read error.
using ReadFn = int32_t (*)(void* context, uint8_t* buffer, uint32_t max);
// Lets the file stream refill its ring.
using RefillFn = void (*)(void* context);

struct Params {
  int32_t inputMode = kInputProgramStream;
  int32_t decodeMode = kDecodeMpeg;
  int32_t audioMode = kAudioPcm;
  uint8_t audioChannel = 0;
  void* context = nullptr;
  RefillFn refill = nullptr;
  ReadFn read = nullptr;
  bool doubleBuffer = true;
  int32_t pixelFormat = kPixel32;
};

// Allocates the buffers, starts the file stream filling, reads the picture
// size from the first sequence header and creates the MPEG decoder. False
// (reported) on any failure; Stop then releases what was made.
bool Create(const Params& params);
// Decodes the next picture into the next picture buffer; *packet gets its
// upload packet. False when no picture came: at the stream's end (IsEnd) or
// on a failure.
bool DecodePicture(void** packet);
bool IsEnd();
// Reads and demultiplexes more of the file; with wait, waits until bytes
// arrive or the file ends. True when it took anything.
bool Fill(bool wait);
void Stop();

// For the audio and the display.
uint32_t Width();
uint32_t Height();
uint32_t PicturesDecoded();
bool Is16Bit();
const uint8_t* AudioHeader();
// The audio ring: its memory, size, write position and fill; Consume takes
// bytes from its front, Discard drops them unplayed.
uint8_t* AudioRing();
uint32_t AudioRingSize();
uint32_t AudioRingFill();
uint32_t AudioReadPosition();
void ConsumeAudio(uint32_t bytes);

}  // namespace MovieDecoder
