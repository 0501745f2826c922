// Sound instances: one occurrence of a Sound in the sound tree, and the two
// time-driven objects instances own, the level envelope and the two-value
// ramp. Instances that want per-frame updates or that were handed over to
// the sound manager sit in the global active list, which the manager walks
// a bounded share at a time (SoundManager::Update). Every walk of the active,
// envelope and ramp lists goes through a cursor that removals move on, so an
// instance may stop, unlink or delete itself while a walk is under way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vrkSound/SoundNode.h"

namespace vrk {

class Sound;
class SoundInst;

// Envelopes and ramps come from the default allocator ("Sound Inst").
struct SoundInstAllocated {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

// The global list of the envelopes (or of the ramps), newest first: members
// link themselves when made and unlink when destroyed. StepAll steps each
// through a cursor that removals move on, so a step may delete its member.
template <class T>
class SteppedList {
 public:
  SteppedList(const SteppedList&) = delete;
  SteppedList& operator=(const SteppedList&) = delete;

  static void StepAll(float dt) {
    for (SteppedList* member = s_first; member != nullptr; member = s_stepNext) {
      s_stepNext = member->next_;
      static_cast<T*>(member)->Step(dt);
    }
    s_stepNext = nullptr;
  }
  static T* GetFirst() { return static_cast<T*>(s_first); }

 protected:
  SteppedList() {
    next_ = s_first;
    if (s_first) s_first->previous_ = this;
    s_first = this;
  }
  ~SteppedList() {
    if (s_stepNext == this) s_stepNext = next_;
    if (previous_) previous_->next_ = next_;
    else s_first = next_;
    if (next_) next_->previous_ = previous_;
  }

 private:
  SteppedList* next_ = nullptr;
  SteppedList* previous_ = nullptr;
  static inline SteppedList* s_first = nullptr;
  static inline SteppedList* s_stepNext = nullptr;
};

// The level envelope of an instance: attack from 0 to attackLevel, decay to
// 1.0, sustain, and on release a fall from 1.0 to 0 that stops the owner.
class SoundEnvelope : public SoundInstAllocated, public SteppedList<SoundEnvelope> {
 public:
  enum State : int32_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

  // Linked at the head of the envelope list. Without an attack it starts at
  // level 1.0, in the decay when there is one, else in the sustain.
  SoundEnvelope(SoundInst* owner, float attackTime, float attackLevel, float decayTime, float releaseTime);

  // Advances by dt seconds unless the owner is paused or not playing.
  void Step(float dt);
  // Enters the release (once); without a release time the owner stops now.
  void Release();

  int32_t GetState() const { return state_; }
  float GetElapsed() const { return elapsed_; }
  float GetLevel() const { return level_; }
  SoundInst* GetOwner() const { return owner_; }

 private:
  SoundInst* owner_;
  int32_t state_ = kAttack;
  float elapsed_ = 0.0f;
  float level_ = 0.0f;
  float attackTime_;
  float attackLevel_;
  float decayTime_;
  float releaseTime_;
};

// Two values moving linearly from (a0, b0) to (a1, b1) over duration
// seconds while the owner plays; a finished ramp keeps handing out its end
// values until its owner deletes it.
class SoundRamp : public SoundInstAllocated, public SteppedList<SoundRamp> {
 public:
  // Linked at the head of the ramp list.
  SoundRamp(SoundInst* owner, float a0, float a1, float b0, float b1, float duration);

  // Starts again from (a0, b0), keeping the duration.
  void Restart(float a0, float a1, float b0, float b1);
  // Advances by dt seconds unless the owner is paused or not playing, then
  // has the owner refresh its volume.
  void Step(float dt);

  float GetA() const { return a_; }
  float GetB() const { return b_; }
  float GetElapsed() const { return elapsed_; }

