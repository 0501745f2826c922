// The game's list of managed effects: effects named by an id rather than
// by an effect name, kept on a creature (a damaged object's smoke or
// sparks shown by its damage state). Each record holds the creature, the
// effect's handle once one plays, the id, a parameter, a scale and the
// node it sits on. Records are added, removed again by record, and
// deleted (which stops the effect). The list is bounded: a record past
// its capacity is refused.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

struct ManagedEffect {
  vrk::WeakRef creature;
  vrk::WeakRef effect;  // the playing effect, empty while none plays
  int32_t id = 0;
  int32_t parameter = 0;
  float scale = 1.0f;
  int32_t node = -1;  // negative: the creature's own frame
};

class ManagedEffectList {
 public:
  static constexpr size_t kCapacity = 256;

  // The game's one list.
  static ManagedEffectList& Get();

  // A new record for the creature (the caller owns it until it is deleted).
  static ManagedEffect* Create(vrk::Creature* creature, int32_t id, int32_t parameter, int32_t node);
  // Stops the record's effect and frees it; null does nothing.
  static void Delete(ManagedEffect* record);

  // False (nothing kept) when the list is full or the record is listed.
  bool Add(ManagedEffect* record);
  // False when the record was not listed.
  bool Remove(ManagedEffect* record);
  bool Contains(const ManagedEffect* record) const;
  size_t GetCount() const { return records_.size(); }
  // Forgets every record (a new world); the records stay their owners'.
  void Clear() { records_.clear(); }

 private:
  std::vector<ManagedEffect*> records_;
};

}  // namespace game
