#include "render/FullScreenEffect.h"

#include <cmath>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/String.h"

namespace vrk {

FullScreenEffectManager* FullScreenEffectManager::s_instance = nullptr;

FullScreenEffect::FullScreenEffect(const Symbol& name) : name_(name) {
  for (auto& table : tables_) {
    for (int32_t i = 0; i < kTableSize; ++i) table[i] = static_cast<uint8_t>(i);
  }
}

void* FullScreenEffectManager::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemVrkSys);
}

void FullScreenEffectManager::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

FullScreenEffectManager::~FullScreenEffectManager() = default;

void FullScreenEffectManager::Create() {
  if (s_instance == nullptr) s_instance = new FullScreenEffectManager();
}

void FullScreenEffectManager::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

FullScreenEffect* FullScreenEffectManager::GetEffect(const Symbol& name) {
  FullScreenEffectManager* self = s_instance;
  if (self == nullptr) return nullptr;
  // Names are paths: a backslash is read as a slash.
  Symbol key = name;
  const char* text = name.GetText();
  if (std::strchr(text, '\\') != nullptr) {
    String copy;
    for (const char* p = text; *p != '\0'; ++p) copy.Append(*p == '\\' ? "/" : p, 1);
    key = Symbol(copy);
  }
  auto it = self->effects_.find(key);
  if (it != self->effects_.end()) return it->second.Get();
  auto* effect = new (kMemEffect) FullScreenEffect(key);
  if (effect == nullptr) return nullptr;
  self->effects_[key] = effect;
  return effect;
}

void FullScreenEffectManager::AddActive(FullScreenEffect* effect, float weight) {
  FullScreenEffectManager* self = s_instance;
  if (self == nullptr || effect == nullptr || !(weight > 0.0f)) return;
  for (int32_t i = 0; i < self->activeCount_; ++i) {
    if (self->active_[i].effect.Get() == effect) {
      self->active_[i].weight += weight;
      return;
    }
  }
  if (self->activeCount_ >= kMaxActive) return;
  Active& entry = self->active_[self->activeCount_++];
  entry.effect = effect;
  entry.weight = weight;
}

void FullScreenEffectManager::ClearActive() {
  FullScreenEffectManager* self = s_instance;
  if (self == nullptr) return;
  for (int32_t i = 0; i < self->activeCount_; ++i) self->active_[i] = Active{};
  self->activeCount_ = 0;
}

float FullScreenEffectManager::GetActiveWeight(const FullScreenEffect* effect) const {
  for (int32_t i = 0; i < activeCount_; ++i) {
    if (active_[i].effect.Get() == effect) return active_[i].weight;
  }
  return 0.0f;
}

}  // namespace vrk
