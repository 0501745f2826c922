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
  static constexpr float kDefaultMaxDistance = 2800.0f;

  explicit SoundEffect(const Symbol& name);

  SoundEffect* AsSoundEffect() override { return this; }
  // Reads the effect's keys and finds its sample; false without a sample.
  bool Load(const KeywordSet& definition) override;
  // The sample's data size.
  virtual uint32_t GetDataSize();

  const Symbol& GetWaveName() const { return waveName_; }
  uint8_t GetPriority() const { return priority_; }
  uint32_t GetFlags() const { return flags_; }
  float GetVolume() const { return volume_; }
  float GetPitch() const { return pitch_; }
  float GetPan() const { return pan_; }
  float GetMaxDistance() const { return maxDistance_; }
  float GetReverbSend() const { return reverbSend_; }
  Sample* GetSample() const { return sample_.Get(); }
  // The lowest set selector's duration, 0 with none.
  float GetAttackTime() const { return SelectedTime(kAttackShift); }
  float GetReleaseTime() const { return SelectedTime(kReleaseShift); }

 protected:
  // Marks the sample as used by an effect.
  SoundInst* NewInstance() override;

 private:
  float SelectedTime(int shift) const;

  Symbol waveName_;
  uint8_t priority_ = 0;
  uint32_t flags_ = kDistanceCull;
  float volume_ = 1.0f;
  float pitch_ = 0.0f;
  float pan_ = 0.0f;
  float maxDistance_ = kDefaultMaxDistance;
  float reverbSend_ = 0.0f;
  RefPtr<Sample> sample_;
};

class SoundEffectInst : public SoundInst {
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
  float GetLastLeft() const { return lastLeft_; }
  float GetLastRight() const { return lastRight_; }
  // The playback rate the pitches give (0 out of range).
  float ComputeFrequency(const SoundParams& parent) const;

 private:
  friend class EffectSoundType;

  // Where the instance is heard from, relative to the listener.
  struct ListenerData {
    bool hasListener = false;
    bool outOfRange = false;
    Vector3 listener;
    Vector3 direction;
    float distanceSquared = 0.0f;
    float maxDistance = 0.0f;
  };

  ListenerData ComputeListenerData(const SoundParams& parent) const;
  // Whether the cull rule applies: the asset culls and the instance allows it.
  bool Culls() const;
  bool IsAudible(const SoundParams& parent) const;
  void Apply2D(const SoundParams& parent);
  // Sets the 3D gains; true when the instance is out of range and culled.
  bool Update3D(const SoundParams& parent);
  void SetGains(float left, float right);
  void SendReverb(const SoundParams& parent);
  // The visit rule of cell-distance instances: true on every eighth visit.
  bool CountVisit();
  static void OnVoiceLost(int voice);

  RefPtr<SoundEffect> effect_;
  int32_t voice_ = -1;
  uint32_t flags_ = k3D;
  uint8_t visits_ = 0;
  float lastLeft_ = 1.0f;
  float lastRight_ = 1.0f;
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

  struct List {
    SoundEffectInst* head = nullptr;
    SoundEffectInst* cursor = nullptr;
    uint32_t count = 0;
  };
  const List& Playing() const { return playing_; }
  const List& Waiting() const { return waiting_; }

 private:
  friend class SoundEffectInst;

  void Link(SoundEffectInst* instance, bool waiting);
  // Takes the instance out of whichever list holds it.
  void Unlink(SoundEffectInst* instance);
  template <class Visit>
  void Walk(List& list, uint32_t most, Visit visit);

  List playing_;
  List waiting_;
};

}  // namespace vrk
