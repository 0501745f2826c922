// The SPU2's voices and mixer: ADPCM decoding, pitch with four-point
// Gaussian interpolation, ADSR envelopes, volumes, the cores' mixes and the
// chain from core 0 into core 1.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "console/spu2/Libsd.h"
#include "console/spu2/internal/State.h"

namespace console::spu2 {
namespace {

// The ADPCM prediction filters, in 64ths.
constexpr int32_t kFilterPrev1[5] = {0, 60, 115, 98, 122};
constexpr int32_t kFilterPrev2[5] = {0, 0, -52, -55, -60};

// The interpolation curve: 512 points generated in the shape of the
// hardware's (a windowed sine over the sample distance), scaled so that the
// four taps of a phase sum to about 0x7F80, just under unity as on the
// hardware. Taps of phase i: [255 - i], [511 - i], [256 + i]
// and [i], from the oldest sample to the newest.
struct Gauss {
  int16_t g[512];
  Gauss() {
    double raw[512], total = 0;
    for (int n = 0; n < 512; ++n) {
      const double k = 0.5 + n;
      const double s = std::sin(M_PI * k * 2.048 / 1024);
      const double t = (std::cos(M_PI * k * 2.0 / 1023) - 1) * 0.5;
      const double u = (std::cos(M_PI * k * 4.0 / 1023) - 1) * 0.08;
      raw[511 - n] = s * (t + u + 1.0) / k;
      total += raw[511 - n];
    }
    // Each point serves two of the 256 phases.
    const double scale = 0x7F80 * 128.0 / total;
    for (int n = 0; n < 512; ++n) g[n] = static_cast<int16_t>(std::lround(raw[n] * scale));
  }
};

const Gauss& TheGauss() {
  static const Gauss gauss;
  return gauss;
}

// Volume registers: bit 15 clear, the level in bits 14-0 as a signed 15-bit
// value, doubled to 1.15 fixed point.
int32_t VolumeOf(uint16_t reg) { return static_cast<int16_t>(static_cast<uint16_t>(reg << 1)); }

void DecodeFrame(Spu2State& s, Voice& v) {
  const uint8_t* f = s.ram.data() + v.frame;
  const int shift = (f[0] & 15) > 12 ? 9 : (f[0] & 15);  // shifts 13-15 act as 9
  const int filter = std::min(f[0] >> 4, 4);
  const int32_t k1 = kFilterPrev1[filter], k2 = kFilterPrev2[filter];
  v.flags = f[1];
  if (v.flags & kFlagLoopStart) v.loop = v.frame;
  // The data and the last two samples in locals: the stores of the samples
  // could otherwise change them for all the compiler knows.
  uint8_t data[kFrameSamples / 2];
  std::memcpy(data, f + 2, sizeof data);
  int32_t prev1 = v.prev1, prev2 = v.prev2;
  for (int i = 0; i < kFrameSamples; ++i) {
    const int nibble = (data[i / 2] >> ((i & 1) * 4)) & 15;
    int32_t sample = static_cast<int16_t>(static_cast<uint16_t>(nibble << 12)) >> shift;
    sample += (k1 * prev1 + k2 * prev2 + 32) >> 6;
    const int16_t out = Clamp16(sample);
    v.decoded[i] = out;
    prev2 = prev1;
    prev1 = out;
  }
  v.prev1 = static_cast<int16_t>(prev1);
  v.prev2 = static_cast<int16_t>(prev2);
  v.index = 0;
}

// After the last sample of a frame: the next frame, or the loop address. A
// loop end without repeat ends the voice there.
void NextFrame(Spu2State& s, Voice& v) {
  if (v.flags & kFlagLoopEnd) {
    v.frame = v.loop;
    if (!(v.flags & kFlagRepeat)) {
      v.phase = EnvPhase::Off;
      v.level = 0;
      v.index = 0;
      return;
    }
  } else {
    v.frame = (v.frame + kFrameBytes) % kRamBytes;
  }
  DecodeFrame(s, v);
}

// Takes the voice's next decoded sample into the interpolator.
void Advance(Spu2State& s, Voice& v) {
  v.taps[0] = v.taps[1];
  v.taps[1] = v.taps[2];
  v.taps[2] = v.taps[3];
  v.taps[3] = v.decoded[v.index];
  if (++v.index == kFrameSamples) NextFrame(s, v);
}

int32_t Interpolate(const int16_t* g, const Voice& v) {
  const int i = (v.counter >> 4) & 0xFF;
  int32_t out = (g[255 - i] * v.taps[0]) >> 15;
  out += (g[511 - i] * v.taps[1]) >> 15;
  out += (g[256 + i] * v.taps[2]) >> 15;
  out += (g[i] * v.taps[3]) >> 15;
  return out;
}

// One step of the envelope. A rate (0 ... 127) gives the step and how many
// samples pass between steps: rates below 48 step every sample by a larger
// amount, higher rates step by the base amount ever more rarely.
struct EnvRate {
  int rate;
  bool exponential;
  bool decrease;
};

EnvRate RateOf(const Voice& v) {
  switch (v.phase) {
    case EnvPhase::Attack: return {(v.adsr1 >> 8) & 0x7F, (v.adsr1 >> 15) != 0, false};
    case EnvPhase::Decay: return {((v.adsr1 >> 4) & 15) << 2, true, true};
    case EnvPhase::Sustain: return {(v.adsr2 >> 6) & 0x7F, (v.adsr2 >> 15) != 0, ((v.adsr2 >> 14) & 1) != 0};
    default: return {(v.adsr2 & 31) << 2, ((v.adsr2 >> 5) & 1) != 0, true};
  }
}

void StepEnvelope(Voice& v) {
  const EnvRate r = RateOf(v);
  if (v.phase == EnvPhase::Sustain && r.rate == 0x7F) return;  // the slowest sustain holds the level
  // Decay ends at the sustain level (at once when that is full scale).
  if (v.phase == EnvPhase::Decay && v.level <= (((v.adsr1 & 15) + 1) << 11)) {
    v.phase = EnvPhase::Sustain, v.wait = 0;
    return;
  }
  if (--v.wait > 0) return;
  const int shift = r.rate >> 2;
  const int base = r.decrease ? -8 + (r.rate & 3) : 7 - (r.rate & 3);
  int32_t wait = 1 << std::max(0, shift - 11);
  int32_t step = base * (1 << std::max(0, 11 - shift));
  if (r.exponential && !r.decrease && v.level > 0x6000) wait *= 4;
  if (r.exponential && r.decrease) step = (step * v.level) >> 15;
  v.wait = wait;
  v.level = std::clamp(v.level + step, 0, 0x7FFF);
  switch (v.phase) {
    case EnvPhase::Attack:
      if (v.level >= 0x7FFF) v.phase = EnvPhase::Decay, v.wait = 0;
      break;
    case EnvPhase::Release:
      if (v.level == 0) v.phase = EnvPhase::Off;
      break;
    default: break;
  }
}

// One output sample of a voice, after its envelope; the voice moves on.
int32_t VoiceSample(Spu2State& s, const int16_t* gauss, Voice& v) {
  const int32_t out = (Interpolate(gauss, v) * v.level) >> 15;
  v.counter += std::min<uint32_t>(v.pitch, 0x3FFF);
  while (v.counter >= 0x1000 && v.phase != EnvPhase::Off) {
    v.counter -= 0x1000;
    Advance(s, v);
  }
  if (v.phase != EnvPhase::Off) StepEnvelope(v);
  return out;
}

// The next stereo sample of a core's sound-data input, after its volume.
void DataSample(Core& c, int32_t* l, int32_t* r) {
  DataInput& in = c.input;
  *l = *r = 0;
  if (!in.base) return;
  const uint8_t* unit = in.base + in.pos;
  const auto at = [&](uint32_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(unit[offset] | unit[offset + 1] << 8));
  };
  // The input volume is a plain signed 1.15 value (0x7FFF full).
  *l = (at(2 * in.sample) * c.inputVolL) >> 15;
  *r = (at(iop::kSdBlockUnit / 2 + 2 * in.sample) * c.inputVolR) >> 15;
  if (++in.sample < iop::kSdBlockUnit / 4) return;
  in.sample = 0;
  in.pos += iop::kSdBlockUnit;
  if (in.pos < in.size) return;
  in.pos = 0;
  if (!in.loop) in.base = nullptr;
}

// The voices of a core that are not off. A voice is keyed on only by a
// register write, never while mixing, so during one mix this set only
// shrinks.
uint32_t LiveVoices(const Core& c) {
  uint32_t live = 0;
  for (int n = 0; n < kVoices; ++n)
    if (c.voices[n].phase != EnvPhase::Off) live |= 1u << n;
  return live;
}

// One sample of a core: its live voices (a voice that ends leaves `live`)
// and input into the dry and effect mixes, the reverb, the return volume and
// the master volume.
void CoreSample(Spu2State& s, Core& c, uint32_t& live, int32_t inL, int32_t inR, int32_t* outL, int32_t* outR) {
  int32_t dryL = 0, dryR = 0, wetL = 0, wetR = 0;
  const int16_t* gauss = TheGauss().g;
  for (uint32_t rest = live; rest != 0; rest &= rest - 1) {
    const int n = std::countr_zero(rest);
    Voice& v = c.voices[n];
    if (v.phase == EnvPhase::Off) {
      live &= ~(1u << n);
      continue;
    }
    const int32_t smp = VoiceSample(s, gauss, v);
    const int32_t l = (smp * VolumeOf(v.volL)) >> 15, r = (smp * VolumeOf(v.volR)) >> 15;
    const uint32_t bit = 1u << n;
    if (c.dryL & bit) dryL += l;
    if (c.dryR & bit) dryR += r;
    if (c.effectL & bit) wetL += l;
    if (c.effectR & bit) wetR += r;
  }
  const uint16_t m = c.mmix;
  int32_t mixL = ((m & iop::kMmixVoicesDryL) ? dryL : 0) + ((m & iop::kMmixInputDryL) ? inL : 0);
  int32_t mixR = ((m & iop::kMmixVoicesDryR) ? dryR : 0) + ((m & iop::kMmixInputDryR) ? inR : 0);
  int32_t sendL = ((m & iop::kMmixVoicesEffectL) ? wetL : 0) + ((m & iop::kMmixInputEffectL) ? inL : 0);
  int32_t sendR = ((m & iop::kMmixVoicesEffectR) ? wetR : 0) + ((m & iop::kMmixInputEffectR) ? inR : 0);
  int32_t dataL = 0, dataR = 0;
  DataSample(c, &dataL, &dataR);
  mixL += (m & iop::kMmixDataDryL) ? dataL : 0;
  mixR += (m & iop::kMmixDataDryR) ? dataR : 0;
  sendL += (m & iop::kMmixDataEffectL) ? dataL : 0;
  sendR += (m & iop::kMmixDataEffectR) ? dataR : 0;

  int32_t revL = 0, revR = 0;
  if (c.effectOn && c.reverb.size != 0) {
    if (!c.oddSample) {
      c.pendingL = Clamp16(sendL), c.pendingR = Clamp16(sendR);
      revL = (c.lastOutL + c.outL) / 2, revR = (c.lastOutR + c.outR) / 2;
    } else {
      int32_t newL = 0, newR = 0;
      ReverbStepLocked(s, c, (c.pendingL + Clamp16(sendL)) / 2, (c.pendingR + Clamp16(sendR)) / 2, &newL, &newR);
      c.lastOutL = c.outL, c.lastOutR = c.outR;
      c.outL = newL, c.outR = newR;
      revL = c.lastOutL, revR = c.lastOutR;
    }
    c.oddSample = !c.oddSample;
  } else {
    c.oddSample = false;
    c.outL = c.outR = c.lastOutL = c.lastOutR = 0;
  }
  mixL = Clamp16(Clamp16(mixL) + ((revL * c.effectVolL) >> 15));
  mixR = Clamp16(Clamp16(mixR) + ((revR * c.effectVolR) >> 15));
  *outL = Clamp16((mixL * VolumeOf(c.masterL)) >> 15);
  *outR = Clamp16((mixR * VolumeOf(c.masterR)) >> 15);
}

// A core with no voice playing, no sound-data input and no reverb gives
// silence for a whole mix: its voices can only end while mixing, and the rest
// changes only by register writes.
bool Silent(const Core& c, uint32_t live) { return live == 0 && !c.input.base && !(c.effectOn && c.reverb.size != 0); }

}  // namespace

