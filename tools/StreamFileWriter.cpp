#include "StreamFileWriter.h"

#include <algorithm>
#include <cmath>

#include "AdpcmEncoder.h"
#include "ResourceWriter.h"

namespace tools {

std::vector<uint8_t> WriteStreamHeader(const StreamFileHeader& header) {
  ResourceWriter w;
  w.WriteI32(header.format);
  w.WriteI32(header.hertz);
  w.WriteI32(header.startLoop);
  w.WriteI32(header.endLoop);
  w.WriteI32(header.format == 0 ? header.channels - 1 : header.channels);
  w.WriteI32(header.reverbVol);
  std::vector<uint8_t> bytes = w.Take();
  bytes.resize(kStreamHeaderSize, 0);
  return bytes;
}

std::vector<uint8_t> StreamAdpcm(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> data = EncodeAdpcm(pcm);
  for (size_t at = 0; at + kAdpcmFrameBytes <= data.size(); at += kAdpcmFrameBytes) data[at + 1] = kAdpcmRepeat;
  return data;
}

std::vector<uint8_t> InterleaveStereo(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right) {
  const size_t n = std::min(left.size(), right.size());
  std::vector<uint8_t> out;
  out.reserve(2 * n);
  for (size_t at = 0; at < n; at += kStreamInterleave) {
    const size_t block = std::min<size_t>(kStreamInterleave, n - at);
    out.insert(out.end(), left.begin() + static_cast<ptrdiff_t>(at), left.begin() + static_cast<ptrdiff_t>(at + block));
    out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(at), right.begin() + static_cast<ptrdiff_t>(at + block));
  }
  return out;
}

std::vector<uint8_t> WriteStreamFile(StreamFileHeader header, const std::vector<int16_t>& left,
                                     const std::vector<int16_t>& right) {
  const bool stereo = !right.empty();
  header.channels = stereo ? 2 : 1;
  std::vector<uint8_t> audio = StreamAdpcm(left);
  header.endLoop = static_cast<int32_t>(audio.size() / kAdpcmFrameBytes * kAdpcmFrameSamples);
  if (stereo) audio = InterleaveStereo(audio, StreamAdpcm(right));
  std::vector<uint8_t> file = WriteStreamHeader(header);
  file.insert(file.end(), audio.begin(), audio.end());
  return file;
}

std::vector<int16_t> SinePcm(double hz, int32_t rate, double seconds, double amplitude) {
  const auto count = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> pcm(count);
  const double twoPi = 6.283185307179586;
  for (size_t i = 0; i < count; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(twoPi * hz * static_cast<double>(i) / rate)));
  return pcm;
}

}  // namespace tools
