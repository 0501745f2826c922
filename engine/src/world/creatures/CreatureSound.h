// The sound helpers of game code, behaviours and cinematics: sounds played
// by name (once, at a place or at a creature, or into a handle slot the
// caller keeps) and the mix requests made by lists of names (a volume layer
// set on, or faded over, every named sound group). The mix itself is the
// sound manager's SoundEmitter.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {

class Creature;
class Sound;
class SoundInst;

// Names of sound groups and the level a layer request gives them.
struct SoundLevelSpec {
  const char* const* names = nullptr;
  int32_t count = 0;
  float level = 1.0f;
};

// Plays the sound of that name once, at position when one is given, at the
// default volume under the sound's own group. The instance handed over, or
// null (no name, no such sound, or nothing played).
SoundInst* PlaySound(const char* name, const Vector4* position);
// StartSoundInstance with the sound of that name (nothing when it has none).
void PlaySoundWithHandle(const char* name, SoundInst** slot, const Vector4* position);
// A new instance of sound goes into the slot (an instance the slot still
// held is released first), placed at position when one is given, and is
// started. Nothing for a null sound or slot.
void StartSoundInstance(Sound* sound, SoundInst** slot, const Vector4* position);
// The slot's instance is told to stop and updated, then handed to the sound
// manager (which releases it once it falls silent); the slot is cleared.
void StopSoundHandle(SoundInst** slot);
// The slot's instance is released without a stop request; the slot is
// cleared.
void ReleaseSoundHandle(SoundInst** slot);
// Plays each named sound that exists once, at the creature's position when
// one is given. The result of the last sound played (null for none).
SoundInst* PlaySoundList(const char* const* names, int32_t count, const Creature* creature);

// Sets the layer of every named group to the spec's level.
void SetVolumeLayerByNames(const SoundLevelSpec& spec, int32_t layer);
// Sets the layer of every named group to the point fraction of the way
// (0..1) from full volume to the spec's level (towards set), or from the
// level back to full volume (towards clear).
void FadeVolumeLayerByNames(const SoundLevelSpec& spec, bool towards, int32_t layer, float fraction);

}  // namespace vrk
