// The player of one layer of an animation instance: it runs the animation
// class's state machine for the layer (AnimStateMachine), plays sequences
// step by step and each clip of a reel with its speed, blend lead-in and
// events, keeps the reel state that channels are sampled with, and works
// out the root motion of each step. The layer's filter (a ReelFilter while
// a clip plays) samples the player's current clip.
#pragma once
#include <cstdint>

#include "anim/AnimChannel.h"
#include "anim/AnimClass.h"
#include "anim/AnimFilter.h"
#include "anim/Skeleton.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AnimationInst;
class AnimReel;
class BoneMask;
class LayerFilterTable;

class AnimLayerPlayer : public CategoryAllocated<AnimLayerPlayer> {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;

  // What a caller may change about the next clip start.
  struct Override {
    static constexpr uint32_t kPending = 1u << 0;
    static constexpr uint32_t kInOffset = 1u << 1;
    static constexpr uint32_t kOutOffset = 1u << 2;
    uint32_t flags = 0;
    float start = -1.0f;  // negative: none
    float inOffset = 0.0f;
    float outOffset = 0.0f;
  };

  // AdvanceSequence results.
  static constexpr int32_t kRunning = 0;
  static constexpr int32_t kNewStep = 1;
  static constexpr int32_t kSequenceEnded = 3;
  // Root-motion flag word at construction (above the nine component bits).
  static constexpr uint16_t kRootFlags = 0x2000;

  AnimLayerPlayer();
  // Constructs and binds.
  AnimLayerPlayer(AnimationInst* instance, LayerFilterTable* table, int32_t layer);
  // Releases the reel's frame cache, the channel states and a private clip.
  ~AnimLayerPlayer();
  AnimLayerPlayer(const AnimLayerPlayer&) = delete;
  AnimLayerPlayer& operator=(const AnimLayerPlayer&) = delete;

  // The layer number, the table holding the layer's filter (the instance's
  // own when none is given) and the instance.
  void Bind(AnimationInst* instance, int32_t layer, LayerFilterTable* table = nullptr);

  // Starts clip with blend (the clip's own when null); returns 1.
  int32_t PlayClip(const AnimClip* clip, const AnimBlend* blend, void* context);
  // Advances the clip by dt, leaving in dt the time it did not use; writes
  // the step's root motion when motion is given. 1 when the clip's end was
  // reached.
  int32_t Advance(float& dt, BoneTransform* motion, void* context);
  void PlayStep(const AnimStep* step, const AnimBlend* blend, void* context);
  void PlaySequence(const AnimSequence* sequence, const AnimBlend* blend, void* context);
  // kRunning, kNewStep or kSequenceEnded.
  int32_t AdvanceSequence(float& dt, BoneTransform* motion, void* context);

  // A channel's value at time from the current reel (kNoChannelValue when
  // the reel lacks it); without a reel the neutral value of the component.
  float Sample(BoneRef key, uint8_t group, uint8_t axis, float time) const;
  // value(t1) - value(t0) of channel index of the current reel.
  float SampleDeltaAt(int32_t channel, float t0, float t1) const;
  // The value of channel index of the current reel at time: from the frame
  // cache when the reel has one, else from the channel with this player's
  // state for it; pos gives frame and fraction (null: time * rate).
  float ChannelValue(int32_t channel, float time, const ChannelSamplePos* pos) const;

  // The override record, made on first use; null without memory.
  Override* GetOverride();
  // Gives the player a private copy of its current clip to change; false
  // without a clip or memory.
  bool MakeClipPrivate();
  // Makes clip current, freeing a previous private copy.
  void SetClip(const AnimClip* clip);

  // Whether the time stands at the clip's end: out for a positive speed,
  // in otherwise (a still clip stands there once its lead-in is over,
  // though Advance never reports it ended).
  bool IsClipAtEnd() const;
  // Whether the current sequence stands at its terminating step.
  bool IsAtTerminator() const;

  AnimationInst* GetInstance() const { return instance_; }
  LayerFilterTable* GetTable() const { return table_; }
  int32_t GetLayer() const { return layer_; }  // -1 for a player without a fixed layer
  // The class of the player's table, or null.
  const AnimClassData* GetClassData() const;

