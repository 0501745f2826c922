#include "tools/AnimStreamWriter.h"

#include <cstring>

namespace tools {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutF32(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(p, v);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  PutU32(out.data() + out.size() - 4, v);
}

void AppendF32(std::vector<uint8_t>& out, float f) {
  out.resize(out.size() + 4);
  PutF32(out.data() + out.size() - 4, f);
}

bool IsRaw(const AnimStreamChannel& c) { return c.bias == 0.0f && c.scale == 0.0f; }

}  // namespace

AnimStreamImage LayOutAnimStream(float rate, uint32_t frames, const std::vector<AnimStreamChannel>& channels,
                                 uint32_t records) {
  AnimStreamImage image;
  image.rate = rate;
  image.frames = frames;
  uint32_t offset = 0;
  for (const AnimStreamChannel& c : channels) {
    image.channels.push_back({offset, c.bias, c.scale, c.initial});
    offset += IsRaw(c) ? 4 : 1;
  }
  image.frameSize = (offset + 3) & ~3u;
  image.records.assign(static_cast<size_t>(image.frameSize) * records, 0);
  for (size_t i = 0; i < channels.size(); ++i) {
    const AnimStreamChannel& c = channels[i];
    for (uint32_t r = 0; r < records; ++r) {
      uint8_t* at = image.records.data() + static_cast<size_t>(r) * image.frameSize + image.channels[i].offset;
      if (IsRaw(c)) {
        PutF32(at, r < c.raw.size() ? c.raw[r] : 0.0f);
      } else {
        *at = r < c.codes.size() ? c.codes[r] : 0;
      }
    }
  }
  return image;
}

std::vector<uint8_t> WriteAnimStream(const AnimStreamImage& image) {
  std::vector<uint8_t> out;
  AppendU32(out, 0);
  AppendU32(out, image.frames);
  AppendU32(out, static_cast<uint32_t>(image.channels.size()));
  AppendU32(out, image.frameSize);
  AppendF32(out, image.rate);
  for (const AnimStreamChannelRecord& c : image.channels) {
    AppendU32(out, c.offset);
    AppendF32(out, c.bias);
    AppendF32(out, c.scale);
    AppendF32(out, c.initial);
  }
  out.insert(out.end(), image.records.begin(), image.records.end());
  return out;
}

}  // namespace tools
