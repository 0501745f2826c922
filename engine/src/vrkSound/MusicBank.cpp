#include "vrkSound/MusicBank.h"

#include "foundation/Alloc.h"
#include "vrkSound/SoundManager.h"

namespace vrk {

MusicBank::MusicBank(const Symbol& name, uint8_t* image, uint32_t size, int32_t slot)
    : name_(name), image_(image), imageSize_(size), slot_(slot) {
  if (SoundManager* manager = GetSoundManager()) manager->AddMusicBank(this);
}

MusicBank::~MusicBank() {
  if (SoundManager* manager = GetSoundManager()) manager->RemoveMusicBank(this);
  ReleaseData();
}

void MusicBank::ReleaseData() {
  slot_ = kNoSlot;
  if (image_ != nullptr) Alloc::s_defAllocator->Free(image_);
  image_ = nullptr;
  imageSize_ = 0;
}

MusicBank* FindMusicBank(const Symbol& name) {
  const SoundManager* manager = GetSoundManager();
  return manager ? manager->FindMusicBank(name) : nullptr;
}

void UnloadMusicBank(MusicBank* bank) {
  if (bank != nullptr && bank->IsLoaded()) bank->ReleaseData();
}

namespace {
float g_musicVolume = 1.0f;
}  // namespace

void SetMusicVolume(float volume) { g_musicVolume = volume; }

float GetMusicVolume() { return g_musicVolume; }

}  // namespace vrk
