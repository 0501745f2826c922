// The command track of a cinematic: its events hold the cinematic-wide
// commands, and it owns the state those commands start for the whole
// cinematic (non-positioned sounds with volume and pitch ramps, sound-group
// fades, the game's time scale, full-screen effects, the full-screen blur,
// the intensity of a cinematic camera shake, the animation stream of
// streamed animations, the creatures "hideactor" took out of the world).
// UpdateRamps applies the ramps once per update; End undoes what must not
// outlive the cinematic.
#pragma once
#include <map>

#include "cinematics/CinematicTrack.h"
#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AnimationRef;
class AnimClass;
class AnimStream;
class FullScreenEffect;

class CinematicCommandTrack : public CinematicEventTrack {
 public:
  struct GroupFade {
    Symbol name;
    LinearRamp ramp;
  };

  CinematicCommandTrack();
  ~CinematicCommandTrack() override;

  CinematicCommandTrack* AsCommandTrack() override { return this; }
  // Runs the window's events, then applies the ramps over to - from.
  void Update(const CinematicCommandArgs& args, float from, float to) override;
  void End() override;

  void UpdateRamps(float dt);
  // Retargets the group's fade (made on first use) from the group's current
  // volume to target over seconds.
  void FadeSoundGroup(const Symbol& group, float target, float seconds);
  // Retargets the time scale from time group 0's current scale.
  void SetTimeScale(float target, float seconds);
  // Hands a creature to the hidden list, shown again by End.
  void AddHiddenCreature(Creature* creature);
  // Releases the slot's sound and forgets its owner.
  void ReleaseSound(int32_t slot);
  // Whether no slot's sound is playing without being marked ready; runs
  // the sound manager's update once first.
  bool AreSoundsReady();

  // The animation stream of one creature class: opened for the class's
  // animation set (the stream of the class's name, with a ring of
  // parameter units); an open stream of the same set stays open. A class
  // without a factory or animation set leaves no stream open.
  void OpenAnimStream(const Symbol& creatureClass, int32_t parameter);
  void CloseAnimStream();
  // The animation of that name from the stream's set, drawing on the
  // stream; null without an open stream or for a name the set lacks.
  RefPtr<AnimationRef> FindStreamAnimation(const Symbol& name);
  // Before playing: when a slot holds a sound and the stream has its file,
  // holds the stream (the player then waits for the sounds) and answers
  // true; otherwise false, holding nothing.
  bool HoldStreamForSounds();
  // Lets a held stream play again.
  void ReleaseStreamHold();
  AnimStream* GetAnimStream() const { return stream_.Get(); }
  AnimClass* GetStreamSet() const { return streamSet_.Get(); }

  SoundInst* soundSlots[kCinematicSlots] = {};
  const CinematicCommand* slotOwners[kCinematicSlots] = {};
  LinearRamp volumeRamps[kCinematicSlots];
  LinearRamp pitchRamps[kCinematicSlots];
  RefPtr<FullScreenEffect> effects[kCinematicSlots];
  LinearRamp effectRamps[kCinematicSlots];
  LinearRamp shakeRamp;
  int32_t shakeInstance = -1;
  int32_t shakeChannel = 0;
  LinearRamp timeScaleRamp;
  // Drives the render device's full-screen blur; the first update sets 1.
  LinearRamp blurRamp{1.0f, 1.0f, 0.0f, 0.0f, 0, 0};
  uint8_t cellEffectsSuppressed = 0;  // End lets the cells add their effects again

  const std::map<uint16_t, GroupFade>& GetGroupFades() const { return groupFades_; }
  int32_t GetHiddenCount() const { return hidden_.GetCount(); }

 private:
  // Ordered by symbol index, as the sound tree's maps are.
  std::map<uint16_t, GroupFade> groupFades_;
  Array<WeakRef> hidden_{kMemCinematic};
  RefPtr<AnimClass> streamSet_;  // set while a stream is open
  RefPtr<AnimStream> stream_;    // null when the stream's file did not open
};

}  // namespace vrk
