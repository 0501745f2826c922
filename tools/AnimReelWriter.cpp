#include "tools/AnimReelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools {

namespace {

void PutF32(Bytes& b, float v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
Bytes& Pad4(Bytes& b) {
  while (b.size() % 4 != 0) b.push_back(0);
  return b;
}

uint16_t LocalIndex(std::vector<std::string>& locals, const std::string& name) {
  auto it = std::find(locals.begin(), locals.end(), name);
  if (it != locals.end()) return static_cast<uint16_t>(it - locals.begin());
  locals.push_back(name);
  return static_cast<uint16_t>(locals.size() - 1);
}

void AppendEvents(ResourceWriter& out, const AnimReelImage& reel, std::vector<std::string>& locals) {
  out.WriteI32(static_cast<int32_t>(reel.events.size()));
  for (const ReelEventSpec& e : reel.events) {
    out.WriteI32(LocalIndex(locals, e.name));
    out.WriteFloat(e.time);
  }
}

}  // namespace

uint32_t ConstantChannelWord(float value) {
  uint32_t w;
  std::memcpy(&w, &value, 4);
  return w | 1u;
}

Bytes EncodeUncompressed(const std::vector<float>& values) {
  Bytes b;
  for (float v : values) PutF32(b, v);
  return b;
}

std::vector<float> SampleKeys(const std::vector<ReelKey>& keys, float rate) {
  std::vector<float> samples;
  if (keys.empty() || !(rate > 0.0f)) return samples;
  const int32_t frames = static_cast<int32_t>(std::lround(keys.back().time * rate)) + 1;
  size_t k = 0;
  for (int32_t f = 0; f < frames; ++f) {
    const float t = static_cast<float>(f) / rate;
    while (k + 1 < keys.size() && keys[k + 1].time <= t) ++k;
    if (k + 1 == keys.size() || t <= keys[k].time) {
      samples.push_back(keys[k].value);
      continue;
    }
    const ReelKey& a = keys[k];
    const ReelKey& b = keys[k + 1];
    samples.push_back(a.value + (b.value - a.value) * ((t - a.time) / (b.time - a.time)));
  }
  return samples;
}

Bytes Encode8bit(float base, float scale, const std::vector<uint8_t>& samples) {
  Bytes b;
  PutF32(b, base);
  PutF32(b, scale);
  b.insert(b.end(), samples.begin(), samples.end());
  return Pad4(b);
}

uint16_t LinearSegment(uint16_t code, uint16_t run) {
  return static_cast<uint16_t>((code & 0x7FFu) | (run & 0x1Fu) << 11);
}

Bytes EncodeLinear(float base, float scale, float start, const std::vector<uint16_t>& segments) {
  Bytes b;
  PutF32(b, base);
  PutF32(b, scale);
  PutF32(b, start);
  PutU16(b, static_cast<uint16_t>(segments.size()));
  for (uint16_t s : segments) PutU16(b, s);
  return Pad4(b);
}

Bytes EncodeCubic(const std::vector<CubicSegment>& segments) {
  Bytes b;
  PutU16(b, static_cast<uint16_t>(segments.size()));
  for (const CubicSegment& s : segments) {
    PutU16(b, static_cast<uint16_t>(s.frames - 1));
    for (uint16_t c : s.c) PutU16(b, c);
  }
  return Pad4(b);
}

Bytes EncodeStream(uint32_t index) {
  Bytes b;
  PutU32(b, index);
  return b;
}

void AppendReelData6(ResourceWriter& out, const AnimReelImage& reel, std::vector<std::string>& locals) {
  out.WriteI32(reel.flags);
  AppendEvents(out, reel, locals);
  out.WriteFloat(reel.rate);
  out.WriteI32(reel.frames);
  out.WriteI32(static_cast<int32_t>(reel.channels.size()));
  Bytes raw;
  for (const ReelChannelSpec& c : reel.channels) {
    raw.insert(raw.end(), c.data.begin(), c.data.end());
    Pad4(raw);
  }
  out.WriteI32(static_cast<int32_t>(raw.size()));
  out.WriteBytes(raw.data(), raw.size());
  for (const ReelChannelSpec& c : reel.channels) {
    out.WriteU16(c.target);
    out.WriteU8(c.group);
    out.WriteU8(c.axis);
    out.WriteU32(c.word);
  }
}

void AppendChannelRecord(ResourceWriter& out, const ChunkChannelSpec& channel) {
  out.BeginChunk(channel.tag, 1);
  const bool known = channel.tag == "chan_unc" || channel.tag == "chan_cst" || channel.tag == "chan_8bt" ||
                     channel.tag == "chan_lsg";
  if (known) {
    out.WriteFloat(channel.rate);
    out.WriteU32(channel.frames);
    if (channel.tag == "chan_8bt" || channel.tag == "chan_lsg") out.WriteU32(static_cast<uint32_t>(channel.data.size()));
  }
  out.WriteBytes(channel.data.data(), channel.data.size());
  out.EndChunk();
}

void AppendReelDataOld(ResourceWriter& out, int32_t format, const std::vector<ChunkChannelSpec>& records,
                       const AnimReelImage& reel, const OldReelExtra& extra, std::vector<std::string>& locals) {
  out.WriteI32(static_cast<int32_t>(records.size()));
  for (const ChunkChannelSpec& r : records) AppendChannelRecord(out, r);
  out.WriteI32(static_cast<int32_t>(reel.channels.size()));
  for (const ReelChannelSpec& c : reel.channels) {
    out.WriteU16(c.target);
    out.WriteU8(c.group);
    out.WriteU8(c.axis);
  }
  out.WriteFloat(reel.rate);
  out.WriteI32(reel.frames);
  AppendEvents(out, reel, locals);
  if (format >= 5) out.WriteI32(reel.flags);
  if (format == 7 && (reel.flags & 2) != 0) {
    out.WriteI32(extra.i);
    out.WriteFloat(extra.a);
    out.WriteFloat(extra.b);
  }
}

Bytes WriteAnimReelBody(const AnimReelImage& reel, uint32_t version, const std::string& name,
                        std::vector<std::string>& locals, uint32_t basePosition) {
  ResourceWriter out(basePosition);
  out.BeginChunk("animreel", version);
  if (version == 4) {
    out.WriteI32(6);
  } else {
    out.WriteU16(LocalIndex(locals, name));
    out.WriteU16(6);
  }
  AppendReelData6(out, reel, locals);
  out.EndChunk();
  return out.Take();
}

ChunkFileResource AnimReelResourceChunk(const std::string& name, const AnimReelImage& reel) {
  ChunkFileResource res;
  res.tag = "animreel";
  res.name = name;
  res.body = WriteAnimReelBody(reel, 4, name, res.locals);
  return res;
}

}  // namespace tools
