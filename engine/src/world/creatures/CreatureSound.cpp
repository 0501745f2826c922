#include "world/creatures/CreatureSound.h"

#include "foundation/Symbol.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"

namespace vrk {

namespace {

// The sound asset of that name (the dummy while sounds are off), or null.
Sound* FindNamedSound(const char* name) {
  if (name == nullptr) return nullptr;
  return Sound::FromDefinition(SoundManager::FindDefinition(GetSoundManager(), Symbol(name)));
}

// One play of sound at the default volume and no parent.
SoundInst* PlayOnce(Sound* sound, const Vector4* position) {
  return position != nullptr ? sound->PlayAt(*position, nullptr, false, 1.0f) : sound->Play(nullptr, false, 1.0f);
}

// SetVolumeLayer on the group of every name of the spec.
void SetLayerOnNames(const SoundLevelSpec& spec, int32_t layer, float value) {
  SoundManager* manager = GetSoundManager();
  if (manager == nullptr || spec.names == nullptr) return;
  SoundEmitter* emitter = manager->GetEmitter();
  for (int32_t i = 0; i < spec.count; ++i) {
    if (spec.names[i] == nullptr) continue;
    SoundEmitter::SetVolumeLayer(emitter, manager->GetSound(Symbol(spec.names[i])), layer, value);
  }
}

}  // namespace

SoundInst* PlaySound(const char* name, const Vector4* position) {
  Sound* sound = FindNamedSound(name);
  return sound != nullptr ? PlayOnce(sound, position) : nullptr;
}

void PlaySoundWithHandle(const char* name, SoundInst** slot, const Vector4* position) {
  StartSoundInstance(FindNamedSound(name), slot, position);
}

void StartSoundInstance(Sound* sound, SoundInst** slot, const Vector4* position) {
  if (sound == nullptr || slot == nullptr) return;
  // Overwriting a filled slot would leave its instance playing with no one
  // to stop it.
  ReleaseSoundHandle(slot);
  SoundInst* instance = sound->CreateInstance(nullptr);
  *slot = instance;
  if (instance == nullptr) return;
  if (position != nullptr) instance->SetPosition(*position);
  instance->Start();
}

void StopSoundHandle(SoundInst** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  SoundInst* instance = *slot;
  *slot = nullptr;
  instance->Stop();
  instance->Update(0.0f);
  // Nobody holds it now: the manager releases it once it is silent (at
  // once when it already is).
  instance->Play();
}

void ReleaseSoundHandle(SoundInst** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  SoundInst* instance = *slot;
  *slot = nullptr;
  instance->Release();
}

SoundInst* PlaySoundList(const char* const* names, int32_t count, const Creature* creature) {
  SoundInst* last = nullptr;
  if (names == nullptr) return last;
  for (int32_t i = 0; i < count; ++i) {
    Sound* sound = FindNamedSound(names[i]);
    if (sound == nullptr) continue;
    last = PlayOnce(sound, creature != nullptr ? &creature->GetPosition() : nullptr);
  }
  return last;
}

void SetVolumeLayerByNames(const SoundLevelSpec& spec, int32_t layer) { SetLayerOnNames(spec, layer, spec.level); }

void FadeVolumeLayerByNames(const SoundLevelSpec& spec, bool towards, int32_t layer, float fraction) {
  const float span = 1.0f - spec.level;
  SetLayerOnNames(spec, layer, towards ? 1.0f - fraction * span : spec.level + fraction * span);
}

}  // namespace vrk
