// Writer of animation stream files: a 20-byte header {u32 0, u32 frame
// count, u32 channel count, u32 frame size, f32 rate}, one 16-byte record
// per channel {u32 offset in a frame record, f32 bias, f32 scale, f32
// initial value}, then the frame records. A channel with bias and scale 0
// holds a raw f32 per frame record, any other a u8 delta code.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct AnimStreamChannelRecord {
  uint32_t offset = 0;
  float bias = 0.0f;
  float scale = 0.0f;
  float initial = 0.0f;
};

// Every field as it goes into the file, so that tests can write bad ones.
struct AnimStreamImage {
  uint32_t frames = 0;
  uint32_t frameSize = 0;
  float rate = 30.0f;
  std::vector<AnimStreamChannelRecord> channels;
  std::vector<uint8_t> records;  // the frame records, back to back
};

// One channel to lay out: raw (bias and scale 0) with an f32 per frame
// record, or delta with a code per frame record.
struct AnimStreamChannel {
  float bias = 0.0f;
  float scale = 0.0f;
  float initial = 0.0f;
  std::vector<float> raw;
  std::vector<uint8_t> codes;
};

// Lays the channels out one after another in the frame record (4 bytes
// for a raw channel, 1 for a delta one, the record padded to 4 bytes) with
// `records` frame records (missing values are 0).
AnimStreamImage LayOutAnimStream(float rate, uint32_t frames, const std::vector<AnimStreamChannel>& channels,
                                 uint32_t records);
std::vector<uint8_t> WriteAnimStream(const AnimStreamImage& image);

}  // namespace tools
