#include "game/scripting/ValueScriptNatives.h"

#include "game/scripting/DeviceScripts.h"
#include "foundation/HandleData.h"
#include "foundation/WeakRef.h"
#include "game/scripting/GameScriptTypes.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureScriptArgs.h"

namespace game {

namespace {

void DropEntry(NamedCreatureValue* door) {
  if (vrk::HandleEntry* entry = door->entry.get()) vrk::HandleData::ReleaseEntry(entry);
  door->entry = nullptr;
}

// door 0 (first side, second side): the value itself is the object.
int32_t DoorSidesNative(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  SendDoorSides(reinterpret_cast<NamedCreatureValue*>(o), a.Int(0), a.Int(1), false);
  return 0;
}

}  // namespace

vrk::Creature* LookUpDoor(NamedCreatureValue* door) {
  if (door == nullptr) return nullptr;
  if (door->lookedUp == 0) {
    door->lookedUp = 1;
    vrk::Creature* found = door->name.GetIndex() != 0 ? vrk::FindCreatureByName(door->name, nullptr) : nullptr;
    DropEntry(door);
    if (found != nullptr) {
      // One count of our own; the creature gets a handle first when it has none.
      const vrk::WeakRef ref = found->GetWeakRef();
      vrk::HandleData::AddRef(ref.GetHandle());
      door->entry = ref.GetEntry();
    }
  }
  vrk::HandleEntry* entry = door->entry.get();
  // The handle table holds the creature itself (its weak references do).
  void* object = entry != nullptr ? entry->object.get() : nullptr;
  return object != nullptr ? static_cast<vrk::Creature*>(object) : nullptr;
}

void SendDoorSides(NamedCreatureValue* door, int32_t first, int32_t second, bool reset) {
  vrk::Creature* creature = LookUpDoor(door);
  if (creature == nullptr) return;
  DoorSides sides;
  sides.first = first;
  sides.second = second;
  sides.reset = reset ? 1 : 0;
  creature->SendMessage(vrk::CreatureMessage(DoorSides::kId, 0, &sides));
}

void BindDoorNatives(vrk::NativeType* type) { BindIfDeclared(type, 0, &DoorSidesNative); }

}  // namespace game
