// The command track of a cinematic: its events hold the cinematic-wide
// commands, and it owns the state those commands start for the whole
// cinematic (non-positioned sounds with volume and pitch ramps, sound-group
// fades, the game's time scale, full-screen effects, the intensity of a
// cinematic camera shake, the creatures "hideactor" took out of the world).
// UpdateRamps applies the ramps once per update; End undoes what must not
// outlive the cinematic.
#pragma once
#include <map>

#include "cinematics/CinematicTrack.h"
#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"

namespace vrk {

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
  uint8_t cellEffectsSuppressed = 0;  // End lets the cells add their effects again

  const std::map<uint16_t, GroupFade>& GetGroupFades() const { return groupFades_; }
  int32_t GetHiddenCount() const { return hidden_.GetCount(); }

 private:
  // Ordered by symbol index, as the sound tree's maps are.
  std::map<uint16_t, GroupFade> groupFades_;
  Array<WeakRef> hidden_{kMemCinematic};
};

}  // namespace vrk
