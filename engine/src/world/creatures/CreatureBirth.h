// Creature birth: the one road by which a creature comes into the world.
// Game code asks for a class by name (CreateCreature and its wrappers),
// region loading creates the creatures of a region's placed entities
// (CreateCreatureFromPlacement), and a caller holding a factory births
// directly (BirthCreature). Every road ends in CreatureFactory::Instantiate,
// which applies the class's refusal rules and defaults.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "world/regions/ResourceRef.h"

namespace vrk {

class Creature;
class CreatureFactory;
class ModelSet;
class Region;
class ScriptClass;
class StateReader;
struct EntityPlacement;

// Birth flags.
inline constexpr uint32_t kBirthAlternate = 1u << 0;    // no script class; the alternate behaviour
inline constexpr uint32_t kBirthNoCollision = 1u << 1;  // no collision registration

// What a birth is made of, in the order BirthCreature takes it.
struct BirthParams {
  CreatureFactory* factory = nullptr;
  Vector3 position;
  Vector3 orientation;  // Euler angles, radians
  Vector3 scale = Vector3::kOne;
  String name;  // empty: BirthCreature invents one
  // Handed to the creature, which deletes it; null: the class's default
  // parameters.
  BehaviorParameters* parameters = nullptr;
  ScriptClass* scriptClass = nullptr;  // null: the class's
  Region* region = nullptr;            // the owning region
  Region* lookupRegion = nullptr;      // null: the owning region
  uint32_t flags = 0;
  // Drawn instead of the class's model sets (and without their
  // level-of-detail values), unless the class ignores overrides; null: the
  // class's.
  const ModelSet* modelSetOverride = nullptr;
};

// The name an unnamed birth gets: "birthed ", the class name and the counter
// as "_%3.3d".
String MakeBirthName(const Symbol& className, int32_t counter);

// Births a creature from params.factory: invents the name when it is empty
// (counting it on the factory), hands over the parameters (a refused birth
// deletes them) and instantiates. Null without a factory or when refused.
Creature* BirthCreature(const BirthParams& params);

// A creature of the named class: an unloaded class gives the loading-error
// class; null when there is no factory at all. The lookup region is the
// parent's.
Creature* CreateCreature(const char* className, const Vector3& position, const Vector3& orientation,
                         const Vector3& scale, BehaviorParameters* parameters, const String& name,
                         ScriptClass* scriptClass, Creature* parent);
// CreateCreature at the origin, unturned, unit scale, unnamed.
Creature* CreateCreatureUnitScale(const char* className, BehaviorParameters* parameters, Creature* parent);

// A placed entity of a region: its record, class and name.
struct EntityHandle {
  const EntityPlacement* record = nullptr;
  Symbol className;
  Symbol name;
};

// The creature of a placed entity: named by the entity (even when empty),
// placed where the state reader says (the record's place without saved
// state), given the entity's properties as its shared parameters and, when
// the class has a script class, the class of the entity's name in the
// region's script package instead, if there is one. modelSetOverride (a
// marker's models) replaces the class's model sets as BirthParams says.
Creature* CreateCreatureFromPlacement(CreatureFactory* factory, const EntityHandle& placement, Region* region,
                                      StateReader& reader, const ModelSet* modelSetOverride, Region* lookupRegion,
                                      uint32_t flags);

}  // namespace vrk
