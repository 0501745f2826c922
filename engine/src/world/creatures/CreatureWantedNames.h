// The regions' tables of wanted names: a creature script that holds a
// variable typed with the class named like another creature registers that
// name here, so that a creature created later under that name can fill the
// variable. Entries hold weak references: a creature that dies drops out.
#pragma once
#include "foundation/Containers.h"
#include "foundation/Symbol.h"

namespace vrk {

class Creature;
class Region;

// Records that creature wants name in region (once per pair).
void AddWantedName(Region* region, const Symbol& name, Creature* creature);
// The live creatures that registered name in region, in registration order.
void GetWantedBy(Region* region, const Symbol& name, List<Creature*>* out);
// Forgets every entry (world reset).
void ClearWantedNames();

}  // namespace vrk