  float GetTime() const { return time_; }
  void SetTime(float time);
  float GetNoiseClock() const { return noiseClock_; }
  float GetStartTime() const { return startTime_; }
  const AnimClip* GetClip() const { return clip_; }
  const AnimClip* GetClassClip() const { return classClip_; }
  AnimReel* GetReel() const { return reel_.Get(); }
  const AnimBlend* GetBlend() const { return blend_; }
  float GetWindowStart() const { return windowStart_; }
  float GetWindowEnd() const { return windowEnd_; }
  const ChannelSamplePos& GetSamplePos() const { return pos_; }
  int16_t GetRootChannel() const { return rootChannel_; }
  uint16_t GetRootMask() const { return rootMask_; }

  const AnimSequence* GetSequence() const { return sequence_; }
  const AnimStep* GetStep() const { return step_; }
  float GetSequenceTime() const { return sequenceTime_; }
  const AnimState* GetState() const { return state_; }
  const AnimState* GetPendingState() const { return pending_; }
  const AnimAction* GetExitAction() const { return exitAction_; }
  bool IsFilterDriven() const { return filterDriven_ != 0; }
  // For the instance about to destroy the player: true when the state
  // machine is running on it, which then deletes it when that run ends.
  bool DeferDestroy() {
    if (busy_ == 0) return false;
    doomed_ = 1;
    return true;
  }
  void SetFilterDriven(bool on) { filterDriven_ = on ? 1 : 0; }

  // The bone mask of the current clip, with which filters claim bones.
  const BoneMask* GetClipMask() const { return clipMask_; }
  void SetClipMask(const BoneMask* mask) { clipMask_ = mask; }

 private:
  friend class AnimStateMachine;

  void FreePrivateClip();
  void ChangeReel(AnimReel* reel);
  void FreeChannelStates();
  void BuildChannelStates();
  // Frame and fraction of time in the reel, kept between the clip's first
  // and last frames.
  void PositionReelState(float time);
  void ApplyOverride(float& start);
  // The clip's events and the reel's events in (t0, t1].
  void FireClipEvents(float t0, float t1, void* context);
  void AddRootMotion(BoneTransform& motion, float t0, float t1) const;
  // Binds the instance's newly attached stream when reel is a stream reel.
  void BindStream();

  float time_ = 0.0f;
  float noiseClock_ = 0.0f;
  float startTime_ = 0.0f;
  const AnimClip* clip_ = nullptr;
  const AnimClip* classClip_ = nullptr;
  AnimClip* privateClip_ = nullptr;  // clip_ when the player changed its clip
  Override* override_ = nullptr;
  const AnimBlend* blend_ = nullptr;
  float windowStart_ = 0.0f;
  float windowEnd_ = 0.0f;
  float firstFrame_ = 0.0f;
  float lastFrame_ = -1.0f;
  ChannelSamplePos pos_;
  WeakRef stream_;  // the stream pos_ names
  RefPtr<AnimReel> reel_;
  Array<uint32_t> channelStates_{kMemAnimationInst};
  AnimationInst* instance_ = nullptr;
  LayerFilterTable* table_ = nullptr;
  int16_t rootChannel_ = 0;
  uint16_t rootMask_ = kRootFlags;
  int32_t layer_ = -1;
  const BoneMask* clipMask_ = nullptr;

  const AnimSequence* sequence_ = nullptr;
  const AnimStep* step_ = nullptr;
  float sequenceTime_ = 0.0f;
  const AnimState* state_ = nullptr;
  const AnimState* pending_ = nullptr;
  const AnimAction* exitAction_ = nullptr;
  uint8_t filterDriven_ = 0;
  uint8_t sequenceDone_ = 0;
  uint8_t atStart_ = 0;  // the clip has not yet moved off its start  // a run without a terminating step has ended
  // Set while the state machine runs on the player; a stop that would
  // destroy it meanwhile marks it doomed and the outermost run deletes it.
  uint8_t busy_ = 0;
  uint8_t doomed_ = 0;
};

}  // namespace vrk
