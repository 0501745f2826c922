#include "render/EffectManager.h"

namespace vrk {

void EffectManager::SetFactory(const Symbol& name, RefObject* factory) {
  if (factory)
    factories_[name] = factory;
  else
    factories_.erase(name);
}

RefObject* EffectManager::FindFactory(RefPtr<RefObject>& out, const Symbol& name) {
  out = nullptr;
  EffectManager* manager = Get();
  if (!manager || name.IsEmpty()) return nullptr;
  const auto it = manager->factories_.find(name);
  if (it != manager->factories_.end()) out = it->second;
  return out.Get();
}

void EffectManager::Update(float dt) {
  if (EffectManager* manager = Get()) manager->time_ += dt;
}

void EffectManager::PrepareDraw() {}

void EffectManager::Draw(PS2RenderDevice*) {
  if (EffectManager* manager = Get()) ++manager->draws_;
}

}  // namespace vrk
