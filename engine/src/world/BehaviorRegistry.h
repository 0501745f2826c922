// The behaviour registry: the world's table of behaviour names. Creature-
// class records make their name an alias of another behaviour name while
// they are loaded.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "world/Behavior.h"

namespace vrk {

class BehaviorRegistry {
 public:
  static constexpr MemCategory kCategory = kMemBehaviors;

  // Creates the global registry and connects the creature-class records'
  // alias calls to it; Destroy deletes it and disconnects them.
  static void Create();
  static void Destroy();
  static BehaviorRegistry* Get();

  // Makes name an alias of alias (replacing an earlier alias of name);
  // nothing without a registry.
  static void SetAlias(BehaviorRegistry* registry, const Symbol& name, const Symbol& alias);
  // Erases the alias entry of name, if any.
  static void RemoveAlias(BehaviorRegistry* registry, const Symbol& name);
  // The name's alias, or the empty symbol.
  Symbol GetAlias(const Symbol& name) const;
  int GetAliasCount() const { return static_cast<int>(aliases_.size()); }

  // Registers the factory of a behaviour type (replacing an earlier one);
  // nothing without a registry.
  static void RegisterFactory(BehaviorRegistry* registry, const Symbol& name, BehaviorFactory factory);
  // The factory registered for the name in the global registry, or null.
  static BehaviorFactory FindFactory(const Symbol& name);

 private:
  Map<Symbol, Symbol, SymbolIndexLess> aliases_{kCategory};
  Map<Symbol, BehaviorFactory, SymbolIndexLess> factories_{kCategory};
};

}  // namespace vrk
