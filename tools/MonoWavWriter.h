// Writes 16-bit mono PCM WAV files: the headset's microphone input in
// headless runs (console flag --headset-mic), for tests and the sample data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct MonoWavWriter {
  static std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples, uint32_t rate);
  // False when the file cannot be written.
  static bool Write(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate);
  // A spoken-like test phrase at 8000 Hz: voiced syllables whose pitch and
  // vowel move, with short pauses between them; `ms` long.
  static std::vector<int16_t> TestPhrase(uint32_t ms);
};

}  // namespace tools
