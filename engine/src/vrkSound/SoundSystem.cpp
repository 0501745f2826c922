#include "vrkSound/SoundSystem.h"

#include "vrkSound/SoundManager.h"

namespace vrk {
namespace SoundSystem {

void SetVariable(int32_t index, int32_t value) {
  if (SoundManager* manager = GetSoundManager()) manager->SetMusicVariable(index, static_cast<uint8_t>(value));
}

int32_t GetVariable(int32_t index) {
  const SoundManager* manager = GetSoundManager();
  return manager ? manager->GetMusicVariable(index) : 0;
}

void SetMusicState(int32_t state) {
  if (SoundManager* manager = GetSoundManager()) manager->SetMusicState(state);
}

int32_t GetMusicState() {
  const SoundManager* manager = GetSoundManager();
  return manager ? manager->GetMusicState() : 0;
}

}  // namespace SoundSystem
}  // namespace vrk
