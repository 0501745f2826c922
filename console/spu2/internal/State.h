// The SPU2's state, shared by the files of this folder: sound memory, the
// registers of both cores and their voices, and what each voice is doing.
#pragma once
#include <cstdint>
#include <mutex>

#include "console/core/HostAlloc.h"
#include "console/spu2/Spu2.h"

namespace console::spu2 {

enum class EnvPhase : uint8_t { Off, Attack, Decay, Sustain, Release };

struct Voice {
  // Registers.
  uint16_t volL = 0, volR = 0, pitch = 0, adsr1 = 0, adsr2 = 0;
  uint32_t start = 0, loop = 0;  // byte addresses, frame-aligned
  // Playing state.
  uint32_t frame = 0;         // address of the frame being played
  int index = 0;              // next sample of that frame to take (0 ... 27)
  int16_t decoded[kFrameSamples] = {};
  uint8_t flags = 0;          // the frame's flag byte
  int16_t prev1 = 0, prev2 = 0;  // the decoder's last two samples
  int16_t taps[4] = {};       // the interpolator's last four samples, oldest first
  uint32_t counter = 0;       // pitch counter: 12 fraction bits
  EnvPhase phase = EnvPhase::Off;
  int32_t level = 0;          // envelope, 0 ... 0x7FFF
  int32_t wait = 0;           // samples to the envelope's next step
};

// The reverb's work registers: offsets (in 16-bit words, from the work area's
// start) and volumes (1.15 fixed point), set by the effect mode.
struct ReverbParams {
  uint32_t size = 0;  // words the mode's work area spans
  int32_t apf1Delay = 0, apf2Delay = 0;
  int32_t vIir = 0, vWall = 0, vComb[4] = {}, vApf1 = 0, vApf2 = 0, vIn = 0;
  int32_t sameL = 0, sameR = 0, sameReadL = 0, sameReadR = 0;
  int32_t diffL = 0, diffR = 0, diffReadL = 0, diffReadR = 0;
  int32_t combL[4] = {}, combR[4] = {};
  int32_t apf1L = 0, apf1R = 0, apf2L = 0, apf2R = 0;
};

// A core's sound-data input: a block transfer streaming from IOP memory.
struct DataInput {
  const uint8_t* base = nullptr;  // null while not streaming
  uint32_t size = 0;              // whole 1024-byte units
  uint32_t pos = 0;               // byte offset of the current unit
  uint32_t sample = 0;            // the next sample in it (0 ... 255)
  bool loop = false;
};

struct Core {
  Voice voices[kVoices];
  DataInput input;
  int16_t inputVolL = 0, inputVolR = 0;  // sound-data input volume, signed
  uint32_t dryL = 0, dryR = 0, effectL = 0, effectR = 0;  // voice masks
  uint16_t mmix = 0;
  uint16_t masterL = 0, masterR = 0;
  int16_t effectVolL = 0, effectVolR = 0;
  uint32_t effectStart = 0, effectEnd = 0;  // byte addresses of the work area
  bool effectOn = false;
  int mode = 0;
  ReverbParams reverb;
  uint32_t reverbPos = 0;  // words into the work area
  // The reverb runs at half rate: the input of the first sample of a pair
  // waits for the second, and its output is spread over the next pair.
  int32_t pendingL = 0, pendingR = 0;
  bool oddSample = false;
  int32_t outL = 0, outR = 0, lastOutL = 0, lastOutR = 0;
};

struct Spu2State {
  std::mutex mu;
  HostVector<uint8_t> ram = HostVector<uint8_t>(kRamBytes, 0);
  Core cores[kCores];
  uint64_t samples = 0;  // output samples produced since power-on
};

Spu2State& S();

// With S().mu held:
// Puts every register and voice back to power-on (sound memory untouched).
void ResetRegistersLocked(Spu2State& s);
// Mixes `frames` samples into out (interleaved stereo; null discards them).
void MixLocked(Spu2State& s, int16_t* out, size_t frames);
void KeyOnLocked(Spu2State& s, int core, uint32_t mask);
void KeyOffLocked(Spu2State& s, int core, uint32_t mask);
// Moves a voice's playing place to a frame.
void SetNextAddressLocked(Spu2State& s, Voice& v, uint32_t addr);
uint32_t NextAddressOf(const Voice& v);

// Output that follows the clock (Output.cpp): mixes up to the present, so
// that a register change takes effect at the sample of its time. Nothing
// while no output follows the clock.
void FollowClockLocked(Spu2State& s);
// After a machine reset (which drops timed events): the timed mixes again,
// when output follows the clock. Without the lock.
void ResumeSoundOutput();

// The reverb (Reverb.cpp): the parameters of an effect mode (false for a
// mode that does not exist) and one half-rate step of a core.
bool ReverbParamsOf(int mode, int delay, int feedback, ReverbParams* out);
void ReverbStepLocked(Spu2State& s, Core& c, int32_t inL, int32_t inR, int32_t* outL, int32_t* outR);

inline int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace console::spu2
