// The creature natives on the creature's items, timed modifiers, portals,
// regions, music and sounds.
#include "foundation/String.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundSystem.h"
#include "world/cells/Cell.h"
#include "world/creatures/CreatureItems.h"
#include "world/creatures/CreatureModifiers.h"
#include "world/creatures/CreatureScriptArgs.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/CreatureScriptNativesInternal.h"
#include "world/regions/Region.h"
#include "world/scripts/ScriptHandles.h"

namespace vrk::creature_natives {

namespace {

// 41 AddCreatureItem(int id, position, color, int, position, color, float,
// bool, int count, float value) -> int id. An absent position or colour of
// the two ends reads as zero; all four absent make no item.
int32_t AddCreatureItem(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  const Vector4* p1 = a.Value<Vector4>(1);
  const CreatureItem::Color* c1 = a.Value<CreatureItem::Color>(2);
  const Vector4* p2 = a.Value<Vector4>(4);
  const CreatureItem::Color* c2 = a.Value<CreatureItem::Color>(5);
  if (a.Self() == nullptr || (!p1 && !c1 && !p2 && !c2)) {
    StoreInt(result, 0);
    return 0;
  }
  const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  const CreatureItem::Color none;
  auto* item = new CreatureItem(a.Int(0), p1 ? *p1 : zero, c1 ? *c1 : none, a.Int(3), p2 ? *p2 : zero,
                                c2 ? *c2 : none, a.Bool(7), a.Float(6), a.Float(9), a.Int(8));
  CreatureItemChain* chain = item ? CreatureItemChain::Of(a.Self(), true) : nullptr;
  if (chain == nullptr) {
    delete item;
    StoreInt(result, 0);
    return 0;
  }
  CreatureItemChain::Append(chain, item);
  StoreInt(result, item->GetId());
  return 0;
}

// 42 SetCreatureItemValue(int id, float)
int32_t SetCreatureItemValue(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  CreatureItemChain* chain = CreatureItemChain::Of(a.Self(), false);
  if (CreatureItem* item = chain ? chain->Find(a.Int(0)) : nullptr) item->SetValue(a.Float(1));
  return 0;
}

// 43 SetAllCreatureItemsValue(float)
int32_t SetAllCreatureItemsValue(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  CreatureItemChain* chain = CreatureItemChain::Of(a.Self(), false);
  for (CreatureItem* item = chain ? chain->GetHead() : nullptr; item; item = item->GetNext()) {
    item->SetValue(a.Float(0));
  }
  return 0;
}

// 44 RemoveCreatureItem(int id)
int32_t RemoveCreatureItem(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  CreatureItemChain::Remove(a.Self(), a.Int(0));
  return 0;
}

// 45 RemoveAllCreatureItems()
int32_t RemoveAllCreatureItems(ScriptObject* o, int32_t n, int32_t* w, void*) {
  if (Creature* self = Args(o, n, w).Self()) {
    if (self->GetComponent(kComponentItemChain)) self->SetComponent(kComponentItemChain, nullptr);
  }
  return 0;
}

// 46 ClearCreatureModifier()
int32_t ClearCreatureModifier(ScriptObject* o, int32_t n, int32_t* w, void*) {
  if (Args(o, n, w).Self()) SetCreatureModifier(nullptr, nullptr);
  return 0;
}

// 47 ModifierManagerCommand(...)
int32_t ModifierManagerCommand(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) ModifierManager::Get().Command(a.Count(), a.Words());
  return 0;
}

// 48-53 StartModifierN(creature, numbers...): a timed modifier of kind N
// for the creature, from the numbers after it, on the default target.
template <int32_t kKind>
int32_t StartModifier(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Creature* c = a.Self() ? a.CreatureAt(0) : nullptr;
  if (c == nullptr || a.Count() < 1) return 0;
  SetCreatureModifier(new TimedModifier(kKind, c, a.Count() - 1, a.Words() + 1), nullptr);
  return 0;
}

// 54 StartModifier8(float, float, float, float): kind 8 has no creature.
int32_t StartModifier8(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) SetCreatureModifier(new TimedModifier(8, nullptr, a.Count(), a.Words()), nullptr);
  return 0;
}

// 56 SetModifierScale(float)
int32_t SetModifierScale(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) s_modifierScale = a.Float(0);
  return 0;
}

// 66 EnablePortal(name cell, name portal, bool)
int32_t EnablePortal(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) CellManager::SetPortalEnabled(a.Name(0), a.Name(1), a.Bool(2));
  return 0;
}

// 67 EnablePortalByAdjacentCellName(name cell, name adjacent, bool)
int32_t EnablePortalByAdjacentCellName(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) CellManager::SetPortalEnabledByAdjacentCell(a.Name(0), a.Name(1), a.Bool(2));
  return 0;
}

// The name in slot 0 in lower case, as regions record creature names.
Symbol LowerName(const Args& a) {
  const Symbol name = a.Name(0);
  if (name.IsEmpty()) return name;
  String text(name);
  text.MakeLower();
  return Symbol(text);
}

// 70 BirthDelayedCreature(name)
int32_t BirthDelayedCreature(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Region* region = a.Self() ? a.Self()->GetRegion() : nullptr;
  if (region) region->BirthCreature(LowerName(a));
  return 0;
}

// 71 TriggerCreature(name)
int32_t TriggerCreature(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Region* region = a.Self() ? a.Self()->GetRegion() : nullptr;
  if (region) region->TriggerCreature(LowerName(a));
  return 0;
}

