#include "game/scripting/ValueScriptNatives.h"

#include "foundation/HandleData.h"
#include "foundation/String.h"
#include "foundation/WeakRef.h"
#include "game/hud/PlayerHUD.h"
#include "game/scripting/DeviceScripts.h"
#include "game/scripting/GameScriptTypes.h"
#include "game/support/Objectives.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureScriptArgs.h"
#include "world/scripts/ScriptHandleCreatures.h"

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

// hudmessage 0 (text id, colour): the id lower-cased through a string.
int32_t HudShowMessage(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  const vrk::Vector4* colour = a.Value<vrk::Vector4>(1);
  const vrk::Symbol id = a.Name(0);
  if (colour == nullptr) return 0;
  vrk::String text(id.GetText());
  vrk::ToLower(text);
  PlayerHUD::Instance().ShowMessage(vrk::Symbol(text.CStr()), *colour);
  return 0;
}
int32_t HudPopup(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  PlayerHUD::Instance().ShowPopup(a.Int(0), a.Name(1), a.Name(2));
  return 0;
}
// hudmessage 2 (int, id, object): the pop-up with the name of the object's
// creature; nothing for a null or dead object.
int32_t HudObjectPopup(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  if (n < 3 || w == nullptr || w[2] == 0) return 0;
  vrk::Creature* creature = vrk::handle_creatures::OwnerCreature(vrk::handle_creatures::ObjectArgument(w, 2));
  if (creature == nullptr) return 0;
  PlayerHUD::Instance().ShowObjectPopup(a.Int(0), a.Name(1), creature->GetName().GetText());
  return 0;
}
int32_t HudIconPopup(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  PlayerHUD::Instance().ShowIconPopup(a.Int(0), a.Name(1), a.Name(2), vrk::Symbol());
  return 0;
}
int32_t HudMenuPopup(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  PlayerHUD::Instance().ShowMenuPopup(a.Int(0), a.Name(1), a.Name(2), a.Name(3));
  return 0;
}

// The objective and marker natives: the value is the id's symbol.
const vrk::Symbol& IdOf(vrk::ScriptObject* o) { return *reinterpret_cast<const vrk::Symbol*>(o); }

int32_t ObjectiveRevealed(vrk::ScriptObject* o, int32_t, int32_t*, void* result) {
  const ObjectiveManager* manager = ObjectiveManager::Get();
  vrk::creature_natives::StoreBool(result, manager != nullptr && o != nullptr && manager->IsRevealed(IdOf(o)) != 0);
  return 0;
}
int32_t ObjectiveCompleted(vrk::ScriptObject* o, int32_t, int32_t*, void* result) {
  const ObjectiveManager* manager = ObjectiveManager::Get();
  vrk::creature_natives::StoreBool(result, manager != nullptr && o != nullptr && manager->IsCompleted(IdOf(o)) != 0);
  return 0;
}
int32_t ObjectiveReveal(vrk::ScriptObject* o, int32_t, int32_t*, void*) {
  if (ObjectiveManager* manager = ObjectiveManager::Get(); manager != nullptr && o != nullptr) manager->Reveal(IdOf(o));
  return 0;
}
int32_t ObjectiveComplete(vrk::ScriptObject* o, int32_t, int32_t*, void*) {
  if (ObjectiveManager* manager = ObjectiveManager::Get(); manager != nullptr && o != nullptr) manager->Complete(IdOf(o));
  return 0;
}
int32_t MarkerShown(vrk::ScriptObject* o, int32_t, int32_t*, void* result) {
  const ObjectiveManager* manager = ObjectiveManager::Get();
  vrk::creature_natives::StoreBool(result, manager != nullptr && o != nullptr && manager->GetMarkerState(IdOf(o)) != 0);
  return 0;
}
int32_t MarkerSetShown(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  if (ObjectiveManager* manager = ObjectiveManager::Get(); manager != nullptr && o != nullptr)
    manager->SetMarkerState(IdOf(o), a.Bool(0) ? 1 : 0);
  return 0;
}

}  // namespace

vrk::NativeFunction ObjectiveNative(int32_t index) {
  switch (index) {
    case 0: return &ObjectiveRevealed;
    case 1: return &ObjectiveCompleted;
    case 2: return &ObjectiveReveal;
    case 3: return &ObjectiveComplete;
    default: return nullptr;
  }
}

vrk::NativeFunction ObjectiveMarkerNative(int32_t index) {
  switch (index) {
    case 0: return &MarkerShown;
    case 1: return &MarkerSetShown;
    default: return nullptr;
  }
}

void BindObjectiveNatives(vrk::NativeType* type) {
  for (int32_t i = 0; i < 4; ++i) BindIfDeclared(type, i, ObjectiveNative(i));
}

void BindObjectiveMarkerNatives(vrk::NativeType* type) {
  for (int32_t i = 0; i < 2; ++i) BindIfDeclared(type, i, ObjectiveMarkerNative(i));
}

vrk::NativeFunction HudMessageNative(int32_t index) {
  switch (index) {
    case 0: return &HudShowMessage;
    case 1: return &HudPopup;
    case 2: return &HudObjectPopup;
    case 3: return &HudIconPopup;
    case 4: return &HudMenuPopup;
    default: return nullptr;
  }
}

void BindHudMessageNatives(vrk::NativeType* type) {
  for (int32_t i = 0; i < 5; ++i) {
    if (vrk::NativeFunction f = HudMessageNative(i)) BindIfDeclared(type, i, f);
  }
}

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
