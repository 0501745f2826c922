#include "game/core/GameSounds.h"

namespace {

int g_pauseCount = 0;
GameSoundPauseSwitch g_switch = nullptr;

void Switch(bool paused) {
  if (g_switch) g_switch(paused);
}

}  // namespace

void PauseGameSounds(int pause) {
  if (pause != 0) {
    if (g_pauseCount++ == 0) Switch(true);
    return;
  }
  if (g_pauseCount == 0) return;
  if (--g_pauseCount == 0) Switch(false);
}

int GetGameSoundPauseCount() { return g_pauseCount; }

void SetGameSoundPauseSwitch(GameSoundPauseSwitch fn) { g_switch = fn; }
