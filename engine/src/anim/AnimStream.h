// Animation streams: long animations read from a file while they play.
// Reels whose channels are of the stream type read their values from the
// stream their player has bound; the animation manager keeps the open
// streams by weak handle and advances them every update.
//
// The file (little-endian, read front to back through a ring buffer):
//   header, 20 bytes: u32 (not read), u32 frame count, u32 channel count,
//     u32 frame size in bytes, f32 frame rate
//   one 16-byte record per channel: u32 byte offset within a frame record,
//     f32 bias, f32 scale, f32 initial value
//   frame records of frame-size bytes. A channel with bias and scale 0
//     stores a raw f32 at its offset; any other channel one u8 delta code
//     (value += code * scale + bias per frame). Frame 0 is the initial
//     value; frame k >= 1 comes from frame record k - 1.
//
// Delta channels are decoded incrementally at 30 frames per second of
// playback time; playback never runs past the frame records that have
// arrived in the ring. A stream the manager opened keeps itself alive until
// its last user leaves while no holder is set; it then leaves the manager's
// map and is freed with its last counted reference.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"

class FileStream;

namespace vrk {

struct ChannelSamplePos;

class AnimStream : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimReel;
  static constexpr int32_t kUnitBytes = 2048;
  static constexpr int32_t kHeaderBytes = 20;
  static constexpr int32_t kChannelBytes = 16;
  // The largest ring a caller may ask for, in units (2 MB).
  static constexpr int32_t kMaxUnits = 1024;
  // Delta channels are decoded at this rate of playback time.
  static constexpr float kDecodeRate = 30.0f;

  struct Channel {
    uint32_t offset = 0;
    float bias = 0.0f;
    float scale = 0.0f;
    float value = 0.0f;  // the initial value; a delta channel's running value
    bool IsRaw() const { return bias == 0.0f && scale == 0.0f; }
  };

  // A stream without a file: it samples 0 and never plays.
  AnimStream() = default;
  // Allocates a ring of units x 2048 bytes (a power of two, at most
  // kMaxUnits) and opens the stream; a bad size leaves it without a file.
  AnimStream(const char* name, int32_t units);
  ~AnimStream() override;
  AnimStream(const AnimStream&) = delete;
  AnimStream& operator=(const AnimStream&) = delete;

  // (Re)opens the stream by name from its start: the file of the
  // animation-stream kind, from the mounted archive when there is one. A
  // file that does not open leaves the stream without a file; one whose
  // header or channel records are unusable is reported and left too.
  bool Open(const char* name);
  bool HasFile() const { return file_ != nullptr; }

  // Advances playback by dt; 1 while the stream has a file and plays.
  virtual int32_t Update(float dt);
  // A channel's value at the playback time (0 without a file or for a
  // channel outside the stream).
  virtual float Sample(uint32_t channel, void* state, const ChannelSamplePos* pos);

  // Users (keyed by their owner) and the holder keep the stream alive; the
  // last of them to leave removes it from the manager and lets it go.
  void AddUser(const void* key);
  void RemoveUser(const void* key);
  // Stores a user's wanted time and starts playback when it was not
  // playing; ignored while held.
  void SetUserTime(const void* key, float time);
  void SetHolder(const void* holder) { holder_ = holder; }
  void ClearHolder();
  const void* GetHolder() const { return holder_; }
  // Stops playback; a non-zero value holds it stopped.
  void Hold(int32_t value);
  // The manager's hold on a stream it opened: the stream keeps itself alive
  // until LeaveIfUnused finds it without users and holder, or until the
  // manager abandons it as it shuts down.
  void KeepAlive();
  void Abandon();

  int32_t GetChannelCount() const { return channelCount_; }
  int32_t GetFrameCount() const { return frameCount_; }
  float GetRate() const { return rate_; }
  float GetDuration() const { return duration_; }
  float GetTime() const { return time_; }
  bool IsPlaying() const { return time_ >= 0.0f; }
  int32_t GetUserCount() const { return static_cast<int32_t>(users_.size()); }
  // The time a user asked for (-1 when it never did, or for no user).
  float GetUserTime(const void* key) const;
  const Channel* GetChannel(int32_t i) const { return i >= 0 && i < channels_.GetCount() ? &channels_[i] : nullptr; }

 private:
  void CloseFile();
  bool AllocateRing(int32_t units);
  // Steps the file until bytes of the file have arrived; false when the
  // stream ends or fails first.
  bool WaitFor(int32_t bytes);
  void ReadRing(int64_t position, void* out, int32_t count) const;
  float RawValue(const Channel& c, int32_t record) const;
  float Delta(const Channel& c, int32_t record) const;
  int64_t RecordPosition(int32_t record) const { return frameOffset_ + static_cast<int64_t>(record) * frameSize_; }
  // Takes the header and channel records; false (reported) when unusable.
  bool ReadHead(const char* name);
  void Consume(int32_t position);
  int32_t AvailableFrames() const;
  void LeaveIfUnused();

  struct User {
    float wanted = -1.0f;
  };

  int32_t channelCount_ = 0;
  int32_t frameCount_ = 0;
  float rate_ = 0.0f;
  Array<Channel> channels_{kMemAnimReel};
  FileStream* file_ = nullptr;
  int32_t ringSize_ = 0;
  uint8_t* ring_ = nullptr;
  int32_t lastDecoded_ = 1;
  int32_t consumed_ = 0;
  int32_t frameOffset_ = 0;
  int32_t frameSize_ = 0;
  int32_t arrived_ = 0;
  float accumulated_ = 0.0f;
  float time_ = -1.0f;
  float duration_ = 0.0f;
  Map<const void*, User> users_{kMemStlMap};
  const void* holder_ = nullptr;
  uint8_t hold_ = 0;
  uint8_t alive_ = 0;  // the stream holds a reference to itself
};

}  // namespace vrk
