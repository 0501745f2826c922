#include "game/support/GameAnimCallbacks.h"

#include <cfloat>
#include <cstring>

#include "anim/AnimActions.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BlendFilter.h"
#include "anim/BoneMask.h"
#include "foundation/Random.h"
#include "foundation/ResourceInput.h"
#include "game/objects/GameMessages.h"
#include "platform/RumbleManager.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/CreatureAnimFunctions.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureScriptNatives.h"

namespace game {

namespace {

using vrk::AnimTypedValue;
using vrk::Creature;

constexpr int32_t kTextType = 3;
constexpr int32_t kParamType = 11;
constexpr int32_t kSoundType = 9;

const AnimTypedValue* Value(const void* argument, void* context, int32_t k) {
  return vrk::GetEventValue(argument, static_cast<Creature*>(context), k);
}

bool Flag(const AnimTypedValue* v) { return v != nullptr && v->raw != 0; }
int32_t Word(const AnimTypedValue* v) { return v != nullptr ? v->raw : 0; }

vrk::Sound* SoundOf(const AnimTypedValue* v) {
  return v != nullptr && v->type == kSoundType ? vrk::Sound::FromDefinition(v->asset.Get()) : nullptr;
}

const char* TextOf(const AnimTypedValue* v) {
  return v != nullptr && v->type == kTextType ? static_cast<const char*>(v->pointer) : nullptr;
}

// Whether the one listener is nearer to the creature than the audible
// range (the largest float while no region sets it).
bool InHearing(const Creature& creature) {
  vrk::SoundManager* manager = vrk::GetSoundManager();
  vrk::SoundListener* listener = manager != nullptr ? manager->GetListener() : nullptr;
  if (listener == nullptr) return false;
  const vrk::Vector4 at = creature.GetPosition();
  const vrk::Vector4 ear = listener->GetPosition();
  const double dx = at.x - ear.x, dy = at.y - ear.y, dz = at.z - ear.z;
  const double range = vrk::GetNearbySoundDistance();
  return dx * dx + dy * dy + dz * dz < range * range;
}

// A message with its record to the event's creature.
template <class Record>
void Send(void* context, Record record) {
  SendGameMessage(static_cast<Creature*>(context), record);
}

template <class Record>
bool Ask(void* context) {
  Record query;
  return SendGameMessage(static_cast<Creature*>(context), query) && query.holds != 0;
}

// Value k of a maker's argument: only inside the owner's values.
const AnimTypedValue* MakerValue(const vrk::AnimClassData* owner, const void* argument, int32_t k) {
  if (owner == nullptr || argument == nullptr) return nullptr;
  const AnimTypedValue* begin = owner->values.Data();
  const AnimTypedValue* end = begin + owner->values.GetCount();
  const auto* first = static_cast<const AnimTypedValue*>(argument);
  if (first < begin || first >= end || k >= end - first) return nullptr;
  return first + k;
}

}  // namespace

// ---- Layer callbacks ----

void StartRandomBlend(const void* argument, vrk::AnimLayerPlayer* player, void* context) {
  const AnimTypedValue* v[6];
  for (int32_t k = 0; k < 6; ++k) {
    v[k] = vrk::GetActionValue(argument, player, k);
    if (v[k] == nullptr) return;
  }
  vrk::AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  const int32_t layer = v[4]->raw;
  if (instance == nullptr || layer < 0 || layer >= vrk::AnimationInst::kLayerCount) return;
  const float x = static_cast<float>(vrk::GetRandom().Next()) * (1.0f / 4294967296.0f);
  vrk::AnimLayerPlayer* owner = instance->GetLayer(layer);
  if (owner == nullptr) return;
  auto* mask = new vrk::BoneMask(static_cast<int8_t>(v[5]->raw));
  if (mask != nullptr) mask->flags |= vrk::BoneMask::kOwnedByFilter;
  auto* filter = new vrk::BlendFilter(owner, mask);
  if (filter == nullptr) {
    delete mask;
    return;
  }
  const int32_t a = v[0]->raw, b = v[2]->raw;
  filter->PlayStateIndex(a, v[1]->raw, context);
  filter->PlayStateIndex(b, v[3]->raw, context);
  // Starting the filter replaces (and deletes) the one the layer had.
  instance->StartLayerFilter(filter, context, layer);
  if (a >= 0 && a < vrk::BlendFilter::kInputCount) {
    filter->weight[a] = filter->target[a] = x;
    filter->rate[a] = 0.0f;
  }
  if (b >= 0 && b < vrk::BlendFilter::kInputCount) {
    filter->weight[b] = filter->target[b] = 1.0f - x;
    filter->rate[b] = 0.0f;
  }
  instance->SetRandomBlendLayer(layer);
}

void StopRandomBlend(const void* argument, vrk::AnimLayerPlayer* player, void* context) {
  const AnimTypedValue* layer = vrk::GetActionValue(argument, player, 2);
  vrk::AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  if (layer == nullptr || instance == nullptr) return;
  instance->PlayAnimationIndex(-1, context, layer->raw);
  instance->SetRandomBlendLayer(-1);
}

// ---- Events ----

void PlayCreatureSound(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  vrk::Sound* sound = SoundOf(Value(argument, context, 0));
  if (creature == nullptr || sound == nullptr || !InHearing(*creature)) return;
  vrk::SoundInst* instance = sound->CreateInstance(nullptr);
  if (instance == nullptr) return;
  instance->SetPosition(creature->GetPosition());
  if (sound->CanAnnounce()) {
    vrk::AnnounceSoundPayload announce;
    announce.instance = instance;
    announce.value = Word(Value(argument, context, 1));
    creature->SendMessage(vrk::CreatureMessage(vrk::kMsgAnnounceSound, 0, &announce));
  }
  vrk::Sound::StartAndHandOver(instance, false);
}

void PlayTrackedSound(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* key = Value(argument, context, 0);
  vrk::Sound* sound = SoundOf(Value(argument, context, 1));
  if (creature == nullptr || key == nullptr || key->raw < INT16_MIN || key->raw > INT16_MAX) return;
  const auto id = static_cast<int16_t>(key->raw);
  vrk::AnimEventSlotTable* slots = vrk::GetAnimEventSlots(*creature, false);
  const vrk::AnimEventSlotTable::Entry* entry = slots != nullptr ? slots->GetSoundEntry(id) : nullptr;
  auto* tracker = entry != nullptr ? entry->tracker.Get<vrk::AttachmentTracker>() : nullptr;
  if (auto* held = dynamic_cast<vrk::SoundNodeTracker*>(tracker)) {
    vrk::SoundInst* playing = held->GetSound();
    if (playing != nullptr && sound != nullptr && playing->GetSound() == sound) return;
  }
  if (sound == nullptr || !InHearing(*creature)) return;
  if (tracker != nullptr && tracker->ReplaceSound(sound)) return;
  slots = vrk::GetAnimEventSlots(*creature, true);
  vrk::SoundInst* instance = sound->CreateInstance(nullptr);
  if (slots == nullptr || instance == nullptr) return;
  instance->SetPosition(creature->GetPosition());
  instance = vrk::Sound::StartAndHandOver(instance, true);
  const int32_t node = Word(Value(argument, context, 2));
  vrk::WeakRef made = vrk::AttachSoundToNode(vrk::AttachmentList::Get(), creature, instance, node);
  if (auto* fresh = made.Get<vrk::AttachmentTracker>()) slots->SetSound(id, fresh);
}

void AddPathTrackKey(const void* argument, void* context, float, float) {
  auto* creature = static_cast<Creature*>(context);
  const AnimTypedValue* duration = Value(argument, context, 0);
  const AnimTypedValue* vector = Value(argument, context, 1);
  if (creature == nullptr || duration == nullptr || vector == nullptr || vector->type != kParamType) return;
  const auto* record = static_cast<const vrk::AnimParamRecord*>(vector->pointer);
  if (record == nullptr || record->data == nullptr || record->size < 16) return;
  float v[4];
  std::memcpy(v, record->data, sizeof(v));
  vrk::PathTrackPayload payload;
  payload.durations.Add(duration->AsFloat());
  payload.values.Add(vrk::Vector4(v[0], v[1], v[2], v[3]));
  payload.hideWhenTransparent = 0;
  payload.mode = 0;
  payload.part = -1;
  payload.renderAnim = -1;
  creature->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, 0, &payload));
}

