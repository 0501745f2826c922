// The watchable targets: the one list of creatures that AI perception may
// notice (the player, AI creatures whose allegiance changed, objects that
// want to be seen), each with its side and its name at registration.
// Perception sensors scan this list instead of the whole world: a creature
// that is not here is invisible to them.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace sp {

class Watchables {
 public:
  struct Entry {
    vrk::WeakRef creature;
    int32_t value = 20;  // the creature's side at registration
    vrk::Symbol name;
  };

  // The list lives from the program's start-up to its shutdown; without it
  // nothing is watchable. Destroy writes the report of entries left over.
  static void Create();
  static void Destroy();
  static bool Exists();

  // Adds the creature with its side, unless it has an entry already (then
  // the existing value stays).
  static void Add(vrk::Creature* creature, int32_t value);
  // Removes every entry of the creature.
  static void Remove(const vrk::Creature* creature);
  // Appends every entry whose creature exists, is not the observer, is in
  // the observer's region when both have one, lies strictly nearer than
  // range and whose side's bit is set in the mask.
  static void Gather(vrk::List<const Entry*>& out, const vrk::Creature* observer, uint32_t sideMask, float range);
  // The debug text about entries left at shutdown (empty when none are).
  static vrk::String ReportRemaining();
  static int32_t GetCount();
  static const Entry* Find(const vrk::Creature* creature);
};

}  // namespace sp
