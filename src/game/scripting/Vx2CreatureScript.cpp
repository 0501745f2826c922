#include "game/scripting/Vx2CreatureScript.h"

#include "cinematics/CameraShake.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "game/cinematics/LevelCinematics.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Squib.h"
#include "game/scripting/DeviceScripts.h"
#include "game/scripting/GameScriptTypes.h"
#include "game/scripting/ValueScriptNatives.h"
#include "platform/RumbleManager.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureScriptArgs.h"
#include "world/creatures/CreatureShadow.h"
#include "world/creatures/EmitterBehaviors.h"

namespace game {

namespace {

using vrk::creature_natives::Args;

// The named creature in the owner's region; the name is lower-cased first
// where the native asks for it. Null when nothing is found.
vrk::Creature* Named(const Args& a, int i, bool lower) {
  auto* object = dynamic_cast<vrk::CreatureScriptObject*>(a.Object());
  if (object == nullptr) return nullptr;
  vrk::Symbol name = a.Name(i);
  if (name.GetIndex() == 0) return nullptr;
  if (lower) {
    vrk::String text(name.GetText());
    vrk::ToLower(text);
    name = vrk::Symbol(text.CStr());
  }
  return object->FindCreature(name);
}

// 0 GetPlayer() -> creature
int32_t GetPlayer(vrk::ScriptObject*, int32_t, int32_t*, void* result) {
  vrk::creature_natives::StoreCreature(result, vrk::GetPlayerCreature());
  return 0;
}

// 1 PlayCinematic(name)
int32_t PlayCinematic(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  vrk::Creature* self = a.Self();
  PlayLevelCinematic(name, self != nullptr ? self->GetRegion() : nullptr);
  return 0;
}

// 2, 3 PlayCinematic(name) through the second start form: its first option
// lets the pad skip the cinematic; the second (0 for both) asks for nothing.
template <bool Skippable>
int32_t PlayCinematicWithOptions(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  vrk::Creature* self = a.Self();
  PlayLevelCinematic(name, self != nullptr ? self->GetRegion() : nullptr, Skippable);
  return 0;
}

// 26 ShowShadow(bool): the owner's shadow, when it carries one.
int32_t ShowShadow(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  vrk::Creature* self = a.Self();
  if (self == nullptr || (self->GetStateWord() & vrk::Creature::kHasController) == 0) return 0;
  if (auto* shadow = dynamic_cast<vrk::ShadowController*>(self->GetController())) shadow->SetEnabled(a.Bool(0));
  return 0;
}

// 4 SwitchEffect(name, on): only the two effect helpers answer.
int32_t SwitchEffect(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  vrk::Creature* target = Named(a, 0, false);
  if (target == nullptr) return 0;
  // The behaviours of the "settableeffect" and "fixedeffect" factories.
  vrk::Behavior* main = target->GetMainBehavior();
  vrk::ParticleEmitterBehavior* emitter = dynamic_cast<vrk::SettableParticleEmitter*>(main);
  if (emitter == nullptr) emitter = dynamic_cast<vrk::FixedParticleEmitter*>(main);
  if (emitter != nullptr) emitter->SetEnabled(a.Bool(1));
  return 0;
}

// Natives without an effect; the script data may still call them.
int32_t NoEffect(vrk::ScriptObject*, int32_t, int32_t*, void*) { return 0; }
int32_t AnswerFalse(vrk::ScriptObject*, int32_t, int32_t*, void* result) {
  vrk::creature_natives::StoreBool(result, false);
  return 0;
}

// 10, 11, 12: a key value handed to the player when it is set.
template <uint32_t Id>
int32_t GiveKey(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const auto* key = a.Value<vrk::Symbol>(0);
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (key == nullptr || key->GetIndex() == 0 || player == nullptr) return 0;
  GiveKeyItem record;
  record.item = *key;
  player->SendMessage(vrk::CreatureMessage(Id, 0, &record));
  return 0;
}

// A byte message to the named creature: the value from argument 1, or a
// fixed one.
template <uint32_t Id, bool Lower>
int32_t NamedByte(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  SendByteMessage(Named(a, 0, Lower), Id, a.Bool(1));
  return 0;
}
template <uint32_t Id, bool Lower, bool Value>
int32_t NamedFixedByte(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  SendByteMessage(Named(a, 0, Lower), Id, Value);
  return 0;
}
template <uint32_t Id>
int32_t NamedEmpty(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  SendEmptyMessage(Named(a, 0, true), Id);
  return 0;
}

// 19 Detonate(name)
int32_t Detonate(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  if (vrk::Creature* target = Named(a, 0, true)) Squib::Detonate(target);
  return 0;
}

// 20 ResetDoor(door)
int32_t ResetDoor(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  SendDoorSides(a.Value<NamedCreatureValue>(0), 0, 0, true);
  return 0;
}

// 27, 28: the named rumble on controller 0.
int32_t RumblePlay(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  if (RumbleManager* rumble = GetRumbleManager()) rumble->Play(name.GetText(), 0);
  return 0;
}
int32_t RumbleStop(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  if (RumbleManager* rumble = GetRumbleManager()) rumble->Stop(name.GetText(), 0);
  return 0;
}

// 29, 30: the named camera shake on channel 0, started at the owner.
int32_t ShakeStart(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  vrk::CameraShakeManager* shakes = vrk::CameraShakeManager::Get();
  vrk::Creature* self = a.Self();
  if (shakes == nullptr || self == nullptr) return 0;
  const vrk::Vector4& p = self->GetPosition();
  shakes->Start(vrk::String(name.GetText()), vrk::Vector3(p.x, p.y, p.z), 0);
  return 0;
}
int32_t ShakeStop(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  const vrk::Symbol name = a.Name(0);
  if (vrk::CameraShakeManager* shakes = vrk::CameraShakeManager::Get()) shakes->Stop(vrk::String(name.GetText()), 0);
  return 0;
}

// 31 SetPlayerFlag(bool)
int32_t PlayerFlag(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  SendByteMessage(vrk::GetPlayerCreature(), kMsgPlayerFlag, a.Bool(0));
  return 0;
}

}  // namespace

void SendByteMessage(vrk::Creature* to, uint32_t id, bool value) {
  if (to == nullptr) return;
  uint32_t word = value ? 1u : 0u;
  to->SendMessage(vrk::CreatureMessage(id, 0, &word));
}

void SendEmptyMessage(vrk::Creature* to, uint32_t id) {
  if (to != nullptr) to->SendMessage(vrk::CreatureMessage(id, 0));
}

bool Vx2CreatureScript::HandleMessage(const vrk::CreatureMessage& message) {
  // The log of the level cinematics watches their broadcasts but leaves
  // them to every other listener.
  NoteLevelCinematicMessage(message);
  return vrk::ScriptedObject::HandleMessage(message);
}

Vx2CreatureScriptType::Vx2CreatureScriptType()
    : vrk::NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol("vx2creaturescript"))) {}

