// Writer of "animreel" chunk bodies: the body is a chunk {tag "animreel",
// size, version}; version 3 holds a u16 name symbol, a u16 format and the
// reel data, version 4 the reel data with its own i32 format first.
//
// Reel data of format 6: i32 flags; i32 event count, events {i32 name
// symbol, f32 time}; f32 rate; i32 frames; i32 binding count; i32 raw size
// and the raw channel data; the long bindings {u16 target, u8 group, u8
// axis, i32 channel word}. Formats 4, 5 and 7 carry channel sub-chunks and
// short bindings instead.
//
// The channel encoders lay out one channel's raw data, padded to 4 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

using Bytes = std::vector<uint8_t>;

// Channel words.
inline constexpr uint32_t kReelUnc = 0;
inline constexpr uint32_t kReelLsg = 8;
inline constexpr uint32_t kReel8bt = 12;
inline constexpr uint32_t kReelStm = 16;
inline constexpr uint32_t kReelCub = 20;
// The word of a constant channel (bit 0 set; the word is the f32).
uint32_t ConstantChannelWord(float value);

Bytes EncodeUncompressed(const std::vector<float>& values);
// A curve given by keys {time in seconds, value}, in rising time order,
// sampled once per frame at rate frames a second from time 0 to the last
// key: linear between keys, the first key's value before it. Empty for no
// keys or a rate that is not above 0.
struct ReelKey {
  float time = 0.0f;
  float value = 0.0f;
};
std::vector<float> SampleKeys(const std::vector<ReelKey>& keys, float rate);
Bytes Encode8bit(float base, float scale, const std::vector<uint8_t>& samples);
// A linear segment word: code in bits 0-10, run length in bits 11-15.
uint16_t LinearSegment(uint16_t code, uint16_t run);
Bytes EncodeLinear(float base, float scale, float start, const std::vector<uint16_t>& segments);
// A cubic segment: its frame count and four coefficients as half-float bits.
struct CubicSegment {
  uint16_t frames = 1;
  uint16_t c[4] = {};
};
Bytes EncodeCubic(const std::vector<CubicSegment>& segments);
Bytes EncodeStream(uint32_t index);

struct ReelChannelSpec {
  uint16_t target = 0;
  uint8_t group = 0;
  uint8_t axis = 0;
  uint32_t word = kReelUnc;
  Bytes data;  // raw data of the word's encoding (none for a constant)
};

struct ReelEventSpec {
  std::string name;
  float time = 0.0f;
};

struct AnimReelImage {
  int32_t flags = 0;
  float rate = 30.0f;
  int32_t frames = 1;
  std::vector<ReelEventSpec> events;
  std::vector<ReelChannelSpec> channels;
};

// Format-6 reel data; event names join locals.
void AppendReelData6(ResourceWriter& out, const AnimReelImage& reel, std::vector<std::string>& locals);

// A chunk channel record of formats 4, 5 and 7: "chan_unc" (body: rate,
// frames, the values), "chan_cst" (rate, frames, one value), "chan_8bt" and
// "chan_lsg" (rate, frames, data size, data); any other tag is written with
// the data as its body.
struct ChunkChannelSpec {
  std::string tag = "chan_unc";
  float rate = 30.0f;
  uint32_t frames = 0;
  Bytes data;
};
void AppendChannelRecord(ResourceWriter& out, const ChunkChannelSpec& channel);

// Reel data of format 4, 5 or 7: the records, the short bindings of
// reel.channels (their words and data unused), rate, frames, events, then
// flags (5, 7) and the three format-7 values when flags bit 1 is set.
struct OldReelExtra {
  int32_t i = 0;
  float a = 0.0f;
  float b = 0.0f;
};
void AppendReelDataOld(ResourceWriter& out, int32_t format, const std::vector<ChunkChannelSpec>& records,
                       const AnimReelImage& reel, const OldReelExtra& extra, std::vector<std::string>& locals);

// The whole "animreel" body: version 3 names the reel (joins locals) and
// gives format 6; version 4 writes the format (6) first and no name.
// basePosition: the stream position the body will sit at.
Bytes WriteAnimReelBody(const AnimReelImage& reel, uint32_t version, const std::string& name,
                        std::vector<std::string>& locals, uint32_t basePosition = 0);
// A chunk-file resource "animreel" of version 4 named name.
ChunkFileResource AnimReelResourceChunk(const std::string& name, const AnimReelImage& reel);

}  // namespace tools
