#include "game/objects/ManagedEffects.h"

#include <algorithm>

#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace game {

ManagedEffectList& ManagedEffectList::Get() {
  static ManagedEffectList list;
  return list;
}

ManagedEffect* ManagedEffectList::Create(vrk::Creature* creature, int32_t id, int32_t parameter, int32_t node) {
  auto* record = new ManagedEffect;
  if (creature != nullptr) record->creature = creature->GetWeakRef();
  record->id = id;
  record->parameter = parameter;
  record->node = node;
  return record;
}

void ManagedEffectList::Delete(ManagedEffect* record) {
  if (record == nullptr) return;
  vrk::EffectHandle::Release(&record->effect);
  delete record;
}

bool ManagedEffectList::Add(ManagedEffect* record) {
  if (record == nullptr || records_.size() >= kCapacity || Contains(record)) return false;
  records_.push_back(record);
  return true;
}

bool ManagedEffectList::Remove(ManagedEffect* record) {
  const auto it = std::find(records_.begin(), records_.end(), record);
  if (it == records_.end()) return false;
  records_.erase(it);
  return true;
}

bool ManagedEffectList::Contains(const ManagedEffect* record) const {
  return std::find(records_.begin(), records_.end(), record) != records_.end();
}

}  // namespace game