void NoGameEvent(const void*, void*, float, float) {}

void SendAnimSignal(const void*, void* context, float, float) { Send(context, AnimSignal{}); }

void SendGunState(const void* argument, void* context, float, float) {
  SetGunState m;
  m.state = Word(Value(argument, context, 0));
  Send(context, m);
}

void PlayRumbleEvent(const void* argument, void* context, float, float) {
  const char* name = TextOf(Value(argument, context, 0));
  RumbleManager* rumble = GetRumbleManager();
  if (name != nullptr && rumble != nullptr) rumble->Play(name, 0);
}

void StopRumbleEvent(const void* argument, void* context, float, float) {
  const char* name = TextOf(Value(argument, context, 0));
  RumbleManager* rumble = GetRumbleManager();
  if (name != nullptr && rumble != nullptr) rumble->Stop(name, 0);
}

void SendContact(const void* argument, void* context, float, float) {
  FootstepEvent m;
  m.surfaceKey = Word(Value(argument, context, 0));
  m.play = Flag(Value(argument, context, 1)) ? 1 : 0;
  Send(context, m);
}

void SendContactWord(const void* argument, void* context, float, float) {
  FootstepEvent m;
  m.surfaceKey = Word(Value(argument, context, 0));
  m.word = static_cast<uint32_t>(Word(Value(argument, context, 2)));
  m.play = Flag(Value(argument, context, 1)) ? 1 : 0;
  Send(context, m);
}

