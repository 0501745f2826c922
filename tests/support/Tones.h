// Tones in the console's sound output: the strength of one frequency in a
// run of 48 kHz samples.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace console::test {

// The power of the hz component of x[from, to) (Goertzel).
inline double TonePower(const std::vector<double>& x, double hz, size_t from = 0,
                        size_t to = std::numeric_limits<size_t>::max()) {
  const double c = 2.0 * std::cos(2.0 * M_PI * hz / 48000.0);
  double s1 = 0, s2 = 0;
  to = std::min(to, x.size());
  for (size_t i = from; i < to; ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace console::test
