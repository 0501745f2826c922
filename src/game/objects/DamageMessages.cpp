#include "game/objects/DamageMessages.h"

#include "world/creatures/Creature.h"

namespace game {

vrk::WeakRef CountedHandle(vrk::Creature* creature) {
  return creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef();
}

vrk::Creature* HandleCreature(const vrk::WeakRef& handle) { return handle.Get<vrk::Creature>(); }

GameEvent::GameEvent(vrk::Creature* about, int32_t category_, int32_t kind_)
    : creature(CountedHandle(about)), category(category_), kind(kind_) {
  if (about != nullptr) position = about->GetPosition();
}

}  // namespace game
