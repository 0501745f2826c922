#include "vrkSound/Sound.h"

#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "vrkSound/SoundManager.h"

namespace vrk {

Sound::Sound(const Symbol& name) : Sound(name, SoundManager::StandardGroupName(SoundManager::kGroupSfx)) {}

Sound::Sound(const Symbol& name, const Symbol& group) : name_(name), group_(group) {
  if (SoundManager* manager = GetSoundManager()) manager->AddSound(this);
}

Sound::~Sound() {
  if (SoundManager* manager = GetSoundManager()) manager->RemoveSound(this);
}

bool Sound::Load(const KeywordSet& definition) {
  Symbol group;
  if (definition.GetSymbol(Symbol("group"), group, 0)) group_ = group;
  return true;
}

Sound* Sound::FromDefinition(RefObject* definition) { return dynamic_cast<Sound*>(definition); }

SoundGroup* Sound::ResolveGroup(SoundGroup* parent) const {
  if (parent != nullptr) return parent;
  if (group_.GetIndex() == 0) return nullptr;
  SoundManager* manager = GetSoundManager();
  if (manager == nullptr) return nullptr;
  SoundGroup* group = manager->GetSound(group_);
  if (group == nullptr || group->GetParent() != nullptr) return group;
  // A root, or a group whose parent was deleted: link the whole chain again.
  return manager->GetSoundByPath(group_);
}

SoundInst* Sound::CreateInstance(SoundGroup* parent) {
  SoundGroup* group = ResolveGroup(parent);
  if (group == nullptr) return nullptr;
  SoundInst* instance = NewInstance();
  if (instance == nullptr) return nullptr;
  SoundNode::Attach(group, instance);
  return instance;
}

SoundInst* Sound::StartAndHandOver(SoundInst* instance, bool paused) {
  instance->Start();
  if (paused) return instance;
  // An instance that plays nothing is released by its hand-over: the caller
  // gets null rather than a dead pointer.
  if (!instance->IsPlaying()) {
    instance->Release();
    return nullptr;
  }
  instance->Play();
  return instance;
}

SoundInst* Sound::Play(SoundGroup* parent, bool paused, float volume) {
  SoundInst* instance = CreateInstance(parent);
  if (instance == nullptr) return nullptr;
  instance->SetVolume(volume);
  return StartAndHandOver(instance, paused);
}

SoundInst* Sound::PlayAt(const Vector4& position, SoundGroup* parent, bool paused, float volume) {
  SoundInst* instance = CreateInstance(parent);
  if (instance == nullptr) return nullptr;
  instance->SetPosition(position);
  if (volume < 1.0f) instance->SetVolume(volume);
  return StartAndHandOver(instance, paused);
}

SoundInst* DummySound::NewInstance() { return new DummySoundInst(this); }

}  // namespace vrk
