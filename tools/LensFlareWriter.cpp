#include "tools/LensFlareWriter.h"

#include <cstring>

namespace tools {

namespace {

constexpr uint32_t kFlareWords = 11;
constexpr uint32_t kSunWords = kFlareWords + 6;
constexpr uint32_t kTexturePathWord = 5;
constexpr uint32_t kGlarePathWord = kFlareWords;

class RecordWords {
 public:
  explicit RecordWords(uint32_t words) { record.data.assign(words * 4, 0); }
  void Int(uint32_t word, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) record.data[word * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
  }
  void Float(uint32_t word, float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    Int(word, v);
  }
  // The text after the words so far, the word pointing at it; an empty
  // text leaves the word 0.
  void Text(uint32_t word, const std::string& text) {
    if (text.empty()) return;
    const uint32_t at = static_cast<uint32_t>(record.data.size());
    record.data.insert(record.data.end(), text.begin(), text.end());
    record.data.push_back(0);
    while (record.data.size() % 4 != 0) record.data.push_back(0);
    record.relocations.push_back({word * 4, at});
  }
  TuneRecord record;
};

void PutFlare(RecordWords& w, const LensFlareDesc& d) {
  w.Float(0, d.fadeOutTime);
  w.Float(1, d.fadeInTime);
  w.Float(2, d.red);
  w.Float(3, d.green);
  w.Float(4, d.blue);
  w.Int(6, d.blend);
  w.Float(7, d.width);
  w.Float(8, d.height);
  w.Float(9, d.recheckInterval);
  w.Int(10, d.sky);
}

}  // namespace

TuneRecord LensFlareRecord(const LensFlareDesc& desc) {
  RecordWords w(kFlareWords);
  PutFlare(w, desc);
  w.Text(kTexturePathWord, desc.texture);
  return w.record;
}

TuneRecord SunLensFlareRecord(const SunLensFlareDesc& desc) {
  RecordWords w(kSunWords);
  PutFlare(w, desc.flare);
  w.Float(12, desc.glareRed);
  w.Float(13, desc.glareGreen);
  w.Float(14, desc.glareBlue);
  w.Float(15, desc.glareScale);
  w.Float(16, desc.glareThreshold);
  w.Text(kTexturePathWord, desc.flare.texture);
  w.Text(kGlarePathWord, desc.glareTexture);
  return w.record;
}

}  // namespace tools
