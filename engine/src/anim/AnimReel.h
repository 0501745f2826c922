// Animation reels: one recorded motion, a table of keyed channels sampled at
// a frame rate, a frame count and timed events. Reels arrive as "animreel"
// chunks (AnimReelResource), are built from a reel-data record and are
// registered by name with the animation manager; cell groups build their
// own reels from the same record without registering them.
//
// The "animreel" chunk body is itself a chunk {tag "animreel", size,
// version}:
//   version 1, 0x10001, 0x20001: u16 name symbol; reel data of format =
//                                the version (which makes no record)
//   version 3: u16 name symbol; u16 format; reel data
//   version 4: reel data that starts with its own i32 format; the reel is
//              named by the loader's request
// Reel data by format (values aligned to their size):
//   4: i32 N, N channel sub-chunks; i32 M, M short bindings; f32 rate;
//      i32 frames; i32 K, K events
//   5: as 4, then i32 flags
//   6: i32 flags; i32 K, K events; f32 rate; i32 frames; i32 M; i32 S,
//      S bytes of raw channel data; M long bindings
//   7: as 5, then (flags bit 1) i32, f32, f32
// Event {i32 name symbol index, f32 time}; short binding {u16 target id,
// u8 group, u8 axis}; the long binding adds an i32 channel word.
//
// Channel key: axis | group << 8 | target id << 16, the table sorted by it.
// Target id bits 12-14: 0 a skeleton bone (its node id), 1-3 other targets.
#pragma once
#include <cstdint>

#include "anim/AnimChannel.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace vrk {

class AnimManager;
class Skeleton;

struct AnimReelEvent {
  Symbol name;
  float time = 0.0f;
};

struct AnimReelBinding {
  uint16_t target = 0;
  uint8_t group = 0;
  uint8_t axis = 0;
  uint32_t type = 0;  // channel word (long form only)
};

// One entry of a reel's channel table: the key's three fields, then the
// address of the channel's run-time object or, with bit 0 set, a constant.
struct ReelChannelEntry {
  uint8_t axis;
  uint8_t group;
  uint16_t target;
  uint32_t word;

  uint32_t Key() const { return static_cast<uint32_t>(axis) | static_cast<uint32_t>(group) << 8 | static_cast<uint32_t>(target) << 16; }
  bool IsConstant() const { return (word & 1u) != 0; }
  float Constant() const;
  ReelChannel* Channel() const { return IsConstant() ? nullptr : console::FromAddr<ReelChannel>(word); }
};
static_assert(sizeof(ReelChannelEntry) == 8, "a channel table entry is two words");

inline uint32_t ChannelKey(uint16_t target, uint8_t group, uint8_t axis) {
  return static_cast<uint32_t>(axis) | static_cast<uint32_t>(group) << 8 | static_cast<uint32_t>(target) << 16;
}

class AnimReelData : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimReel;
  static constexpr int32_t kMaxChannels = 2048;

  AnimReelData();
  ~AnimReelData() override;

  // format -1 reads the i32 format first. Formats 4 to 7 make a record;
  // any other makes none, silently. Data that does not fit the chunk (a
  // count or size past its end, too many bindings) is reported and makes
  // none.
  static RefPtr<AnimReelData> Read(ResourceInput& input, int32_t format);

  // Gives up the raw block (the caller frees it with FreeRaw).
  uint8_t* TakeRaw();
  static void FreeRaw(uint8_t* raw);

  int32_t format = 0;
  Array<AnimChannel> channels{kMemAnimReel};
  Array<AnimReelBinding> bindings{kMemAnimReel};
  Array<AnimReelEvent> events{kMemAnimReel};
  int32_t flags = 0;
  float rate = 0.0f;
  int32_t frameCount = 0;
  int32_t extraInt = 0;
  float extraA = 0.0f;
  float extraB = 0.0f;
  int32_t bindingCount = 0;  // format 6
  uint32_t rawSize = 0;
  console::Ptr32<uint8_t> raw;
  uint8_t ownsRaw = 0;

 private:
  bool ReadBody(ResourceInput& input);
  bool ReadEvents(ResourceInput& input);
};

