#include "tools/MonoWavWriter.h"

#include <cmath>
#include <cstdio>

namespace tools {
namespace {

void U32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void U16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<uint8_t> MonoWavWriter::Bytes(const std::vector<int16_t>& samples, uint32_t rate) {
  std::vector<uint8_t> out;
  const auto bytes = static_cast<uint32_t>(samples.size() * 2);
  Tag(out, "RIFF");
  U32(out, 36 + bytes);
  Tag(out, "WAVE");
  Tag(out, "fmt ");
  U32(out, 16);
  U16(out, 1);  // PCM
  U16(out, 1);  // mono
  U32(out, rate);
  U32(out, rate * 2);
  U16(out, 2);
  U16(out, 16);
  Tag(out, "data");
  U32(out, bytes);
  for (int16_t s : samples) U16(out, static_cast<uint16_t>(s));
  return out;
}

bool MonoWavWriter::Write(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  const std::vector<uint8_t> bytes = Bytes(samples, rate);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<int16_t> MonoWavWriter::TestPhrase(uint32_t ms) {
  constexpr double kRate = 8000.0;
  const size_t n = static_cast<size_t>(ms) * 8;
  std::vector<int16_t> out(n, 0);
  // Syllables of 300 ms with 100 ms pauses; each has its own pitch glide and
  // a vowel-like pair of resonances shaping its harmonics.
  const double pitches[] = {140, 190, 120, 170, 220, 150};
  const double formants[][2] = {{700, 1200}, {300, 2300}, {500, 900}, {400, 2000}, {650, 1700}, {350, 800}};
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t syllable = i / 3200;
    const size_t at = i % 3200;
    if (at >= 2400) continue;
    const size_t k = syllable % 6;
    const double t = static_cast<double>(at) / 2400.0;
    const double pitch = pitches[k] * (1.0 + 0.15 * (t - 0.5));
    phase += 2 * M_PI * pitch / kRate;
    const double envelope = std::sin(M_PI * t);
    double v = 0;
    for (int h = 1; pitch * h < 3500; ++h) {
      const double f = pitch * h;
      double gain = 0;
      for (const double formant : formants[k]) gain += 1.0 / (1.0 + std::pow((f - formant) / 150.0, 2));
      v += gain * std::sin(phase * h);
    }
    out[i] = static_cast<int16_t>(std::lround(4000 * envelope * v));
  }
  return out;
}

}  // namespace tools
