#include "tools/AdpcmEncoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tools {
namespace {

constexpr int32_t kPrev1[5] = {0, 60, 115, 98, 122};
constexpr int32_t kPrev2[5] = {0, 0, -52, -55, -60};

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

int32_t Predict(int filter, int16_t p1, int16_t p2) { return (kPrev1[filter] * p1 + kPrev2[filter] * p2 + 32) >> 6; }

// The decoder's value for a nibble.
int16_t Expand(int nibble, int shift, int32_t predicted) {
  return Clamp16((static_cast<int16_t>(static_cast<uint16_t>((nibble & 15) << 12)) >> shift) + predicted);
}

struct Trial {
  int filter = 0, shift = 0;
  int8_t nibbles[kAdpcmFrameSamples] = {};
  int16_t p1 = 0, p2 = 0;
  int64_t error = 0;
};

Trial Try(const int16_t* in, int filter, int shift, int16_t p1, int16_t p2, int64_t bound) {
  Trial t;
  t.filter = filter, t.shift = shift;
  const int32_t step = 1 << (12 - shift);
  for (size_t i = 0; i < kAdpcmFrameSamples && t.error < bound; ++i) {
    const int32_t predicted = Predict(filter, p1, p2);
    const int32_t residual = in[i] - predicted;
    const int32_t rounded = residual >= 0 ? (residual + step / 2) / step : -((-residual + step / 2) / step);
    int best = std::clamp(rounded, -8, 7);
    // Clamping at the edge of the 16-bit range can make a neighbour better.
    int64_t bestErr = std::numeric_limits<int64_t>::max();
    for (int n = std::max(best - 1, -8); n <= std::min(best + 1, 7); ++n) {
      const int64_t e = int64_t{in[i]} - Expand(n, shift, predicted);
      if (e * e < bestErr) bestErr = e * e, best = n;
    }
    t.nibbles[i] = static_cast<int8_t>(best);
    t.error += bestErr;
    p2 = p1;
    p1 = Expand(best, shift, predicted);
  }
  t.p1 = p1, t.p2 = p2;
  return t;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const int16_t* pcm, size_t count, const AdpcmOptions& options) {
  const size_t frames = std::max<size_t>(1, (count + kAdpcmFrameSamples - 1) / kAdpcmFrameSamples);
  std::vector<uint8_t> out(frames * kAdpcmFrameBytes, 0);
  int16_t p1 = 0, p2 = 0;
  for (size_t f = 0; f < frames; ++f) {
    int16_t in[kAdpcmFrameSamples] = {};
    for (size_t i = 0; i < kAdpcmFrameSamples; ++i) {
      const size_t at = f * kAdpcmFrameSamples + i;
      in[i] = at < count ? pcm[at] : 0;
    }
    Trial best;
    best.error = std::numeric_limits<int64_t>::max();
    for (int filter = 0; filter < 5; ++filter)
      for (int shift = 0; shift <= 12; ++shift) {
        Trial t = Try(in, filter, shift, p1, p2, best.error);
        if (t.error < best.error) best = t;
      }
    uint8_t* frame = out.data() + f * kAdpcmFrameBytes;
    frame[0] = static_cast<uint8_t>(best.filter << 4 | best.shift);
    for (size_t i = 0; i < kAdpcmFrameSamples; ++i)
      frame[2 + i / 2] |= static_cast<uint8_t>((best.nibbles[i] & 15) << ((i & 1) * 4));
    p1 = best.p1, p2 = best.p2;
  }
  if (options.loop) {
    out[std::min(options.loopStart / kAdpcmFrameSamples, frames - 1) * kAdpcmFrameBytes + 1] |= kAdpcmLoopStart;
    out[(frames - 1) * kAdpcmFrameBytes + 1] |= kAdpcmLoopEnd | kAdpcmRepeat;
  } else {
    out[(frames - 1) * kAdpcmFrameBytes + 1] |= kAdpcmLoopEnd;
  }
  return out;
}

std::vector<int16_t> DecodeAdpcm(const uint8_t* data, size_t size) {
  std::vector<int16_t> out;
  int16_t p1 = 0, p2 = 0;
  for (size_t f = 0; f + kAdpcmFrameBytes <= size; f += kAdpcmFrameBytes) {
    const int shift = (data[f] & 15) > 12 ? 9 : data[f] & 15;
    const int filter = std::min(data[f] >> 4, 4);
    for (size_t i = 0; i < kAdpcmFrameSamples; ++i) {
      const int nibble = (data[f + 2 + i / 2] >> ((i & 1) * 4)) & 15;
      const int16_t v = Expand(nibble, shift, Predict(filter, p1, p2));
      out.push_back(v);
      p2 = p1, p1 = v;
    }
  }
  return out;
}

}  // namespace tools
