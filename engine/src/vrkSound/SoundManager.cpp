#include "vrkSound/SoundManager.h"

#include <cmath>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/String.h"
#include "platform/TuneData.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundEmitter.h"

namespace vrk {
namespace {

SoundManager* g_soundManager = nullptr;

void ResolveSound(const Symbol& name, RefPtr<RefObject>& out) {
  out = SoundManager::FindDefinition(g_soundManager, name);
}

// Pauses or resumes every playing instance below node.
void PauseBelow(SoundNode* node, bool paused) {
  if (SoundGroup* group = node->AsSoundGroup()) {
    for (SoundNode* child = group->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
      PauseBelow(child, paused);
    }
  } else if (SoundInst* instance = node->AsSoundInst()) {
    if (instance->IsPlaying()) instance->Pause(paused);
  }
}

}  // namespace

void* SoundManager::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void SoundManager::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

SoundManager::SoundManager() { emitter_ = new SoundEmitter(); }

SoundManager::~SoundManager() {
  delete emitter_;
  emitter_ = nullptr;
  Clear();
}

RefObject* SoundManager::FindDefinition(SoundManager* manager, const Symbol& name) {
  if (!manager) return nullptr;
  const Symbol key = manager->enabled_ ? name : Symbol("Dummy");
  auto it = manager->definitions_.find(key);
  return it == manager->definitions_.end() ? nullptr : it->second.Get();
}

void SoundManager::SetDefinition(const Symbol& name, RefObject* definition) {
  if (definition) {
    definitions_[name] = definition;
  } else {
    definitions_.erase(name);
  }
}

SoundGroup* SoundManager::FindGroup(const Symbol& path) const {
  auto it = groups_.find(path);
  return it == groups_.end() ? nullptr : it->second;
}

SoundGroup* SoundManager::GetSound(const Symbol& path) {
  if (path.GetIndex() == 0) return nullptr;
  if (SoundGroup* found = FindGroup(path)) return found;
  const char* text = path.GetText();
  const size_t length = std::strlen(text);
  if (length >= kMaxGroupName) return nullptr;
  auto* group = new SoundGroup(path);
  if (group == nullptr) return nullptr;
  groups_[path] = group;
  if (const char* slash = std::strrchr(text, '/')) {
    const String prefix(text, slash);
    if (SoundGroup* parent = GetSound(Symbol(prefix))) SoundNode::Attach(parent, group);
  }
  return group;
}

SoundGroup* SoundManager::GetSoundByPath(const char* const* components, int32_t n) {
  if (components == nullptr || n <= 0) return nullptr;
  String joined;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) joined += "/";
    joined += components[i] ? components[i] : "";
  }
  SoundGroup* group = GetSound(Symbol(joined));
  if (group != nullptr && group->GetParent() == nullptr && n >= 2) {
    if (SoundGroup* parent = GetSoundByPath(components, n - 1)) SoundNode::Attach(parent, group);
  }
  return group;
}

void SoundManager::PauseGroup(const Symbol& groupName, bool paused) {
  if (pauseGuard_) return;
  SoundGroup* group = GetSound(groupName);
  if (group == nullptr) return;
  pauseGuard_ = true;
  group->StorePaused(paused);
  PauseBelow(group, paused);
  pauseGuard_ = false;
}

void SoundManager::Update() {
  for (SoundInst* instance = SoundInst::GetFirstActive(); instance != nullptr;) {
    SoundInst* next = instance->GetNextActive();
    if (!instance->IsPlaying()) instance->Release();
    instance = next;
  }
}

void SoundManager::Clear() {
  for (SoundInst* instance = SoundInst::GetFirstActive(); instance != nullptr;) {
    SoundInst* next = instance->GetNextActive();
    instance->Release();
    instance = next;
  }
  while (!groups_.empty()) {
    SoundGroup* group = groups_.begin()->second;
    groups_.erase(groups_.begin());
    delete group;
  }
}

void SoundManager::SetMusicVariable(int32_t index, uint8_t value) {
  if (index < 0 || index >= kMusicVariableCount) return;
  musicVariables_[index] = value;
}

uint8_t SoundManager::GetMusicVariable(int32_t index) const {
  return index < 0 || index >= kMusicVariableCount ? 0 : musicVariables_[index];
}

void SoundManager::SetReverbVolume(float v) {
  reverbTarget_ = std::isnan(v) || v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void SoundManager::AddMusicBank(MusicBank* bank) {
  if (bank) musicBanks_[bank->GetName()] = bank;
}

void SoundManager::RemoveMusicBank(MusicBank* bank) {
  if (bank == nullptr) return;
  auto it = musicBanks_.find(bank->GetName());
  if (it != musicBanks_.end() && it->second == bank) musicBanks_.erase(it);
}

MusicBank* SoundManager::FindMusicBank(const Symbol& name) const {
  auto it = musicBanks_.find(name);
  return it == musicBanks_.end() ? nullptr : it->second;
}

void SoundManager::AddListener(SoundListener* listener) {
  if (listener) listeners_.push_front(listener);
}

void SoundManager::RemoveListener(SoundListener* listener) { listeners_.remove(listener); }

SoundListener* SoundManager::GetListener() const {
  return listeners_.size() == 1 ? listeners_.front() : nullptr;
}

SoundManager* GetSoundManager() { return g_soundManager; }

void CreateSoundManager() {
  if (!g_soundManager) g_soundManager = new SoundManager();
}

void DestroySoundManager() {
  delete g_soundManager;
  g_soundManager = nullptr;
}

void InstallSoundTuneLookups() { SetTuneReferenceResolver(kTuneRefSound, ResolveSound); }

}  // namespace vrk