 private:
  SoundInst* owner_;
  float elapsed_ = 0.0f;
  float a_;
  float b_;
  float a0_, a1_;
  float b0_, b1_;
  float duration_;
};

// A walk of the active list inside another one (a stop-all or a pause from
// within an instance's update): it walks through SoundInst::s_next and puts
// the outer walk's cursor back when it ends. Removals move the saved cursor
// on too, so the outer walk never resumes at a deleted instance.
class ActiveWalk {
 public:
  ActiveWalk();
  ~ActiveWalk();
  ActiveWalk(const ActiveWalk&) = delete;
  ActiveWalk& operator=(const ActiveWalk&) = delete;

 private:
  friend class SoundInst;
  SoundInst* saved_;
  ActiveWalk* outer_;
  static ActiveWalk* s_innermost;
};

// One occurrence of a sound in the tree. The instance classes define how it
// sounds; this base holds what they share.
class SoundInst : public SoundNode {
 public:
  // activeFlags bits; the instance is in the active list while any is set.
  static constexpr uint8_t kWantsUpdate = 1 << 0;
  static constexpr uint8_t kPlaying = 1 << 1;

  // Not yet in the active list; lastUpdate is the sound clock's now.
  SoundInst();
  // Clears the update marker when it names this instance, leaves the active
  // list and deletes the envelope.
  ~SoundInst() override;
  SoundInst* AsSoundInst() override { return this; }

  // Stops the instance at once and deletes it.
  virtual void Release() = 0;
  // Hands a started instance over to the sound manager, which releases it
  // once it stops playing; one that plays nothing is released at once.
  virtual void Play();
  virtual Sound* GetSound() = 0;
  // Prepares playback.
  virtual void Start() = 0;
  // Ends playback (classes with an envelope start its release instead).
  virtual void Stop() { StopNow(); }
  // Silences at once.
  virtual void StopNow() = 0;
  virtual bool IsPlaying() = 0;
  // On resume the time spent paused is not passed to the next Update.
  virtual void Pause(bool paused);
  virtual bool IsPaused() { return paused_ != 0; }
  virtual bool IsMarked() { return true; }
  virtual bool CanStart() { return true; }
  // Whether enough is loaded to play.
  virtual bool IsReady() { return true; }
  // Envelopes and ramps call it after changing their values.
  virtual void RefreshVolume() {}
  virtual void DisableDistanceCull() {}
  // Seconds of the sound clock since the previous call (or the resume).
  virtual void Update(float) {}
  // The instance that carries lip-sync data (for a creature to follow), or
  // null.
  virtual SoundInst* AsLipStreamInst() { return nullptr; }

  // With on: joins the active list (if not in it) for per-frame updates,
  // counting from now. With off: stops the updates and leaves the list
  // unless the instance is handed over and playing.
  void SetUpdating(bool on);
  // The sound has ended: drops the playing bit and leaves the list unless
  // the instance still wants updates.
  void ClearPlaying();

  // Replaces the envelope.
  void CreateEnvelope(float attackTime, float attackLevel, float decayTime, float releaseTime);
  // Starts the envelope's release; nothing without an envelope.
  void ReleaseEnvelope();
  void DeleteEnvelope();
  SoundEnvelope* GetEnvelope() const { return envelope_; }
  // The envelope's level, 1.0 without one.
  float GetEnvelopeLevel() const;

  uint8_t GetActiveFlags() const { return activeFlags_; }
  float GetLastUpdate() const { return lastUpdate_; }
  void SetLastUpdate(float t) { lastUpdate_ = t; }
  bool IsLinked() const { return next_ != nullptr || previous_ != nullptr || s_first == this; }

  // The active list, newest first, and its walk cursor and update marker.
  static SoundInst* GetFirstActive() { return s_first; }
  static uint32_t GetActiveCount() { return s_count; }
  SoundInst* GetNextActive() const { return next_; }
  static SoundInst* s_next;
  static SoundInst* s_updating;

 private:
  void Link();
  void Unlink();

  static SoundInst* s_first;
  static uint32_t s_count;

  float lastUpdate_;
  SoundInst* next_ = nullptr;
  SoundInst* previous_ = nullptr;
  SoundEnvelope* envelope_ = nullptr;
  uint8_t activeFlags_ = 0;
  uint8_t paused_ = 0;
};

}  // namespace vrk
