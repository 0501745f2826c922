// The reverb: the SPU2's effect unit, run at half the output rate (24 kHz)
// inside a work area of sound memory that the core's effect start and end
// addresses bound. Every line of the unit is a fixed offset from a pointer
// that moves one word through the area per step, so each write is read back
// by the offsets below it a fixed number of steps later:
// - same-side and cross-side reflections: a damped (IIR) line fed with the
//   input and, through the wall volume, with its own (or the other side's)
//   output of some steps ago;
// - four comb taps on the reflections, summed;
// - two all-pass filters in series.
// The modes differ in their delays and volumes only.
#include <algorithm>

#include "console/spu2/Libsd.h"
#include "console/spu2/internal/State.h"

namespace console::spu2 {
namespace {

// A mode's design: delays in steps (24 kHz) and volumes in parts of 1.
struct Design {
  int same, diff;    // reflection delays
  int comb[4];       // comb taps: 0 and 1 on the same-side lines, 2 and 3 on the cross-side lines
  int apf1, apf2;    // all-pass delays
  double iir, wall, combGain[4], apf1Gain, apf2Gain, in;
};

// Mode 0 is off. Every design fits a work area of 0xAFE0 bytes.
constexpr Design kDesigns[iop::kSdEffectModes] = {
    {},
    // room
    {1200, 1000, {1150, 950, 900, 700}, 200, 150, 0.80, 0.50, {0.35, 0.30, 0.30, 0.25}, 0.60, 0.50, 0.50},
    // small, medium and large studio
    {900, 750, {850, 700, 650, 500}, 150, 100, 0.80, 0.45, {0.35, 0.30, 0.30, 0.25}, 0.60, 0.50, 0.50},
    {1700, 1450, {1600, 1350, 1300, 1000}, 250, 180, 0.78, 0.55, {0.35, 0.30, 0.30, 0.25}, 0.60, 0.50, 0.50},
    {2600, 2200, {2500, 2100, 2000, 1500}, 330, 240, 0.75, 0.60, {0.35, 0.30, 0.30, 0.25}, 0.60, 0.50, 0.50},
    // hall
    {4000, 3500, {3900, 3300, 3400, 2800}, 600, 400, 0.70, 0.65, {0.35, 0.30, 0.30, 0.25}, 0.65, 0.55, 0.50},
    // space
    {5000, 4600, {4900, 4300, 4500, 3900}, 700, 500, 0.65, 0.72, {0.35, 0.30, 0.30, 0.25}, 0.70, 0.60, 0.50},
    // echo and delay: one tap on the reflection line (same side for echo,
    // cross side for delay), whose delay and wall volume the attributes set
    {9600, 1, {9600, 1, 1, 1}, 1, 1, 1.0, 0.0, {0.70, 0, 0, 0}, 0, 0, 0.70},
    {1, 9600, {1, 1, 9600, 1}, 1, 1, 1.0, 0.0, {0, 0, 0.70, 0}, 0, 0, 0.70},
    // pipe
    {300, 250, {290, 240, 200, 170}, 60, 40, 0.90, 0.70, {0.35, 0.30, 0.30, 0.25}, 0.60, 0.50, 0.50},
};

int32_t Fixed(double v) { return static_cast<int32_t>(std::clamp(v, -1.0, 32767.0 / 32768) * 32768); }

// Lays a design out in its work area: the all-pass lines at the bottom, then
// one block per reflection line with the line's writer at its top and every
// tap that reads it below, so that no other writer lies between a write and
// its readers.
ReverbParams Layout(const Design& d) {
  ReverbParams p;
  int32_t at = 0;
  auto block = [&](int span) {  // a block of span + 1 words; gives its top
    at += span + 1;
    return at - 1;
  };
  p.apf2Delay = d.apf2, p.apf1Delay = d.apf1;
  p.apf2L = block(d.apf2), p.apf2R = block(d.apf2);
  p.apf1L = block(d.apf1), p.apf1R = block(d.apf1);
  const int sameSpan = std::max({d.same, d.comb[0], d.comb[1], 1});
  const int diffSpan = std::max({d.diff, d.comb[2], d.comb[3], 1});
  p.sameL = block(sameSpan), p.sameR = block(sameSpan);
  p.diffL = block(diffSpan), p.diffR = block(diffSpan);
  p.sameReadL = p.sameL - d.same, p.sameReadR = p.sameR - d.same;
  p.diffReadL = p.diffL - d.diff, p.diffReadR = p.diffR - d.diff;
  for (int k = 0; k < 2; ++k) {
    p.combL[k] = p.sameL - d.comb[k], p.combR[k] = p.sameR - d.comb[k];
    p.combL[k + 2] = p.diffL - d.comb[k + 2], p.combR[k + 2] = p.diffR - d.comb[k + 2];
  }
  p.size = static_cast<uint32_t>(at);
  p.vIir = Fixed(d.iir), p.vWall = Fixed(d.wall), p.vApf1 = Fixed(d.apf1Gain), p.vApf2 = Fixed(d.apf2Gain);
  p.vIn = Fixed(d.in);
  for (int k = 0; k < 4; ++k) p.vComb[k] = Fixed(d.combGain[k]);
  return p;
}

constexpr uint32_t kLargestArea = 0xAFE0 / 2;  // words

}  // namespace

bool ReverbParamsOf(int mode, int delay, int feedback, ReverbParams* out) {
  if (mode < 0 || mode >= iop::kSdEffectModes) return false;
  if (mode == 0) {
    *out = ReverbParams{};
    return true;
  }
  Design d = kDesigns[mode];
  if (mode == 7 || mode == 8) {
    const int longest = mode == 7 ? d.same : d.diff;
    const int steps = std::max(1, longest * (std::clamp(delay, 0, 127) + 1) / 128);
    (mode == 7 ? d.same : d.diff) = steps;
    d.comb[mode == 7 ? 0 : 2] = steps;
    d.wall = std::clamp(feedback, 0, 127) / 128.0;
  }
  *out = Layout(d);
  return out->size <= kLargestArea;
}

void ReverbStepLocked(Spu2State& s, Core& c, int32_t inL, int32_t inR, int32_t* outL, int32_t* outR) {
  const ReverbParams& p = c.reverb;
  uint8_t* ram = s.ram.data();
  auto addr = [&](int32_t offset) {
    const uint32_t word = (c.reverbPos + static_cast<uint32_t>(offset + static_cast<int32_t>(p.size))) % p.size;
    return ((c.effectStart + 2 * word) % kRamBytes) & ~1u;
  };
  auto rd = [&](int32_t offset) -> int64_t {
    const uint32_t a = addr(offset);
    return static_cast<int16_t>(static_cast<uint16_t>(ram[a] | (ram[a + 1] << 8)));
  };
  auto wr = [&](int32_t offset, int64_t v) {
    const uint32_t a = addr(offset);
    const uint16_t w = static_cast<uint16_t>(Clamp16(static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767))));
    ram[a] = static_cast<uint8_t>(w), ram[a + 1] = static_cast<uint8_t>(w >> 8);
  };
  const int64_t lin = (inL * int64_t{p.vIn}) >> 15, rin = (inR * int64_t{p.vIn}) >> 15;
  // A damped line: moves from its last value towards the new one by vIIR.
  auto line = [&](int32_t at, int64_t in, int32_t readAt) {
    const int64_t last = rd(at - 1);
    wr(at, (((in + ((rd(readAt) * p.vWall) >> 15) - last) * p.vIir) >> 15) + last);
  };
  line(p.sameL, lin, p.sameReadL);
  line(p.sameR, rin, p.sameReadR);
  line(p.diffL, lin, p.diffReadR);
  line(p.diffR, rin, p.diffReadL);
  int64_t l = 0, r = 0;
  for (int k = 0; k < 4; ++k) {
    l += (p.vComb[k] * rd(p.combL[k])) >> 15;
    r += (p.vComb[k] * rd(p.combR[k])) >> 15;
  }
  auto allPass = [&](int64_t x, int32_t at, int32_t delay, int32_t gain) {
    const int64_t delayed = rd(at - delay);
    const int64_t w = std::clamp<int64_t>(x - ((gain * delayed) >> 15), -32768, 32767);
    wr(at, w);
    return ((w * gain) >> 15) + delayed;
  };
  l = allPass(l, p.apf1L, p.apf1Delay, p.vApf1);
  r = allPass(r, p.apf1R, p.apf1Delay, p.vApf1);
  l = allPass(l, p.apf2L, p.apf2Delay, p.vApf2);
  r = allPass(r, p.apf2R, p.apf2Delay, p.vApf2);
  *outL = Clamp16(static_cast<int32_t>(std::clamp<int64_t>(l, -32768, 32767)));
  *outR = Clamp16(static_cast<int32_t>(std::clamp<int64_t>(r, -32768, 32767)));
  c.reverbPos = (c.reverbPos + 1) % p.size;
}

}  // namespace console::spu2
