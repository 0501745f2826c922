// The game's sound categories: 22 groups of the sound tree that the game's
// sounds play under, made at start-up, set back to full volume at each
// level start and paused as one (all but "hud") while the game is paused.
// The pause is nested, so that the pause menu, a cinematic and a lost
// controller may each pause them and only the last to resume lets them play
// again.
#pragma once
#include <cstdint>

inline constexpr int kSoundCategoryCount = 22;
// "ring", "hud", "sniper", "cin", "music", "sfx", ... "vo/bot", in the
// order they are made.
const char* SoundCategoryName(int index);

// Makes the 22 category groups in the sound manager; how many exist after.
int RegisterGameSoundCategories();
// Every category's volume back to 1.0.
void ResetSoundCategoryVolumes();

// 1 pauses, 0 resumes. Only the first pause and the last resume act: every
// category but "hud" is paused or resumed, and while paused the global
// emitter's parameter 3 is held at 0. A resume without a pause keeps the
// count at 0 and resumes.
void PauseGameSounds(int pause);
int GetGameSoundPauseCount();

// The team (0 or 1) of the flag the local player carries, or -1: asked of
// the networked game's objects, which install it. The one answer for every
// asker (the music register below, the team bases' map icons).
using CarriedFlagQuery = int32_t (*)();
void SetCarriedFlagQuery(CarriedFlagQuery query);
CarriedFlagQuery GetCarriedFlagQuery();
// The installed query's answer; -1 with none installed.
int32_t CarriedFlagTeam();
// The music variable the music scripts read for a flag carrier.
inline constexpr int32_t kFlagCarrierMusicVariable = 224;
// Every game update: the variable is 255 while the network game runs and
// the local player carries a flag, else 0.
void UpdateFlagCarrierSoundRegister(bool networkGame);