bool Vx2CreatureScriptType::Bind(vrk::ScriptClass* cls) {
  if (!vrk::NativeType::Bind(cls)) return false;
  struct Row {
    int32_t index;
    vrk::NativeFunction function;
  };
  static const Row kRows[] = {
      {kNativeGetPlayer, &GetPlayer},
      {kNativePlayCinematic, &PlayCinematic},
      {kNativePlayCinematicSkippable, &PlayCinematicWithOptions<true>},
      {kNativePlayCinematicFixed, &PlayCinematicWithOptions<false>},
      {kNativeSwitchEffect, &SwitchEffect},
      {5, &NoEffect},
      {6, &NoEffect},
      {7, &NoEffect},
      {8, &NoEffect},
      {9, &NoEffect},
      {kNativeGiveNanokey, &GiveKey<GiveKeyItem::kFirstId>},
      {kNativeGiveKeycode, &GiveKey<GiveKeyItem::kSecondId>},
      {kNativeGiveLogin, &GiveKey<GiveKeyItem::kThirdId>},
      {kNativeEnableLower, &NamedByte<vrk::kMsgEnable, true>},
      {kNativeSwitchLower, &NamedByte<Switch::kId, true>},
      {kNativeTrigger, &NamedEmpty<kMsgTrigger>},
      {kNativeDisable, &NamedFixedByte<vrk::kMsgEnable, false, false>},
      {kNativeDisable2, &NamedFixedByte<vrk::kMsgEnable, false, false>},
      {kNativeReset, &NamedEmpty<kMsgResetObject>},
      {kNativeDetonate, &Detonate},
      {kNativeResetDoor, &ResetDoor},
      {kNativeSetActive, &NamedByte<SetActive::kId, false>},
      {kNativeEnable, &NamedByte<vrk::kMsgEnable, false>},
      {kNativeShowLocation, &NamedByte<ShowLocation::kId, false>},
      {24, &NoEffect},
      {kNativeEnableOn, &NamedFixedByte<vrk::kMsgEnable, true, true>},
      {kNativeShowShadow, &ShowShadow},
      {kNativeRumblePlay, &RumblePlay},
      {kNativeRumbleStop, &RumbleStop},
      {kNativeShakeStart, &ShakeStart},
      {kNativeShakeStop, &ShakeStop},
      {kNativePlayerFlag, &PlayerFlag},
      {kNativeAlwaysFalse, &AnswerFalse},
  };
  for (const Row& row : kRows) BindIfDeclared(this, row.index, row.function);
  return GetBindResult();
}

vrk::ScriptObject* Vx2CreatureScriptType::CreateObject(vrk::ScriptClass* cls) {
  if (cls == nullptr) return nullptr;
  return new Vx2CreatureScript(cls);
}

vrk::NativeType* NewVx2CreatureScriptType() { return new (vrk::kMemVrkScript) Vx2CreatureScriptType; }

}  // namespace game
