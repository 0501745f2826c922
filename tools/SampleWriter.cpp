#include "SampleWriter.h"

#include <cmath>

#include "AdpcmEncoder.h"
#include "ResourceWriter.h"

namespace tools {

std::vector<uint8_t> WriteSampleBody(const SampleChunk& sample) {
  ResourceWriter body;
  body.WriteU32(sample.word0);
  body.WriteI32(sample.rate);
  body.WriteU32(sample.word2);
  body.WriteU32(sample.loop);
  body.WriteU32(sample.word4);
  body.WriteBytes(sample.data.data(), sample.data.size());
  return body.Take();
}

ChunkFileResource SampleResource(const std::string& name, const SampleChunk& sample) {
  ChunkFileResource res;
  res.tag = "sample";
  res.name = name;
  res.body = WriteSampleBody(sample);
  return res;
}

std::vector<uint8_t> SineAdpcm(double hz, int32_t rate, double seconds, double amplitude, bool loop) {
  size_t count = static_cast<size_t>(seconds * rate);
  if (loop && hz > 0.0) {
    // End the loop on a frame boundary that is also a whole number of
    // periods when one is near, so that the loop does not click.
    const size_t period = static_cast<size_t>(std::lround(rate / hz));
    const size_t unit = period * kAdpcmFrameSamples;
    if (period > 0 && unit <= count) count -= count % unit;
  }
  std::vector<int16_t> pcm(count);
  const double twoPi = 6.283185307179586;
  for (size_t i = 0; i < count; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(twoPi * hz * i / rate)));
  AdpcmOptions options;
  options.loop = loop;
  return EncodeAdpcm(pcm, options);
}

}  // namespace tools
