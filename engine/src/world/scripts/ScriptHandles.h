// The script handles of sounds, sound groups, full-screen effects and
// timers: the native value types "sound", "soundgroup", "fsfx" and "timer"
// (and the class type "soundscript"), and the updaters their natives start.
// A "sound" value is a counted reference to a SoundHandle, which owns one
// sound instance of its own; a "soundgroup" value is a node of the sound
// tree; an "fsfx" value is a counted full-screen effect; a "timer" value is a
// counted ScriptTimer.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"
#include "render/screen/FullScreenEffect.h"
#include "script/NativeType.h"
#include "script/ScriptVM.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundFades.h"
#include "vrkSound/SoundScriptObject.h"
#include "world/scripts/ScriptTimer.h"

namespace vrk {

class Creature;

// The descriptors of the native types, in the order the engine registers
// them (NewSoundScriptType is declared with SoundScriptObject).
NativeType* NewSoundType();
NativeType* NewFsfxType();
NativeType* NewSoundGroupType();
NativeType* NewTimerType();

// The object behind a "sound" value (category "Game").
class SoundHandle : public RefObject {
 public:
  // A new instance of definition (no parent: under the definition's group);
  // the handle keeps no reference to the definition. A null definition
  // leaves the handle without instance.
  explicit SoundHandle(Sound* definition);
  // Releases the instance and kills the fades still running.
  ~SoundHandle() override;

  SoundInst* GetInstance() const { return instance_; }
  // The creature whose position the sound follows (held weakly: null once
  // it has died).
  Creature* GetAttached() const;
  void SetAttached(Creature* creature);
  FadeList& GetFades() { return fades_; }

  static void* operator new(size_t size) noexcept { return RefObject::operator new(size, kMemGame); }
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }

 private:
  SoundInst* instance_ = nullptr;
  WeakRef attached_;
  FadeList fades_;
};

// Keeps a started sound at its creature's position while it plays.
class SoundFollowUpdater : public ScriptUpdater {
 public:
  explicit SoundFollowUpdater(SoundHandle* handle) : handle_(handle) {}

  // The handle lives, has an instance and the instance plays.
  bool IsActive() override;
  void Stop() override { handle_.Reset(); }
  // Moves the instance to the attached creature's position when it differs.
  void Update(float dt) override;

 private:
  WeakRef handle_;
};

// Ramps a full-screen effect's weight and requests the effect every frame
// with the current weight.
class EffectWeightRamp : public ScriptUpdater {
 public:
  // Durations up to 1e-5 give the target weight at once.
  EffectWeightRamp(FullScreenEffect* effect, float from, float to, float duration);

  bool IsActive() override { return effect_ && remaining_ > 0.0f; }
  void Stop() override { effect_.Reset(); }
  void Update(float dt) override;

  float GetWeight() const { return current_; }

 private:
  RefPtr<FullScreenEffect> effect_;
  float remaining_;
  float rate_;
  float current_;
  float target_;
};

}  // namespace vrk