void SendFireEvent(const void*, void* context, float, float) { Send(context, FireEvent{}); }
void SendReloadEvent(const void*, void* context, float, float) { Send(context, ReloadEvent{}); }

void SendAnimToggle(const void* argument, void* context, float, float) {
  AnimToggle m;
  m.on = Flag(Value(argument, context, 0)) ? 1 : 0;
  Send(context, m);
}

void SendViewDisplayFlag(const void* argument, void* context, float, float) {
  ViewDisplayFlag m;
  m.outOfWorld = Flag(Value(argument, context, 0)) ? 1 : 0;
  Send(context, m);
}

// ---- Creature queries ----

bool AnimStateQueryHolds(const vrk::AnimClassData*, vrk::AnimLayerPlayer*, const void*, const vrk::AnimState*,
                         void* context) {
  return Ask<AnimStateQuery>(context);
}

bool MayInteractHolds(const vrk::AnimClassData*, vrk::AnimLayerPlayer*, const void*, const vrk::AnimState*,
                      void* context) {
  MayInteractQuery query;
  return SendGameMessage(static_cast<Creature*>(context), query) && query.mayInteract != 0;
}

// ---- Objects kept with a class's data ----

int32_t GameAnimEntryObject::EncodeEntry(const vrk::AnimClassData& owner) const {
  const vrk::AnimState* begin = owner.states.Data();
  if (entry_ == nullptr || entry_ < begin || entry_ >= begin + owner.states.GetCount()) return 0;
  return static_cast<int32_t>(2 * (entry_ - begin) + 1);
}

void GameAnimEntryObject::SetEntry(const vrk::AnimClassData& owner, int32_t index) {
  entry_ = index >= 0 && index < owner.states.GetCount() ? &owner.states.Data()[index] : nullptr;
}

void GameAnimEntryObject::DecodeEntry(const vrk::AnimClassData& owner) {
  entry_ = nullptr;
  if (encoded_ != 0) SetEntry(owner, static_cast<int32_t>(static_cast<uint32_t>(encoded_) >> 1));
}

void GameAnimValueObject::Load(vrk::ResourceInput& input) {
  value = input.ReadI32();
  encoded_ = input.ReadI32();
}

void GameAnimPairObject::Load(vrk::ResourceInput& input) {
  valueA = input.ReadI32();
  valueB = input.ReadI32();
  encoded_ = input.ReadI32();
}

vrk::AnimCustomData* MakeGameAnimValueObject(vrk::AnimClassData* owner, void*, const void* argument) {
  const AnimTypedValue* index = MakerValue(owner, argument, 0);
  const AnimTypedValue* value = MakerValue(owner, argument, 1);
  if (index == nullptr || value == nullptr) return nullptr;
  auto* made = new GameAnimValueObject;
  made->value = value->raw;
  made->SetEntry(*owner, index->raw);
  return made;
}

vrk::AnimCustomData* MakeGameAnimPairObject(vrk::AnimClassData* owner, void*, const void* argument) {
  const AnimTypedValue* index = MakerValue(owner, argument, 0);
  const AnimTypedValue* a = MakerValue(owner, argument, 1);
  const AnimTypedValue* b = MakerValue(owner, argument, 2);
  if (index == nullptr || a == nullptr || b == nullptr) return nullptr;
  auto* made = new GameAnimPairObject;
  made->valueA = a->raw;
  made->valueB = b->raw;
  made->SetEntry(*owner, index->raw);
  return made;
}

vrk::AnimCustomData* ReadGameAnimValueObject(vrk::ResourceInput& input) {
  auto* made = new GameAnimValueObject;
  made->Load(input);
  return made;
}

vrk::AnimCustomData* ReadGameAnimPairObject(vrk::ResourceInput& input) {
  auto* made = new GameAnimPairObject;
  made->Load(input);
  return made;
}

}  // namespace game
