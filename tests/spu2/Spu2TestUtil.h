// Helpers of the SPU2 tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace console::spu2 {

// `count` samples of a sine of `hz` at `rate` samples a second.
inline std::vector<int16_t> Sine(double hz, double rate, size_t count, double amplitude = 16000) {
  std::vector<int16_t> pcm(count);
  for (size_t i = 0; i < count; ++i) pcm[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return pcm;
}

}  // namespace console::spu2
