#include "game/core/GameSounds.h"

#include <cstring>

#include "foundation/Symbol.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"

namespace {

constexpr const char* kCategories[kSoundCategoryCount] = {
    "ring",       "hud",     "sniper",  "cin",      "music",       "sfx",     "sfx/amb", "sfx/wpn",
    "sfx/spg",    "sfx/sqb", "sfx/efx", "sfx/mch",  "sfx/door",    "sfx/vcl", "sfx/fst", "sfx/chr",
    "sfx/player", "vo",      "vo/info", "vo/barks", "vo/scripted", "vo/bot"};

// The emitter parameter the pause holds at 0.
constexpr int32_t kPausedParam = 3;

int g_pauseCount = 0;

}  // namespace

const char* SoundCategoryName(int index) {
  return index >= 0 && index < kSoundCategoryCount ? kCategories[index] : nullptr;
}

int RegisterGameSoundCategories() {
  vrk::SoundManager* manager = vrk::GetSoundManager();
  if (manager == nullptr) return 0;
  int made = 0;
  for (const char* name : kCategories) made += manager->GetSound(vrk::Symbol(name)) != nullptr ? 1 : 0;
  return made;
}

void ResetSoundCategoryVolumes() {
  vrk::SoundManager* manager = vrk::GetSoundManager();
  if (manager == nullptr) return;
  for (const char* name : kCategories) {
    if (vrk::SoundGroup* group = manager->GetSound(vrk::Symbol(name))) group->SetVolume(1.0f);
  }
}

void PauseGameSounds(int pause) {
  const bool paused = pause != 0;
  if (paused) {
    if (++g_pauseCount >= 2) return;
  } else {
    if (--g_pauseCount > 0) return;
    g_pauseCount = 0;
  }
  vrk::SoundManager* manager = vrk::GetSoundManager();
  if (manager == nullptr) return;
  for (const char* name : kCategories) {
    if (std::strcmp(name, "hud") == 0) continue;  // menu and HUD sounds go on
    const vrk::Symbol symbol(name);
    if (manager->FindGroup(symbol) != nullptr) manager->PauseGroup(symbol, paused);
  }
  if (paused) {
    vrk::SoundEmitter::SetParam(manager->GetEmitter(), kPausedParam, 0.0f);
  } else {
    vrk::SoundEmitter::ClearReverbRequest(manager->GetEmitter(), kPausedParam);
  }
}

int GetGameSoundPauseCount() { return g_pauseCount; }

namespace {
CarriedFlagQuery s_carriedFlag = nullptr;
}  // namespace

void SetCarriedFlagQuery(CarriedFlagQuery query) { s_carriedFlag = query; }
CarriedFlagQuery GetCarriedFlagQuery() { return s_carriedFlag; }
int32_t CarriedFlagTeam() { return s_carriedFlag != nullptr ? s_carriedFlag() : -1; }

void UpdateFlagCarrierSoundRegister(bool networkGame) {
  vrk::SoundManager* manager = vrk::GetSoundManager();
  if (manager == nullptr) return;
  const bool carrying = networkGame && CarriedFlagTeam() != -1;
  manager->SetMusicVariable(kFlagCarrierMusicVariable, carrying ? 255 : 0);
}
