// The SPU2, the console's sound processor: two cores of 24 voices each over
// 2 MB of sound memory. Voices play 16-byte ADPCM frames at a pitch (4096
// is 48 kHz) through an ADSR envelope and their volumes into each core's dry
// and effect mixes; the effect mix runs through the core's reverb, which
// works inside an area of sound memory; core 0's output feeds core 1's
// input, and core 1's output is the console's 48 kHz stereo sound.
//
// The IOP reaches it through the sound library (console/spu2/Libsd.h). This
// header is the machine's side: power-on, and where the sound goes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Clock.h"
#include "console/host/Audio.h"

namespace console::spu2 {

inline constexpr uint32_t kRamBytes = 2u << 20;
inline constexpr int kCores = 2;
inline constexpr int kVoices = 24;
inline constexpr uint32_t kSampleRate = 48000;
// One output sample lasts exactly this many EE cycles.
inline constexpr uint64_t kCyclesPerSample = kEeClockHz / kSampleRate;
static_assert(kCyclesPerSample * kSampleRate == kEeClockHz);

// An ADPCM frame: a shift/filter byte, a flag byte and 28 four-bit samples.
inline constexpr uint32_t kFrameBytes = 16;
inline constexpr int kFrameSamples = 28;
// Flag byte bits.
inline constexpr uint8_t kFlagLoopEnd = 1;    // after this frame, go on at the loop address
inline constexpr uint8_t kFlagRepeat = 2;     // with loop end: keep playing there (else the voice ends)
inline constexpr uint8_t kFlagLoopStart = 4;  // this frame's address becomes the loop address

// Power-on: sound memory zeroed, every register 0, every voice silent. A
// machine reset calls it; output that follows the clock carries on from the
// current time.
void PowerOn();

// The sample the output has reached at a clock cycle.
inline constexpr uint64_t SampleAtCycle(uint64_t cycle) { return cycle / kCyclesPerSample; }

// Output that follows the console's clock: from now on, each stretch of
// console time produces its samples (headless: by virtual time, so a run's
// sound is the same every time), written to the WAV file that the settings
// name (--wav) and played through the host's audio back end. Called once by
// the program's entry after the settings are in force; a WAV file that cannot
// be written is reported, fails the run and gives false.
bool StartSoundOutput();
// Mixes up to the present and closes the WAV file (its header then holds the
// final sizes). The entry calls it when the console has stopped.
void FinishSoundOutput();

// The host's audio back end (null until a program installs one); it plays
// once it is open.
void SetAudioBackend(host::AudioOut* out);

// Advances the SPU2 by `frames` output samples and hands them over as
// interleaved left/right pairs (2 × frames values). For tests and tools,
// which drive the SPU2 without the clock.
void Render(int16_t* out, size_t frames);

}  // namespace console::spu2