class AnimReel : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimReel;
  static constexpr uint32_t kMaxCachedFrames = 90;
  static constexpr float kMinDuration = 0.033333f;
  // Usage word: users in bits 0-11, queued for release bit 12, age 13-15.
  static constexpr uint16_t kUsersMask = 0x0FFF;
  static constexpr uint16_t kQueued = 0x1000;

  // Builds the reel from the record (taking over its raw block); with a
  // manager, registers it. A record whose channels do not fit its raw block,
  // whose segment channels do not cover its frames, or that names an
  // unknown channel word, gives a reel without channels and a report
  // (IsValid false).
  AnimReel(AnimReelData* data, const Symbol& name, AnimManager* manager);
  ~AnimReel() override;

  bool IsValid() const { return valid_; }

  // Index of the channel with that key, or -1. hint: optional in/out table
  // index to scan forwards from; a found index stores index + 1 there.
  int32_t FindChannel(uint16_t target, uint8_t group, uint8_t axis, int32_t* hint = nullptr) const;
  // The value of a channel at a time; a constant entry's constant;
  // kNoChannelValue for a missing key.
  float Sample(uint16_t target, uint8_t group, uint8_t axis, const ChannelSamplePos* pos, float time) const;
  // value(t1) - value(t0): 0 for a constant entry, kNoChannelValue for a
  // missing key or index.
  float SampleDelta(uint16_t target, uint8_t group, uint8_t axis, float t0, float t1, const ChannelSamplePos* pos) const;
  float SampleDeltaAt(int32_t index, float t0, float t1, const ChannelSamplePos* pos) const;
  // Whether the flag channel (id, group 0, axis 8) exists and exceeds 0.001.
  bool IsFlagOn(uint16_t target, float time, const ChannelSamplePos* pos) const;

  // 0 without channels; else the longest animated channel, at least
  // kMinDuration.
  virtual float GetDuration() const;
  // ORs the reel's channel usage into bits.
  void GetUsageBits(uint32_t& bits, bool includeBones) const;
  // Per-bone channel index table for a skeleton: one word per bone.
  void BuildBoneMap(const Skeleton& skeleton, Array<uint32_t>& table, bool drive) const;
  // Each channel's per-player state size (constants 0); false (sizes left
  // empty) when the reel has a frame cache or no channel keeps state.
  bool GatherChannelStates(Array<uint32_t>& sizes) const;

  // Frame cache: reels of at most 90 frames outside cell groups.
  void AcquireFrameCache();
  void ReleaseFrameCache();
  // Frees the cache now and clears the usage word (the manager's release).
  void FreeFrameCache();
  // Frame-major decoded values of the animated channels (stride: the
  // animated count), or null.
  const float* GetFrameCache() const { return cache_.get(); }
  // After the values: per channel the address of its first cached value, or
  // the entry's constant word.
  uint32_t GetCacheEntry(int32_t index) const;

  void SetNames(const Symbol& name, const Symbol& cellGroup);
  // True when the first animated channel is a stream channel.
  bool IsType16Reel() const;

  const Symbol& GetName() const { return name_; }
  const Symbol& GetCellGroupName() const { return cellGroup_; }
  uint16_t GetChannelCount() const { return channelCount_; }
  uint16_t GetAnimatedCount() const { return animatedCount_; }
  uint16_t GetFrameCount() const { return frameCount_; }
  float GetRate() const { return rate_; }
  const ReelChannelEntry& GetEntry(int32_t i) const { return table_.get()[i]; }
  const Array<AnimReelEvent>& GetEvents() const { return events_; }
  uint16_t GetUsage() const { return usage_; }
  void SetUsage(uint16_t usage) { usage_ = usage; }

 protected:
  // For combined reels: name, rate, frame count and events only.
  AnimReel(const Symbol& name, float rate, uint16_t frameCount, const Array<AnimReelEvent>& events);
  void SetTable(ReelChannelEntry* table, uint16_t count);
  void Register(AnimManager* manager);
  float LongestChannel() const;

 private:
  bool BuildChannels(AnimReelData& data);
  void CountAnimated();
  float Evaluate(int32_t index, const ChannelSamplePos* pos, float time) const;
  void BuildFrameCache();

  Symbol name_;
  Symbol cellGroup_;
  uint16_t channelCount_ = 0;
  uint16_t frameCount_ = 0;
  float rate_ = 0.0f;
  console::Ptr32<uint8_t> raw_;
  console::Ptr32<ReelChannelEntry> table_;  // followed by the channel objects
  Array<AnimReelEvent> events_{kMemAnimReel};
  uint16_t usage_ = 0;
  uint16_t animatedCount_ = 0;
  console::Ptr32<float> cache_;
  bool valid_ = true;
};

// A reel made of two: B's channels over A's. It owns no channel data: its
// table points at A's and B's channel objects.
class CombinedAnimReel : public AnimReel {
 public:
  CombinedAnimReel(AnimReel* a, AnimReel* b, AnimManager* manager);
  ~CombinedAnimReel() override;
  // The smaller of frames / rate and the longest channel.
  float GetDuration() const override;

  AnimReel* GetBase() const { return a_.Get(); }
  AnimReel* GetOverlay() const { return b_.Get(); }

 private:
  RefPtr<AnimReel> a_;
  RefPtr<AnimReel> b_;
};

// The "animreel" resource type, made and owned by the animation manager.
class AnimReelResource : public ::ResourceType {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;

  explicit AnimReelResource(AnimManager* manager);
  ~AnimReelResource() override = default;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Reads one "animreel" chunk; the reel, or null.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  // The manager's reel of that name, or the reel read from the body.
  AnimReel* ReadReel(ResourceInput& input, const Symbol& name, int32_t format);

 private:
  console::Ptr32<AnimManager> manager_;
};

// Reel references in other resources: u16 reel name symbol, u16 cell-group
// name symbol. Without a cell group the manager's reel (or its missing-reel
// placeholder); with one, the reel of that cell group found through the
// finder the world installs (none installed, or no match: null).
using CellGroupReelFinder = AnimReel* (*)(const Symbol& cellGroup, const Symbol& reel);
void SetCellGroupReelFinder(CellGroupReelFinder finder);
RefPtr<AnimReel> ReadReelReference(ResourceInput& input);

}  // namespace vrk