Spu2State& S() {
  // Never destroyed: console threads may still play while the process exits.
  static Spu2State* s = new (HostAlloc(sizeof(Spu2State), alignof(Spu2State))) Spu2State;
  return *s;
}

void ResetRegistersLocked(Spu2State& s) {
  for (Core& c : s.cores) c = Core{};
}

void MixLocked(Spu2State& s, int16_t* out, size_t frames) {
  uint32_t live0 = LiveVoices(s.cores[0]), live1 = LiveVoices(s.cores[1]);
  // A silent core 0 (the usual case) takes one sample, which leaves its state
  // as every further one would, and adds nothing to core 1.
  const bool quiet0 = frames > 0 && Silent(s.cores[0], live0);
  if (quiet0) {
    int32_t l0 = 0, r0 = 0;
    CoreSample(s, s.cores[0], live0, 0, 0, &l0, &r0);
  }
  for (size_t i = 0; i < frames; ++i) {
    int32_t l0 = 0, r0 = 0, l1 = 0, r1 = 0;
    if (!quiet0) CoreSample(s, s.cores[0], live0, 0, 0, &l0, &r0);
    CoreSample(s, s.cores[1], live1, l0, r0, &l1, &r1);
    if (out) out[2 * i] = static_cast<int16_t>(l1), out[2 * i + 1] = static_cast<int16_t>(r1);
  }
  s.samples += frames;
}

