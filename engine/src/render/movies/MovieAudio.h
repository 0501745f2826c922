// The movie's sound: PCM from the decoder's audio ring streamed through an
// IOP buffer into the SPU2's sound-data input of core 0 (a looping block
// transfer), kept ahead of the SPU2 in 1024-byte units. Each unit is 256
// samples of the left channel, then 256 of the right: in audio mode 1 a
// 1024-byte block of the stream's interleaved stereo, in mode 3 a 512-byte
// block of its one channel followed by 512 bytes of silence.
#pragma once
#include <cstdint>

namespace MovieAudio {

inline constexpr uint32_t kIopBufferBytes = 0x6000;         // audio mode 1
inline constexpr uint32_t kIopBufferBytesSilence = 0xC000;  // audio mode 3
inline constexpr uint32_t kUnitBytes = 1024;
inline constexpr uint32_t kSilenceBytes = 2048;

// The silence block and the sound library's remote interface.
bool Init();
// Audio mode (0 none, 1 PCM, 3 PCM with silence blocks) and the stream's
// 40-byte header; false (reported) when the mode is not played or the IOP
// buffer cannot be had.
bool Prepare(int32_t mode, const uint8_t* header);
// True once the IOP buffer is full (24576 bytes in mode 1, 49152 in mode 3;
// always without sound).
bool IsReady();
void Start();
// Moves what the SPU2 has played since the last call's worth of sound from
// the audio ring to the IOP buffer; silence once the decoder's input has
// ended and the ring is empty.
void Feed();
void Stop();

// Bytes sent to the IOP buffer so far.
uint64_t BytesSent();

}  // namespace MovieAudio
