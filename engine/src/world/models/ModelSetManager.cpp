#include "world/models/ModelSetManager.h"

#include <algorithm>

namespace vrk {
namespace {

ModelSetManager* g_modelSetManager = nullptr;

bool Contains(const Array<Symbol>& names, const Symbol& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void Remove(Array<Symbol>& names, const Symbol& name) {
  Symbol* at = std::find(names.begin(), names.end(), name);
  if (at != names.end()) names.Erase(at);
}

}  // namespace

ModelSetManager::ModelSetManager() = default;
ModelSetManager::~ModelSetManager() = default;

void ModelSetManager::RequestModelSet(const String& name) {
  if (locked_ || name.IsEmpty()) return;
  const Symbol key(name);
  if (key.IsEmpty() || IsHeld(key) || IsQueued(key)) return;
  queue_.Add(key);
}

void ModelSetManager::ReleaseModelSet(const String& name) {
  if (locked_ || name.IsEmpty()) return;
  const Symbol key(name);
  Remove(held_, key);
  Remove(queue_, key);
}

bool ModelSetManager::IsLoading() const { return !queue_.IsEmpty(); }

void ModelSetManager::Update() {
  if (queue_.IsEmpty()) return;
  const Symbol next = queue_[0];
  queue_.Erase(queue_.begin());
  held_.Add(next);
}

bool ModelSetManager::IsHeld(const Symbol& name) const { return Contains(held_, name); }
bool ModelSetManager::IsQueued(const Symbol& name) const { return Contains(queue_, name); }

ModelSetManager* GetModelSetManager() { return g_modelSetManager; }

void CreateModelSetManager() {
  if (g_modelSetManager == nullptr) g_modelSetManager = new ModelSetManager();
}

void DestroyModelSetManager() {
  delete g_modelSetManager;
  g_modelSetManager = nullptr;
}

}  // namespace vrk
