// The pause of the game's sounds: nested, so that the pause menu, a
// cinematic and a lost controller may each pause them and only the last to
// resume lets them play again.
#pragma once

// 1 pauses, 0 resumes. Only the first pause and the last resume switch the
// sound categories; the count never goes below 0.
void PauseGameSounds(int pause);
int GetGameSoundPauseCount();

// What switches the game's sound categories, installed with the categories
// (null: nothing to switch).
using GameSoundPauseSwitch = void (*)(bool paused);
void SetGameSoundPauseSwitch(GameSoundPauseSwitch fn);
