// The behaviour registry: behaviour types created by name. A factory map
// takes a behaviour-type name to the function that makes behaviours of that
// type; an alias map takes a creature-class name to the behaviour type the
// class uses, recorded while the class record is loaded. The engine
// registers its own types right after the registry is created; game code
// registers the rest. One registry exists from start-up to shutdown.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class BehaviorRegistry {
 public:
  static constexpr MemCategory kCategory = kMemBehaviors;

  // Creates the global registry and connects the creature-class records'
  // alias calls to it; Destroy deletes it and disconnects them.
  static void Create();
  static void Destroy();
  static BehaviorRegistry* Get();

  // Makes the class name an alias of the behaviour type (replacing an
  // earlier alias of the name); nothing without a registry.
  static void SetAlias(BehaviorRegistry* registry, const Symbol& name, const Symbol& alias);
  // Erases the alias entry of name, if any.
  static void RemoveAlias(BehaviorRegistry* registry, const Symbol& name);
  // The behaviour type of a class name, or the empty symbol (also without a
  // registry).
  static Symbol FindAlias(const BehaviorRegistry* registry, const Symbol& name);
  Symbol GetAlias(const Symbol& name) const { return FindAlias(this, name); }
  int GetAliasCount() const { return static_cast<int>(aliases_.size()); }

  // Registers the factory of a behaviour type; a name already registered
  // keeps its first factory. 1, as every registration answers (0 without a
  // registry, a name or a factory).
  static int RegisterFactory(BehaviorRegistry* registry, const Symbol& name, BehaviorFactory factory);
  // The factory registered for the name, or null; the empty symbol gives
  // null without a search.
  static BehaviorFactory FindFactory(const BehaviorRegistry* registry, const Symbol& name);
  // The same in the global registry.
  static BehaviorFactory FindFactory(const Symbol& name) { return FindFactory(Get(), name); }
  int GetFactoryCount() const { return static_cast<int>(factories_.size()); }

 private:
  Map<Symbol, Symbol, SymbolIndexLess> aliases_{kCategory};
  Map<Symbol, BehaviorFactory, SymbolIndexLess> factories_{kCategory};
};

// The registration call that game code and the engine use.
inline int RegisterBehaviorFactory(BehaviorRegistry* registry, const Symbol& name, BehaviorFactory factory) {
  return BehaviorRegistry::RegisterFactory(registry, name, factory);
}

// Registers the engine's behaviour types (world/EngineBehaviors.h) in the
// global registry, in the engine's order, right after the registry is made
// and before the game's; nothing without a registry. Returns how many it
// registered.
int RegisterEngineBehaviors();

// Makes a behaviour of the type registered under name for owner, through
// Creature::AddBehavior (so it is linked, initialised and restored); null
// when no registry holds the name.
Behavior* CreateBehaviorByName(Creature* owner, const Symbol& name, const void* parameters, const void* classData,
                               StateReader* reader, ScriptObject* container);

}  // namespace vrk
