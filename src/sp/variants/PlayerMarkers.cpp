#include "sp/variants/PlayerMarkers.h"

#include "foundation/String.h"
#include "world/creatures/Creature.h"

namespace sp {

PlayerMarkerRegistry* PlayerMarkerRegistry::s_instance = nullptr;

void PlayerMarkerRegistry::Create() {
  if (s_instance == nullptr) s_instance = new PlayerMarkerRegistry();
}

void PlayerMarkerRegistry::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void PlayerMarkerRegistry::Add(vrk::Creature* creature, uint32_t value) {
  if (creature != nullptr) entries_.Add(Entry{creature, value});
}

void PlayerMarkerRegistry::Remove(const vrk::Creature* creature) {
  for (Entry& entry : entries_) {
    if (entry.creature == creature) {
      entries_.Erase(&entry);
      return;
    }
  }
}

vrk::Creature* PlayerMarkerRegistry::GetFirst(uint32_t* value) const {
  if (entries_.IsEmpty()) return nullptr;
  if (value != nullptr) *value = entries_[0].value;
  return entries_[0].creature;
}

vrk::Creature* PlayerMarkerRegistry::FindByName(const vrk::Symbol& name, uint32_t* value) const {
  for (const Entry& entry : entries_) {
    if (entry.creature->GetName() != name) continue;
    if (value != nullptr) *value = entry.value;
    return entry.creature;
  }
  return nullptr;
}

vrk::String PlayerMarker::GetTypeName() const { return vrk::String("playermarker"); }

void PlayerMarker::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  if (PlayerMarkerRegistry* registry = PlayerMarkerRegistry::Get())
    registry->Add(owner, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameters) & 0xFFFFFFFFu));
}

void PlayerMarker::Shutdown() {
  if (PlayerMarkerRegistry* registry = PlayerMarkerRegistry::Get()) registry->Remove(GetOwner());
}

vrk::Behavior* PlayerMarkerFactory(vrk::Creature*) { return new PlayerMarker(); }

}  // namespace sp
