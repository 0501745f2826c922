// Sound effects: a sample in SPU RAM played on one SPU2 voice per instance,
// in 2D (volume and pan) or 3D (distance and direction from the listener),
// with priority, distance culling, reverb send and an optional attack and
// release envelope. Instances that get no voice or fall out of range wait
// in the "effect" type's waiting list when their sample loops, and are
// retried a few at a time each frame.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "vrkSound/Sample.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SpatialSound.h"

namespace vrk {

class SoundEffectInst;

class SoundEffect : public Sound {
 public:
  // Flag bits.
  static constexpr uint32_t kDistanceCull = 1u << 0;
  static constexpr uint32_t kCellDistance = 1u << 1;
  static constexpr int kAttackShift = 3;   // bits 3 ... 6: attack time selectors
  static constexpr int kReleaseShift = 7;  // bits 7 ... 10: release time selectors
  static constexpr float kTimes[4] = {0.2f, 0.5f, 1.0f, 2.0f};
  static constexpr float kDefaultMaxDistance = SpatialKeys::kDefaultMaxDistance;

  explicit SoundEffect(const Symbol& name);

  SoundEffect* AsSoundEffect() override { return this; }
  // Reads the effect's keys and finds its sample; false without a sample.
  bool Load(const KeywordSet& definition) override;
  // The sample's data size.
  virtual uint32_t GetDataSize();

  const Symbol& GetWaveName() const { return keys_.waveName; }
  uint8_t GetPriority() const { return keys_.priority; }
  uint32_t GetFlags() const { return flags_; }
  float GetVolume() const { return keys_.volume; }
  float GetPitch() const { return keys_.pitch; }
  float GetPan() const { return keys_.pan; }
  float GetMaxDistance() const { return keys_.maxDistance; }
  float GetReverbSend() const { return keys_.reverbSend; }
  Sample* GetSample() const { return sample_.Get(); }
  // The lowest set selector's duration, 0 with none.
  float GetAttackTime() const { return SelectedTime(kAttackShift); }
  float GetReleaseTime() const { return SelectedTime(kReleaseShift); }

 protected:
  // Marks the sample as used by an effect.
  SoundInst* NewInstance() override;

 private:
  float SelectedTime(int shift) const;

  SpatialKeys keys_;
  uint32_t flags_ = kDistanceCull;
  RefPtr<Sample> sample_;
};

class SoundEffectInst : public SpatialSoundInst {
 public:
  // Instance flag bits.
  static constexpr uint32_t k3D = 0x01;
  static constexpr uint32_t kInPlaying = 0x02;
  static constexpr uint32_t kInWaiting = 0x04;
  static constexpr uint32_t kCellDistance = 0x10;
  static constexpr uint32_t kNoDistanceCull = 0x20;

  // Starts with the asset's volume, pitch, pan, maximum distance and reverb
  // send as its own parameters.
  explicit SoundEffectInst(SoundEffect* effect);
  ~SoundEffectInst() override;

  void OnParamChanged(int32_t kind, const SoundParams& parent) override;
  void Release() override;
  Sound* GetSound() override { return effect_.Get(); }
  void Start() override;
  // Releases the envelope when there is one, else stops at once.
  void Stop() override;
  void StopNow() override;
  bool IsPlaying() override { return (flags_ & kInWaiting) != 0 || voice_ >= 0; }
  void Pause(bool paused) override;
  void RefreshVolume() override { SetGains(lastLeft_, lastRight_); }
  void DisableDistanceCull() override { flags_ |= kNoDistanceCull; }

  int32_t GetVoice() const { return voice_; }
  uint32_t GetFlags() const { return flags_; }
  // The playback rate the pitches give (0 out of range).
  float ComputeFrequency(const SoundParams& parent) const;

 private:
  friend class EffectSoundType;
  friend class SpatialLists<SoundEffectInst>;

  // Whether the cull rule applies: the asset culls and the instance allows it.
  bool Culls() const;
  void Apply2D(const SoundParams& parent);
  // Sets the 3D gains; true when the instance is out of range and culled.
  bool Update3D(const SoundParams& parent);
  void SetGains(float left, float right);
  void SendReverb(const SoundParams& parent);
  static void OnVoiceLost(int voice);

  RefPtr<SoundEffect> effect_;
  int32_t voice_ = -1;
  uint32_t flags_ = k3D;
  SoundEffectInst* previous_ = nullptr;
  SoundEffectInst* next_ = nullptr;
};

// The type "effect": creates SoundEffects and drives the instances in its
// playing and waiting lists a bounded number a frame.
class EffectSoundType : public SoundType {
 public:
  static constexpr uint32_t kPlayingVisits = 10;
  static constexpr uint32_t kWaitingVisits = 15;

  EffectSoundType();
  ~EffectSoundType() override;

  Sound* CreateSound(const Symbol& name) override { return new SoundEffect(name); }
  void Update(float dt) override;
  void PauseGroup(bool paused, SoundGroup* group) override;
  void StopAll() override;

  // The live type, or null.
  static EffectSoundType* Get();

  using List = SpatialLists<SoundEffectInst>::List;
  const List& Playing() const { return lists_.Playing(); }
  const List& Waiting() const { return lists_.Waiting(); }

 private:
  friend class SoundEffectInst;

  SpatialLists<SoundEffectInst> lists_;
};

}  // namespace vrk
