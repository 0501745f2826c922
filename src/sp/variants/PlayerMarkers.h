// Player markers: placed objects ("playermarker") that say where the player
// may be born in a map. Each registers its creature when it starts and
// leaves the registry when it shuts down; the game flow births the player
// at the first one, or at the one of a given name.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class Creature;
struct Matrix;
}  // namespace vrk

namespace sp {

class PlayerMarkerRegistry : public vrk::CategoryAllocated<PlayerMarkerRegistry> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  struct Entry {
    vrk::Creature* creature;
    uint32_t value;
  };

  static void Create();
  static void Destroy();
  static PlayerMarkerRegistry* Get() { return s_instance; }

  void Add(vrk::Creature* creature, uint32_t value);
  // The first entry of the creature goes; the rest keep their order.
  void Remove(const vrk::Creature* creature);
  // The first marker (null when there is none); value gets its value.
  vrk::Creature* GetFirst(uint32_t* value = nullptr) const;
  // The first marker whose creature bears the name, or null.
  vrk::Creature* FindByName(const vrk::Symbol& name, uint32_t* value = nullptr) const;
  int GetCount() const { return entries_.GetCount(); }

 private:
  static PlayerMarkerRegistry* s_instance;
  vrk::Array<Entry> entries_{16, vrk::kMemQuillMark};
};

// The "playermarker" behaviour: no fields of its own.
class PlayerMarker : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
};

vrk::Behavior* PlayerMarkerFactory(vrk::Creature* owner);

}  // namespace sp
