#include "world/creatures/CreatureAnimFunctions.h"

#include <cfloat>

#include "anim/AnimActions.h"
#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "render/effects/EffectFactory.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureScriptNatives.h"

namespace vrk {
namespace {

float s_nearbySoundDistance = FLT_MAX;

// Value k of an event's argument from the classes a creature's animation
// controller plays (a model without a skeleton runs its animations there).
const AnimTypedValue* ControllerEventValue(const void* argument, Creature* creature, int32_t k) {
  const AnimController* controller = GetAnimController(creature);
  if (controller == nullptr) return nullptr;
  for (int32_t layer = 0; layer < AnimController::kLayerCount; ++layer) {
    const AnimationRef* ref = controller->GetLayerRef(layer);
    const AnimClass* cls = ref != nullptr ? ref->GetClass() : controller->GetClass();
    if (controller->GetLayerAnimation(layer) < 0 || cls == nullptr || cls->GetAnimationCount() == 0) continue;
    if (const AnimTypedValue* value = GetClassValue(argument, &cls->GetData(), k)) return value;
  }
  return nullptr;
}

// Value k of an event's argument: only when the record lies inside the
// class of one of the creature's layers, so that k never reads past it.
const AnimTypedValue* EventValue(const void* argument, Creature* creature, int32_t k) {
  if (argument == nullptr || creature == nullptr) return nullptr;
  if (AnimationInst* instance = creature->GetSkeletonInstance()) {
    for (int32_t layer = 0; layer < AnimationInst::kLayerCount; ++layer) {
      const AnimLayerPlayer* player = instance->GetLayerPlayer(layer);
      if (player == nullptr || player->GetClassData() == nullptr) continue;
      if (const AnimTypedValue* value = GetActionValue(argument, player, k)) return value;
    }
  }
  return ControllerEventValue(argument, creature, k);
}

const char* TextOf(const AnimTypedValue* value) {
  return value != nullptr && value->type == 3 ? static_cast<const char*>(value->pointer) : nullptr;
}

Sound* SoundOf(const AnimTypedValue* value) {
  return value != nullptr && value->type == 9 ? Sound::FromDefinition(value->asset.Get()) : nullptr;
}

// Type-10 values hold what the effect finder found: effect factories.
EffectFactory* EffectOf(const AnimTypedValue* value) {
  return value != nullptr && value->type == 10 ? static_cast<EffectFactory*>(value->asset.Get()) : nullptr;
}

int16_t IdOf(const AnimTypedValue* value) { return static_cast<int16_t>(value->raw); }

// Ends and removes entry id of kind; a table left empty leaves the creature.
void RemoveSlot(Creature* creature, const AnimTypedValue* id, int16_t kind) {
  if (creature == nullptr || id == nullptr) return;
  AnimEventSlotTable* slots = GetAnimEventSlots(*creature, false);
  if (slots == nullptr || slots->Find(IdOf(id), kind) < 0) return;
  const bool empty =
      kind == AnimEventSlotTable::kSound ? slots->RemoveSound(IdOf(id)) : slots->RemoveEffect(IdOf(id));
  if (empty) creature->RemoveComponent(kComponentAnimEventSlots);
}

// An effect at the creature, attached to the marker (0 or above) or else to
// node; entered as effect entry id when one is given.
void Spawn(Creature* creature, const AnimTypedValue* id, const AnimTypedValue* effect, int32_t node,
           int32_t marker) {
  EffectFactory* factory = EffectOf(effect);
  if (creature == nullptr || factory == nullptr) return;
  if (id == nullptr) {
    PlayAttachedEffect(creature, factory, node, Vector3(), Vector3(), marker);
    return;
  }
  AnimEventSlotTable* slots = GetAnimEventSlots(*creature, true);
  if (slots == nullptr) return;
  AttachmentTracker* tracker = PlayAttachedEffectTracker(creature, factory, node, Vector3(), Vector3(), marker);
  if (tracker != nullptr) slots->SetEffect(IdOf(id), tracker);
}

constexpr int32_t kNoNode = -1;
constexpr int32_t kNoMarker = -1;

}  // namespace

const AnimTypedValue* GetEventValue(const void* argument, Creature* creature, int32_t k) {
  return EventValue(argument, creature, k);
}

// ---- Actions ----

void PlayStateOnLayer(const void* argument, AnimLayerPlayer* player, void* context) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* query = GetActionValue(argument, player, 0);
  const AnimTypedValue* name = GetActionValue(argument, player, 1);
  const AnimTypedValue* index = GetActionValue(argument, player, 2);
  const AnimTypedValue* layer = GetActionValue(argument, player, 3);
  AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  if (creature == nullptr || query == nullptr || index == nullptr || layer == nullptr || instance == nullptr) return;