// 13 AnnounceSound(creature, bool withSound, sound, int value, int event)
int32_t AnnounceSound(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Creature* c = a.Self() ? a.CreatureAt(0) : nullptr;
  if (c == nullptr) return 0;
  const RefPtr<SoundHandle>* sound = a.Value<RefPtr<SoundHandle>>(2);
  SoundInst* instance = sound && sound->Get() ? sound->Get()->GetInstance() : nullptr;
  AnnounceSoundPayload announce;
  if (a.Bool(1)) {
    Sound* definition = instance ? instance->GetSound() : nullptr;
    if (definition == nullptr || !definition->CanAnnounce()) return 0;
    announce.instance = instance;
    announce.value = a.Int(3);
  }
  c->SendMessage(CreatureMessage(kMsgAnnounceSound, CreatureMessage::kModeTargeted, &announce));
  const int32_t event = a.Int(4);
  if (event > 0 && instance) {
    SoundEventPayload payload;
    c->SendMessage(CreatureMessage(kMsgSoundEvent, CreatureMessage::kModeTargeted, &payload));
    CallSoundEventCallback(instance, &payload, event);
  }
  return 0;
}

// 68 SetMusicVar(int variable, int value): variables 0..127 and values
// 0..255 (compared as unsigned, so negative numbers are out of range).
int32_t SetMusicVar(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  const uint32_t variable = static_cast<uint32_t>(a.Int(0));
  const uint32_t value = static_cast<uint32_t>(a.Int(1));
  if (a.Self() && variable <= 127 && value <= 255) {
    SoundSystem::SetVariable(static_cast<int32_t>(variable), static_cast<int32_t>(value & 0xFF));
  }
  return 0;
}

// 69 UnloadMusicBank(name)
int32_t UnloadMusicBankByName(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  MusicBank* bank = a.Self() && !name.IsEmpty() ? FindMusicBank(name) : nullptr;
  if (bank && bank->IsLoaded()) UnloadMusicBank(bank);
  return 0;
}

// 72 SetMusicState(int)
int32_t SetMusicState(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) SoundSystem::SetMusicState(a.Int(0));
  return 0;
}

// 73 SetGlobalSoundParam(float)
int32_t SetGlobalSoundParam(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (a.Self()) SoundEmitter::SetParam(GetSoundEmitter(), 0, a.Float(0));
  return 0;
}

// 74 GetMusicState() -> int
int32_t GetMusicState(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  StoreInt(result, Args(o, n, w).Self() ? SoundSystem::GetMusicState() : 0);
  return 0;
}

// 75 FindRegionItem(name) -> item
int32_t FindRegionItem(ScriptObject* o, int32_t n, int32_t* w, void* result) {
  Args a(o, n, w);
  const Symbol name = a.Name(0);
  RegionItem* item = nullptr;
  if (a.Self() && !name.IsEmpty()) {
    Region* region = a.Self()->GetRegion();
    item = region ? region->FindItem(String(name)) : FindItemInAllRegions(name);
  }
  StorePointer(result, item);
  return 0;
}

}  // namespace

void BindWorldNatives(NativeType* type) {
  type->BindFunction(kNativeAddCreatureItem, &AddCreatureItem);
  type->BindFunction(kNativeSetCreatureItemValue, &SetCreatureItemValue);
  type->BindFunction(kNativeSetAllCreatureItemsValue, &SetAllCreatureItemsValue);
  type->BindFunction(kNativeRemoveCreatureItem, &RemoveCreatureItem);
  type->BindFunction(kNativeRemoveAllCreatureItems, &RemoveAllCreatureItems);
  type->BindFunction(kNativeClearCreatureModifier, &ClearCreatureModifier);
  type->BindFunction(kNativeModifierManagerCommand, &ModifierManagerCommand);
  type->BindFunction(kNativeStartModifier1, &StartModifier<1>);
  type->BindFunction(kNativeStartModifier3, &StartModifier<3>);
  type->BindFunction(kNativeStartModifier4, &StartModifier<4>);
  type->BindFunction(kNativeStartModifier5, &StartModifier<5>);
  type->BindFunction(kNativeStartModifier6, &StartModifier<6>);
  type->BindFunction(kNativeStartModifier7, &StartModifier<7>);
  type->BindFunction(kNativeStartModifier8, &StartModifier8);
  type->BindFunction(kNativeSetModifierScale, &SetModifierScale);
  type->BindFunction(kNativeEnablePortal, &EnablePortal);
  type->BindFunction(kNativeEnablePortalByAdjacentCellName, &EnablePortalByAdjacentCellName);
  type->BindFunction(kNativeBirthDelayedCreature, &BirthDelayedCreature);
  type->BindFunction(kNativeTriggerCreature, &TriggerCreature);
  type->BindFunction(kNativeAnnounceSound, &AnnounceSound);
  type->BindFunction(kNativeSetMusicVar, &SetMusicVar);
  type->BindFunction(kNativeUnloadMusicBank, &UnloadMusicBankByName);
  type->BindFunction(kNativeSetMusicState, &SetMusicState);
  type->BindFunction(kNativeSetGlobalSoundParam, &SetGlobalSoundParam);
  type->BindFunction(kNativeGetMusicState, &GetMusicState);
  type->BindFunction(kNativeFindRegionItem, &FindRegionItem);
}

}  // namespace vrk::creature_natives
