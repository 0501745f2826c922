// Animation channels: one animated scalar of a reel sampled at a fixed
// frame rate. Two forms exist:
//
// - run-time channel objects (ReelChannel and its five classes), built in
//   place, one after the other, in a reel's channel allocation; each points
//   into the reel's raw channel block and never copies it. The 32-bit
//   channel word of a binding names the encoding: 0 uncompressed floats,
//   8 linear segments, 12 8-bit samples, 16 stream reference, 20 cubic
//   segments; a word with bit 0 set is a constant (its bits are the f32)
//   and has no object at all.
// - chunk channel records (AnimChannel): sub-chunks "chan_unc", "chan_8bt",
//   "chan_lsg" and "chan_cst" of the older reel-data formats, read so that
//   those records parse; reels do not evaluate them.
//
// Raw-block layouts (little-endian, each channel's data 4-aligned, its size
// rounded up to a multiple of 4):
//   unc: f32 value[frames]
//   8bt: f32 base, f32 scale, u8 sample[frames]      value = s * scale + base
//   lsg: f32 base, f32 scale, f32 start, u16 S, u16 segment[S]
//        segment: bits 0-10 code c, bits 11-15 run length L; the value
//        rises by c * scale + base over L frames, linearly
//   cub: u16 S, S x {u16 frames - 1, half c0, c1, c2, c3}
//   stm: u32 channel index inside the bound animation stream
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "foundation/MemCategory.h"
#include "foundation/ResourceInput.h"

namespace vrk {

class AnimReel;

// Channel words of the long binding.
enum ReelChannelType : uint32_t {
  kChannelUnc = 0,
  kChannelLsg = 8,
  kChannel8bt = 12,
  kChannelStm = 16,
  kChannelCub = 20,
};

// What a channel evaluates to when it has no value: a stream channel whose
// player has no stream, or a key a reel does not have.
inline constexpr float kNoChannelValue = -999999.0f;

// 16-bit floats: IEEE binary16 layout, converted without rounding,
// infinities or NaNs. An exponent too small for a half gives a signed zero;
// the mantissa is truncated to its top 10 bits.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);

// The part of a layer player that channels read when they are evaluated.
struct ChannelSamplePos {
  int32_t frame = 0;       // current frame index
  float fraction = 0.0f;   // of the way to the next frame, [0, 1)
  Handle stream = 0;       // the animation stream the player reads, or 0
  int32_t step = 0;        // 1: no interpolation between frames
  // One word per channel of the reel: the address of the channel's
  // per-player state (CreateChannelState), or 0.
  console::Ptr32<uint32_t> states;
};

// The per-player place of a segment channel, so that playback moving
// forwards costs one segment step.
struct LinearCursor {
  uint16_t segment = 0;
  uint16_t firstFrame = 0;
  float value = 0.0f;  // the channel's value at firstFrame
};
struct CubicCursor {
  uint16_t segment = 0;
  uint16_t firstFrame = 0;
};

class ReelChannel {
 public:
  virtual ~ReelChannel() = default;
  virtual const void* GetData() const = 0;
  virtual uint32_t GetDataSize() const = 0;
  // The 8-character tag, e.g. "chan_unc".
  virtual const char* GetTag() const = 0;
  virtual uint32_t GetFrameCount() const = 0;
  virtual uint32_t GetChannelType() const = 0;
  // Seconds: (frames - 1) * 16384 / (int)rate, then / 16384. The reel gives
  // its frame count to the stream type.
  virtual float GetDuration(const AnimReel* reel, float rate) const;
  // The value at a time. state: the player's state for this channel (or
  // null); pos: the player's sample position (or null, then the frame and
  // fraction come from time * rate).
  virtual float Evaluate(void* state, const ChannelSamplePos* pos, float time, float rate) const = 0;
  virtual float GetFirstValue() const = 0;
  virtual void DegreesToRadians() = 0;
  virtual void RadiansToDegrees() {}
  // Per-player state, default allocator, category AnimReel; the caller
  // frees it. Null for types that keep none.
  virtual void* CreateChannelState() const { return nullptr; }
  // Size in bytes of the state CreateChannelState makes.
  virtual uint32_t GetChannelStateSize() const { return 0; }
  // Writes up to count values, every stride-th float of out.
  virtual void Decode(float* out, uint32_t count, uint32_t stride) const = 0;

  static constexpr float kDegToRad = 0.017453292f;
  static constexpr float kRadToDeg = 57.29578f;
};

// The size of the run-time object of a channel word in 32-bit words; 0 for
// a word that makes no object (a constant, or no channel type).
uint32_t GetReelChannelWords(uint32_t word);
// Whether a channel word is one a reel can hold: a constant or one of the
// five types.
bool IsKnownChannelWord(uint32_t word);

// What CreateReelChannel made of a binding.
enum class ReelChannelBuild {
  kMade,      // an object, or none for a word that makes none
  kPastData,  // the channel's data reaches past the raw block
  kBadRuns,   // segment runs that do not cover the frame count exactly
};

// Builds the object of word's type at objects and advances both cursors
// (the data cursor by the channel's data size). dataEnd bounds the raw
// block: data that would reach past it makes no object (kPastData). The
// segment types must cover the frames exactly: linear runs of 1 to 31
// frames adding up to frameCount - 1, cubic segments adding up to
// frameCount; otherwise no object (kBadRuns), since sampling and the frame
// cache would disagree past the runs' end. Without an object the cursors
// stay. A word that makes no object leaves the cursors and gives kMade with
// *made null.
ReelChannelBuild CreateReelChannel(uint32_t word, uint8_t*& objects, const uint8_t*& data, const uint8_t* dataEnd,
                                   uint32_t frameCount, uint32_t rate, ReelChannel** made);

// The chunk form of a channel (plain record, no virtual operations).
class AnimChannel {
 public:
  static constexpr MemCategory kCategory = kMemAnimReel;

  AnimChannel();
  // Every field; owned data is copied and owned by the copy.
  AnimChannel(const AnimChannel& other);
  AnimChannel& operator=(const AnimChannel& other);
  ~AnimChannel();

  // Reads one sub-chunk; always ends at the sub-chunk's end. 0 on success,
  // 1 for a tag it does not know (reported) or data cut short.
  int Read(ResourceInput& input, int format);

  const ChunkTag& GetTag() const { return tag_; }
  float GetRate() const { return rate_; }
  uint32_t GetFrameCount() const { return frameCount_; }
  uint32_t GetDataSize() const { return dataSize_; }
  const uint8_t* GetData() const { return data_.get(); }
  bool OwnsData() const { return ownsData_ != 0; }

 private:
  void FreeData();
  void CopyFrom(const AnimChannel& other);

  uint8_t ownsData_ = 0;
  ChunkTag tag_;
  float rate_ = -1.0f;
  uint32_t frameCount_ = 0;
  uint32_t dataSize_ = 0;
  console::Ptr32<uint8_t> data_;
};

}  // namespace vrk