  LinkedCreatureQuery linked;
  linked.query = query->raw;
  creature->SendMessage(CreatureMessage(kMsgEvent, CreatureMessage::kModeTargeted, &linked));
  if (auto* other = linked.answer.Get<Creature>(); other != nullptr && TextOf(name) != nullptr) {
    RefPtr<AnimationRef> borrowed(RequestAnimation(other, TextOf(name)));
    if (borrowed) borrowed->Release();  // the request's own reference; ours holds it
    // The layer keeps the reference, so the other class outlives the state.
    if (borrowed && borrowed->GetState() != nullptr) {
      instance->PlayAnimationRef(borrowed, context, layer->raw);
      return;
    }
  }
  const AnimClass* cls = instance->GetClass();
  if (cls == nullptr || index->raw < 0 || index->raw >= cls->GetAnimationCount()) return;
  instance->PlayAnimationRecord(&cls->GetData().states[index->raw], context, layer->raw);
}

void RemoveAttachment(const void* argument, AnimLayerPlayer* player, void* context) {
  RemoveSlot(static_cast<Creature*>(context), GetActionValue(argument, player, 0), AnimEventSlotTable::kSound);
}

void RemoveAttachment2(const void* argument, AnimLayerPlayer* player, void* context) {
  RemoveSlot(static_cast<Creature*>(context), GetActionValue(argument, player, 0), AnimEventSlotTable::kEffect);
}

// ---- Events ----

void SetNearbySoundDistance(float distance) { s_nearbySoundDistance = distance; }
float GetNearbySoundDistance() { return s_nearbySoundDistance; }

void PlaySoundNearby(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  Sound* sound = SoundOf(EventValue(argument, creature, 0));
  SoundManager* manager = GetSoundManager();
  SoundListener* listener = manager != nullptr ? manager->GetListener() : nullptr;
  if (sound == nullptr || listener == nullptr) return;
  const Vector4 at = creature->GetPosition();
  const Vector4 ear = listener->GetPosition();
  const float dx = at.x - ear.x, dy = at.y - ear.y, dz = at.z - ear.z;
  // Compared squared, so the largest float (no distance set) admits all.
  const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
  const double limit = s_nearbySoundDistance;
  if (d2 < limit * limit) sound->PlayAt(at, nullptr, false, 1.0f);
}

void PlaySoundEvent(const void* argument, void* context, float, float) {
  if (Sound* sound = SoundOf(EventValue(argument, static_cast<Creature*>(context), 0))) {
    sound->Play(nullptr, false, 1.0f);
  }
}

void StartAttachedSound(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* id = EventValue(argument, creature, 0);
  Sound* sound = SoundOf(EventValue(argument, creature, 1));
  if (creature == nullptr || id == nullptr || sound == nullptr) return;
  AnimEventSlotTable* slots = GetAnimEventSlots(*creature, true);
  if (slots == nullptr) return;
  if (const AnimEventSlotTable::Entry* entry = slots->GetSoundEntry(IdOf(id))) {
    auto* tracker = entry->tracker.Get<AttachmentTracker>();
    if (tracker != nullptr && tracker->ReplaceSound(sound)) return;
  }
  SoundInst* playing = sound->Play(nullptr, true, 1.0f);
  if (playing == nullptr) return;
  WeakRef tracker = AttachSoundToNode(AttachmentList::Get(), creature, playing, kNoNode);
  if (auto* held = tracker.Get<AttachmentTracker>()) slots->SetSound(IdOf(id), held);
}

void StopAttachedSound(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  RemoveSlot(creature, EventValue(argument, creature, 0), AnimEventSlotTable::kSound);
}

void SpawnAtCreature(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* marker = EventValue(argument, creature, 1);
  Spawn(creature, nullptr, EventValue(argument, creature, 0), kNoNode, marker != nullptr ? marker->raw : kNoMarker);
}

void SpawnAtCreatureNode(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* node = EventValue(argument, creature, 1);
  if (node == nullptr) return;
  Spawn(creature, nullptr, EventValue(argument, creature, 0), node->raw, kNoMarker);
}

void AttachSpawned(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* id = EventValue(argument, creature, 0);
  const AnimTypedValue* marker = EventValue(argument, creature, 2);
  if (id == nullptr) return;
  Spawn(creature, id, EventValue(argument, creature, 1), kNoNode, marker != nullptr ? marker->raw : kNoMarker);
}

void AttachSpawnedAtNode(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* id = EventValue(argument, creature, 0);
  const AnimTypedValue* node = EventValue(argument, creature, 2);
  if (id == nullptr || node == nullptr) return;
  Spawn(creature, id, EventValue(argument, creature, 1), node->raw, kNoMarker);
}

void RemoveAttached(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  RemoveSlot(creature, EventValue(argument, creature, 0), AnimEventSlotTable::kEffect);
}

void SendNamedMessage(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const char* name = TextOf(EventValue(argument, creature, 0));
  if (creature == nullptr || name == nullptr) return;
  creature->SendMessage(CreatureMessage(kMsgTextEvent, CreatureMessage::kModeTargeted, const_cast<char*>(name)));
}

}  // namespace vrk
