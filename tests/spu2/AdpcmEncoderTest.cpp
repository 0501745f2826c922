// The ADPCM encoder that makes the tests' samples: what it writes decodes
// close to its input, and its flags say how the sample loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/AdpcmEncoder.h"

namespace tools {
namespace {

// Signal to noise ratio of the decoded samples against the input, in dB.
double SnrDb(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    signal += double(in[i]) * in[i];
    noise += (double(in[i]) - out[i]) * (double(in[i]) - out[i]);
  }
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

TEST(AdpcmEncoder, DecodesCloseToItsInput) {
  struct Case {
    const char* what;
    std::vector<int16_t> pcm;
    double minSnr;
  };
  std::vector<Case> cases;
  std::vector<int16_t> sine(4800), chirp(4800), square(4800), noise(4800);
  uint32_t seed = 12345;
  for (size_t i = 0; i < 4800; ++i) {
    sine[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
    chirp[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * (100 + 2 * i) * i / 48000.0)));
    square[i] = (i / 60) % 2 ? 32767 : -32768;  // full scale: the decoder's clamp must not wrap
    seed = seed * 1103515245u + 12345u;
    noise[i] = static_cast<int16_t>(seed >> 16);
  }
  cases.push_back({"sine", sine, 40});
  cases.push_back({"chirp", chirp, 20});  // up to 19 kHz
  cases.push_back({"full-scale square", square, 15});
  cases.push_back({"noise", noise, 8});
  cases.push_back({"silence", std::vector<int16_t>(100, 0), 200});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> adpcm = EncodeAdpcm(c.pcm);
    ASSERT_EQ(adpcm.size(), (c.pcm.size() + 27) / 28 * 16);
    std::vector<int16_t> decoded = DecodeAdpcm(adpcm.data(), adpcm.size());
    ASSERT_GE(decoded.size(), c.pcm.size());
    decoded.resize(c.pcm.size());
    EXPECT_GE(SnrDb(c.pcm, decoded), c.minSnr);
  }
}

TEST(AdpcmEncoder, FlagsSayHowTheSampleLoops) {
  const std::vector<int16_t> pcm(28 * 10 + 5, 1000);  // 11 frames, the last padded
  const std::vector<uint8_t> once = EncodeAdpcm(pcm);
  const std::vector<uint8_t> looped = EncodeAdpcm(pcm, {.loop = true, .loopStart = 28 * 4 + 3});
  ASSERT_EQ(once.size(), 11u * 16);
  ASSERT_EQ(looped.size(), 11u * 16);
  for (size_t f = 0; f < 11; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(once[f * 16 + 1], f == 10 ? kAdpcmLoopEnd : 0);
    const uint8_t want = f == 4 ? kAdpcmLoopStart : f == 10 ? kAdpcmLoopEnd | kAdpcmRepeat : 0;
    EXPECT_EQ(looped[f * 16 + 1], want);
  }
  // Nothing to encode still gives one silent frame that ends.
  const std::vector<uint8_t> empty = EncodeAdpcm(nullptr, 0);
  ASSERT_EQ(empty.size(), 16u);
  EXPECT_EQ(empty[1], kAdpcmLoopEnd);
  EXPECT_EQ(DecodeAdpcm(empty.data(), empty.size()), std::vector<int16_t>(28, 0));
}

}  // namespace
}  // namespace tools
