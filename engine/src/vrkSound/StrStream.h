// Streamed sounds: long sounds (music, speech, ambiences) played from their
// files through the stream layer (vrkSound/ps2/Streams.h) instead of from
// sound memory. An instance opens one stream when it starts and drives its
// gains as a sound effect drives its voice. Only a few streams play at
// once: the sound manager's "MaxAudioStreams" is a budget of stream
// channels, which a stream of higher priority may take from streams of
// lower priority; looping streams that find no room wait and are retried.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SpatialSound.h"
#include "vrkSound/ps2/Streams.h"

namespace vrk {

class SoundRamp;
class StrStreamInst;

class StrStream : public Sound {
 public:
  // Flag bits.
  static constexpr uint32_t kLooping = 1u << 0;
  static constexpr uint32_t kDistanceCull = 1u << 1;
  static constexpr uint32_t kCellDistance = 1u << 2;
  // The file kind of stream files.
  static constexpr int kStreamFileKind = 20;

  explicit StrStream(const Symbol& name);

  StrStream* AsStrStream() override { return this; }
  // Reads the shared keys and "samplecount", "channelcount", "samplerate"
  // and "looping". The stream file is not needed until a start.
  bool Load(const KeywordSet& definition) override;

  // The stream file's resource name: the wave name, else the asset's own.
  const Symbol& GetStreamName() const;
  const Symbol& GetWaveName() const { return keys_.waveName; }
  uint8_t GetPriority() const { return keys_.priority; }
  uint32_t GetFlags() const { return flags_; }
  bool IsLooping() const { return (flags_ & kLooping) != 0; }
  float GetVolume() const { return keys_.volume; }
  float GetPitch() const { return keys_.pitch; }
  float GetPan() const { return keys_.pan; }
  float GetMaxDistance() const { return keys_.maxDistance; }
  float GetReverbSend() const { return keys_.reverbSend; }
  // The stream channels an instance takes from the budget.
  uint8_t GetChannelCount() const { return channelCount_; }
  int32_t GetSampleCount() const { return sampleCount_; }
  int32_t GetSampleRate() const { return sampleRate_; }

 protected:
  SoundInst* NewInstance() override;

 private:
  SpatialKeys keys_;
  uint32_t flags_ = kDistanceCull;
  uint8_t channelCount_ = 0;
  int32_t sampleCount_ = 0;
  int32_t sampleRate_ = 0;
};

class StrStreamInst : public SpatialSoundInst, public SndStreamOwner {
 public:
  // Instance flag bits.
  static constexpr uint32_t kStartFailed = 0x001;
  static constexpr uint32_t k3D = 0x002;
  static constexpr uint32_t kInPlaying = 0x004;
  static constexpr uint32_t kInWaiting = 0x008;
  static constexpr uint32_t kOnChannel = 0x010;
  static constexpr uint32_t kStopping = 0x020;
  static constexpr uint32_t kStartVolume = 0x040;
  static constexpr uint32_t kStarted = 0x080;
  static constexpr uint32_t kCellDistance = 0x100;
  static constexpr uint32_t kNoDistanceCull = 0x200;
  // Gains that move further than this glide over the same time.
  static constexpr float kRampStep = 0.3f;
  static constexpr float kRampSeconds = 0.3f;

  explicit StrStreamInst(StrStream* asset);
  // Stops the stream.
  ~StrStreamInst() override;

  void OnParamChanged(int32_t kind, const SoundParams& parent) override;
  void Release() override;
  Sound* GetSound() override { return asset_.Get(); }
  void Start() override;
  void StopNow() override;
  // Waiting, or the stream is playing.
  bool IsPlaying() override;
  void Pause(bool paused) override;
  // Set once the stream first started on a channel.
  bool IsMarked() override { return (flags_ & kStarted) != 0; }
  // Whether the budget has room for this stream.
  bool CanStart() override;
  // No stream, or its first data are in sound memory.
  bool IsReady() override;
  void RefreshVolume() override { SetStreamGains(lastLeft_, lastRight_, false); }
  void DisableDistanceCull() override { flags_ |= kNoDistanceCull; }

  // The stream layer's notices, and the hooks they call.
  static void ChannelStartedCallBack(StreamStruct* stream, int channel);
  static void ChannelLostCallBack(int channel);
  virtual void OnChannelStarted() { flags_ |= kStarted; }
  virtual void OnChannelLost() {}

  // The asset's priority, lowered by up to 50 with the distance from the
  // listener for a positioned instance.
  uint8_t GetEffectivePriority() const;
  // Seconds of the stream: the largest float when looping, else the sample
  // count over the rate (the stream's own while on a channel).
  float GetPlayingLength() const;

  StrStream* GetAsset() const { return asset_.Get(); }
  StreamStruct* GetStream() const { return stream_; }
  uint32_t GetFlags() const { return flags_; }
  SoundRamp* GetRamp() const { return ramp_; }

 private:
  friend class StrStreamType;
  friend class SpatialLists<StrStreamInst>;

  bool Culls() const;
  // Opens the stream under its resolved name, then under the platform's
  // folder; false when neither opens.
  bool CreateStream();
  void Apply2D(const SoundParams& parent, bool ramp);
  // Sets the 3D gains; true when out of range and culled.
  bool Update3D(const SoundParams& parent);
  void SetStreamGains(float left, float right, bool ramp);
  void SendReverb(const SoundParams& parent);
  void DeleteRamp();
  uint32_t Channels() const { return asset_->GetChannelCount(); }

  RefPtr<StrStream> asset_;
  StreamStruct* stream_ = nullptr;
  // 3D until a start in 2D: a position set before the start is kept.
  uint32_t flags_ = k3D;
  SoundRamp* ramp_ = nullptr;
  float rampLeft_ = 0.0f;  // where the ramp goes
  float rampRight_ = 0.0f;
  StrStreamInst* previous_ = nullptr;
  StrStreamInst* next_ = nullptr;
};

// The type "strstream": creates StrStreams, keeps the playing and waiting
// instances (lip streams among them) and shares out the stream budget.
class StrStreamType : public SoundType {
 public:
  static constexpr uint32_t kPlayingVisits = 2;
  static constexpr uint32_t kWaitingVisits = 15;

  StrStreamType();
  ~StrStreamType() override;

  Sound* CreateSound(const Symbol& name) override { return new StrStream(name); }
  void Update(float dt) override;
  void PauseGroup(bool paused, SoundGroup* group) override { lists_.PauseGroup(paused, group); }
  void StopAll() override { lists_.StopAll(); }

  // The live type, or null.
  static StrStreamType* Get();

  // Whether a stream of effective priority `priority` taking `channels`
  // channels fits the budget, counting lower-priority streams as room.
  bool HasRoom(uint8_t priority, uint32_t channels) const;
  // Stops lower-priority streams, lowest first, until the new one fits:
  // the number stopped, 0 when it fitted already, -1 when it cannot fit.
  int32_t MakeRoom(uint8_t priority, uint32_t channels, bool gentle);

  using List = SpatialLists<StrStreamInst>::List;
  const List& Playing() const { return lists_.Playing(); }
  const List& Waiting() const { return lists_.Waiting(); }

 private:
  friend class StrStreamInst;

  uint32_t Budget() const;

  SpatialLists<StrStreamInst> lists_;
};

}  // namespace vrk