void KeyOnLocked(Spu2State& s, int core, uint32_t mask) {
  for (int n = 0; n < kVoices; ++n) {
    if (!(mask & (1u << n))) continue;
    Voice& v = s.cores[core].voices[n];
    v.frame = v.start;
    v.prev1 = v.prev2 = 0;
    std::memset(v.taps, 0, sizeof v.taps);
    v.counter = 0;
    v.phase = EnvPhase::Attack;
    v.level = 0;
    v.wait = 0;
    DecodeFrame(s, v);
  }
}

void KeyOffLocked(Spu2State& s, int core, uint32_t mask) {
  for (int n = 0; n < kVoices; ++n) {
    Voice& v = s.cores[core].voices[n];
    if (!(mask & (1u << n)) || v.phase == EnvPhase::Off) continue;
    v.phase = EnvPhase::Release;
    v.wait = 0;
  }
}

void SetNextAddressLocked(Spu2State& s, Voice& v, uint32_t addr) {
  v.frame = addr & ~(kFrameBytes - 1);
  DecodeFrame(s, v);
}

uint32_t NextAddressOf(const Voice& v) {
  return v.frame + 2 + 2 * static_cast<uint32_t>(v.index / 4);
}

void PowerOn() {
  Spu2State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    std::fill(s.ram.begin(), s.ram.end(), 0);
    ResetRegistersLocked(s);
  }
  ResumeSoundOutput();
}

void Render(int16_t* out, size_t frames) {
  Spu2State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  MixLocked(s, out, frames);
}

}  // namespace console::spu2
