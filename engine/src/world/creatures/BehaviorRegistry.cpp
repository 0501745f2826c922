#include "world/creatures/BehaviorRegistry.h"

#include "platform/TuneData.h"
#include "world/creatures/Creature.h"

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

Symbol BehaviorRegistry::FindAlias(const BehaviorRegistry* registry, const Symbol& name) {
  if (registry == nullptr) return Symbol();
  auto it = registry->aliases_.find(name);
  return it == registry->aliases_.end() ? Symbol() : it->second;
}

int BehaviorRegistry::RegisterFactory(BehaviorRegistry* registry, const Symbol& name, BehaviorFactory factory) {
  if (registry == nullptr || name.IsEmpty() || factory == nullptr) return 0;
  registry->factories_.emplace(name, factory);  // the first registration stays
  return 1;
}

BehaviorFactory BehaviorRegistry::FindFactory(const BehaviorRegistry* registry, const Symbol& name) {
  if (registry == nullptr || name.IsEmpty()) return nullptr;
  auto it = registry->factories_.find(name);
  return it == registry->factories_.end() ? nullptr : it->second;
}

Behavior* CreateBehaviorByName(Creature* owner, const Symbol& name, const void* parameters, const void* classData,
                               StateReader* reader, ScriptObject* container) {
  BehaviorFactory factory = BehaviorRegistry::FindFactory(name);
  if (owner == nullptr || factory == nullptr) return nullptr;
  return owner->AddBehavior(factory, parameters, classData, reader, container);
}

}  // namespace vrk
