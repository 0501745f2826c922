#include "world/BehaviorRegistry.h"

#include "platform/TuneData.h"

namespace vrk {
namespace {

BehaviorRegistry* g_registry = nullptr;

void SetAliasHook(const Symbol& name, const Symbol& alias) { BehaviorRegistry::SetAlias(g_registry, name, alias); }
void RemoveAliasHook(const Symbol& name) { BehaviorRegistry::RemoveAlias(g_registry, name); }

}  // namespace

void BehaviorRegistry::Create() {
  if (g_registry) return;
  g_registry = new BehaviorRegistry();
  BehaviorAliasHooks hooks;
  hooks.setAlias = SetAliasHook;
  hooks.removeAlias = RemoveAliasHook;
  SetBehaviorAliasHooks(hooks);
}

void BehaviorRegistry::Destroy() {
  SetBehaviorAliasHooks(BehaviorAliasHooks());
  delete g_registry;
  g_registry = nullptr;
}

BehaviorRegistry* BehaviorRegistry::Get() { return g_registry; }

void BehaviorRegistry::SetAlias(BehaviorRegistry* registry, const Symbol& name, const Symbol& alias) {
  if (registry) registry->aliases_[name] = alias;
}

void BehaviorRegistry::RemoveAlias(BehaviorRegistry* registry, const Symbol& name) {
  if (registry) registry->aliases_.erase(name);
}

Symbol BehaviorRegistry::GetAlias(const Symbol& name) const {
  auto it = aliases_.find(name);
  return it == aliases_.end() ? Symbol() : it->second;
}

void BehaviorRegistry::RegisterFactory(BehaviorRegistry* registry, const Symbol& name, BehaviorFactory factory) {
  if (registry) registry->factories_[name] = factory;
}

BehaviorFactory BehaviorRegistry::FindFactory(const Symbol& name) {
  if (!g_registry || name.IsEmpty()) return nullptr;
  auto it = g_registry->factories_.find(name);
  return it == g_registry->factories_.end() ? nullptr : it->second;
}

}  // namespace vrk
