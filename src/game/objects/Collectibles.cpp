#include "game/objects/Collectibles.h"

#include <algorithm>

#include "collision/CollisionRegistration.h"
#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/PhysicalObjects.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "game/planner/ProximitySensor.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"
#include "world/creatures/StateStream.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

namespace game {

namespace {

constexpr const char* kReader = "collectible";
constexpr uint32_t kResumedId = 0x30018;
constexpr uint32_t kDetectableSwitchId = 0x70074;
constexpr uint32_t kReservationId = 0x70077;
constexpr uint32_t kCollectNowId = 0x70010;
constexpr uint32_t kIgnoredId = 0x70039;
constexpr uint16_t kReservedNodeFlag = 32;
constexpr float kSensePointHeight = 6.0f;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

// A checked list of names; empty (and false) when it does not fit.
bool ReadNames(const console::Ptr32<const console::Ptr32<const char>>& at, int32_t count,
               const vrk::RecordExtent& extent, const char* what, std::vector<const char*>& out) {
  out.clear();
  if (!vrk::ListFits(at, count, extent, kReader, what)) return false;
  const console::Ptr32<const char>* names = count > 0 ? console::FromAddr<const console::Ptr32<const char>>(at.raw()) : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = vrk::CheckedText(names[i], extent, kReader);
    if (name == nullptr && names[i].raw() != 0) {
      out.clear();
      return false;
    }
    if (name != nullptr) out.push_back(name);
  }
  return true;
}

// The kind's class data, or null (reported) when it does not fit.
template <class Data>
const Data* ClassDataOf(const vrk::Behavior& behavior) {
  return vrk::CheckedRecord<Data>(behavior.GetClassData(), behavior.GetClassDataExtent(), kReader);
}

}  // namespace

bool ReadCollectibleFeedback(const CollectibleFeedbackRecord& record, const vrk::RecordExtent& extent,
                             CollectibleFeedback& out) {
  const bool sounds = ReadNames(record.pickupSounds, record.pickupSoundCount, extent, "pickup sounds", out.pickupSounds);
  const bool refusals =
      ReadNames(record.refusalSounds, record.refusalSoundCount, extent, "refusal sounds", out.refusalSounds);
  const bool effects = ReadNames(record.effects, record.effectCount, extent, "effects", out.effects);
  return sounds && refusals && effects;
}

const CollectibleTune* ReadCollectibleTune(const void* parameters, uint32_t offset, const vrk::RecordExtent& extent,
                                           CollectibleNames& names) {
  names = CollectibleNames();
  if (parameters == nullptr) return nullptr;
  // An offset past the parameters' block is refused by the check, not read.
  const uint32_t at = console::ToAddr(parameters) + offset;
  if (extent.IsKnown() && !extent.Holds(at, sizeof(CollectibleTune))) {
    vrk::ReportError("%s: its record of %u bytes runs past the end of its data\n", kReader,
                     static_cast<unsigned>(sizeof(CollectibleTune)));
    return nullptr;
  }
  const auto* tune = static_cast<const CollectibleTune*>(static_cast<const void*>(static_cast<const uint8_t*>(parameters) + offset));
  names.promptText = vrk::CheckedText(tune->promptText, extent, kReader);
  names.pickupModel = vrk::CheckedText(tune->pickupModel, extent, kReader);
  return tune;
}

bool WithinPickupReach(const vrk::Vector3& player, const vrk::Vector3& item, float radius) {
  const float z = std::clamp(item.z, player.z, player.z + Collectible::kReachHeight);
  const float dx = item.x - player.x, dy = item.y - player.y, dz = item.z - z;
  return dx * dx + dy * dy + dz * dz <= radius * radius;
}

// ---- Collectible ----

Collectible::~Collectible() { DestroySensor(); }

bool Collectible::Setup(const void* parameters, uint32_t tuneOffset, vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return false;
  CollectibleNames names;
  tune_ = ReadCollectibleTune(parameters, tuneOffset, GetParametersExtent(), names);
  if (tune_ == nullptr) {
    vrk::ReportError("%s %s: no tune record; it cannot be picked up\n", kReader, owner->GetName().GetText());
    return false;
  }
  reader.ReadVector3(home_, Xyz(owner->GetPosition()));
  DestroySensor();
  prompt_.LoadText(names.promptText);
  BroadcastGroups::Push(kBroadcastGroup, owner);
  // Seen from, and seen at, 6 units above its origin.
  auto* sense = new vrk::MotionParams;
  for (int i = 0; i < 4; ++i) sense->points.Add({0, vrk::Vector3(0.0f, 0.0f, kSensePointHeight)});
  owner->SetMotionParams(sense);
  CreateSensor();
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  owner->ClearFlagWordBits(uint64_t{vrk::Creature::kStatic} << 32);
  if (names.pickupModel != nullptr) {
    const vrk::Model* model = vrk::ModelManager::GetModel(vrk::Symbol(names.pickupModel));
    if (model != nullptr && model->GetCollisionModel() != nullptr) {
      vrk::RemoveObjectCollision(owner);
      const vrk::String creatureName(owner->GetName().GetText());
      vrk::AddObjectCollisionWithFlags(owner, model->GetCollisionModel(), kRestingCategory, kRestingMask,
                                       &creatureName, 0);
    }
  }
  body_ = owner->AddBehavior(&PhysObFactory, tune_->body, nullptr, &reader, nullptr, GetParametersExtent(),
                             GetParametersExtent());
  if ((owner->GetSecondFlags() & kAttached) == 0) SetPickupMode(true);
  return true;
}

void Collectible::CreateSensor() {
  DestroySensor();
  ProximitySet* set = GetTriggerProximitySet();
  if (set == nullptr || tune_ == nullptr) return;
  sensor_ = ProximitySensor::Create(set, GetOwner(), ProximitySensor::kTrigger, tune_->radius + kSensorMargin);
}

void Collectible::DestroySensor() {
  delete sensor_;
  sensor_ = nullptr;
}

void Collectible::SetPickupMode(bool on) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (on) {
    owner->SetFlagWordBits(uint64_t{vrk::Creature::kStatic} << 32);
    vrk::SetObjectCollisionFlags(owner, kPickupCategory, 0, -1);
  } else {
    owner->ClearFlagWordBits(uint64_t{vrk::Creature::kStatic} << 32);
    vrk::SetObjectCollisionFlags(owner, kRestingCategory, kRestingMask, -1);
  }
}

bool Collectible::CanPickUp() const {
  vrk::Creature* player = vrk::GetPlayerCreature();
  vrk::Creature* owner = GetOwner();
  if (player == nullptr || owner == nullptr || tune_ == nullptr) return false;
  if (!WithinPickupReach(Xyz(player->GetPosition()), Xyz(owner->GetPosition()), tune_->radius)) return false;
  vrk::Collideable* blocker = nullptr;
  if (!vrk::CanSeeCreature(player, owner, &blocker, nullptr, nullptr) &&
      blocker != static_cast<vrk::Collideable*>(owner))
    return false;
  if (tune_->noPlayerQuery != 0) return true;
  DetectabilityQuery query;
  query.detectable = 0;
  if (!SendGameMessage(player, query)) return true;
  return query.detectable == 1;
}

void Collectible::ReleaseReservation() {
  if (reservation_ == -1) return;
  if (PlanNodeDatabase* plan = GetCreaturePlanRegion(GetOwner());
      plan != nullptr && reservation_ >= 0 && reservation_ < plan->GetNodeCount()) {
    plan->SetFlags(reservation_, plan->GetFlags(reservation_) & ~kReservedNodeFlag);
  }
  reservation_ = -1;
}

void Collectible::CollectNow() {
  ReleaseReservation();
  TryCollect();
}

// A removed item lingers until the deletion queue runs; messages that
// reach it meanwhile must not give it a second time.
bool Collectible::TryCollect() { return !removed_ && Collect(); }

void Collectible::GiveFeedback(const CollectibleFeedback& feedback, const vrk::Vector4& at) const {
  vrk::Creature* player = vrk::GetPlayerCreature();
  vrk::PlaySoundList(feedback.pickupSounds.data(), static_cast<int32_t>(feedback.pickupSounds.size()), player);
  for (const char* effect : feedback.effects) vrk::StartEffectAt(vrk::Symbol(effect), Xyz(at), GetOwner());
}

void Collectible::Remove() {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  removed_ = true;
  BroadcastGroups::LeaveAll(owner);
  if (owner->GetBirthParameters().Get() != nullptr) vrk::KillCreature(owner);
  else vrk::QueueCreatureDeletion(owner);
}

bool Collectible::HandleMessage(const vrk::CreatureMessage& message) {
  const bool here = HandleHere(message);
  // Every message is offered to the body as well.
  const bool body = body_.get() != nullptr && vrk::DispatchMessageToBehaviors(body_.get(), message);
  return here || body;
}

bool Collectible::HandleHere(const vrk::CreatureMessage& message) {
  vrk::Creature* owner = GetOwner();
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (CanPickUp()) CollectNow();
      return true;
    case kResumedId:
      if (auto* word = message.Payload<uint32_t>()) word[0] = 0;
      return true;
    case kCollectNowId:
      CollectNow();
      return true;
    case UseInformationQuery::kId:
      return AnswerUseInformation(prompt_, message);
    case kIgnoredId:
    case kUsableQueryId:
      return true;
    case UseRequest::kId: {
      auto* use = message.Payload<UseRequest>();
      if (use != nullptr && use->query == 0) {
        ReleaseReservation();
        if (!TryCollect()) use->playUseSound = 1;  // the refused byte
      }
      return true;
    }
    case ProximityNotice::kId:
      if (owner != nullptr && (owner->GetStateWord() & vrk::Creature::kProcessHook) == 0 && CanPickUp())
        CollectNow();
      return true;
    case kDetectableSwitchId: {
      const auto* on = message.Payload<RestNotice>();
      if (on != nullptr && on->atRest == 1) {
        CreateSensor();
        if (owner != nullptr && (owner->GetSecondFlags() & kAttached) == 0) SetPickupMode(true);
      } else if (on != nullptr && on->atRest == 0) {
        DestroySensor();
        SetPickupMode(false);
      }
      return false;
    }
    case kReservationId:
      if (const auto* id = message.Payload<int16_t>()) reservation_ = *id;
      return true;
    default:
      return false;
  }
}

void Collectible::Shutdown() {
  DestroySensor();
  ReleaseReservation();
  BroadcastGroups::LeaveAll(GetOwner());
  vrk::DestroyBehaviorChain(body_);
}

void Collectible::SaveState(vrk::StateWriter& writer) {
  writer.WriteVector3(home_);
  if (body_.get() != nullptr) body_->SaveState(writer);
}

// ---- AmmoCollectible ----

void AmmoCollectible::RestoreState(const void* parameters, vrk::StateReader& reader) {
  Setup(parameters, kTuneOffset, reader);
}

bool AmmoCollectible::Collect() {
  vrk::Creature* player = vrk::GetPlayerCreature();
  const auto* data = ClassDataOf<AmmoCollectibleData>(*this);
  if (player == nullptr || data == nullptr) return false;
  CollectibleFeedback feedback;
  ReadCollectibleFeedback(data->feedback, GetClassDataExtent(), feedback);
  GiveAmmunition give;
  give.ammunitionType = data->ammunitionType;
  give.amount = data->amount;
  give.announce = 1;
  give.markSeen = 1;
  SendGameMessage(player, give);
  if (give.taken == 0) {
    vrk::PlaySoundList(feedback.refusalSounds.data(), static_cast<int32_t>(feedback.refusalSounds.size()), player);
    return false;
  }
  GiveFeedback(feedback, player->GetPosition());
  Remove();
  return true;
}

// ---- WeaponCollectible ----

void WeaponCollectible::RestoreState(const void* parameters, vrk::StateReader& reader) {
  if (Setup(parameters, kTuneOffset, reader)) PlaceOnMarker();
}

// A placed weapon is modelled around its marker 0: the marker lands on the
// placed position.
void WeaponCollectible::PlaceOnMarker() {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || owner->GetBirthParameters().Get() == nullptr) return;
  const vrk::ModelSetInst* models = vrk::GetModelSetInst(owner);
  vrk::ModelPoint marker;
  if (models == nullptr || !models->GetMarkerTransform(0, marker)) return;
  vrk::Vector4 p = owner->GetPosition();
  p.x -= marker.position.x - p.x;
  p.y -= marker.position.y - p.y;
  p.z -= marker.position.z - p.z;
  owner->SetPosition(p);
  owner->UpdateTransform();
  if (const vrk::CollisionModel* own = owner->GetCollisionModel()) {
    vrk::RemoveObjectCollision(owner);
    const vrk::String name(owner->GetName().GetText());
    vrk::AddObjectCollisionWithFlags(owner, own, kCategory, 0, &name, 0);
  }
}

bool WeaponCollectible::Collect() {
  vrk::Creature* player = vrk::GetPlayerCreature();
  const auto* data = ClassDataOf<WeaponCollectibleData>(*this);
  if (player == nullptr || data == nullptr || data->weaponId == 0) return false;
  CollectibleFeedback feedback;
  ReadCollectibleFeedback(data->feedback, GetClassDataExtent(), feedback);
  GiveWeapon give;
  give.weaponId = data->weaponId;
  give.announce = 1;
  give.markSeen = 1;
  SendGameMessage(player, give);
  if (give.taken == 0) return false;
  GiveFeedback(feedback, player->GetPosition());
  Remove();
  return true;
}

vrk::Behavior* AmmoCollectibleFactory(vrk::Creature*) { return new AmmoCollectible; }
vrk::Behavior* WeaponCollectibleFactory(vrk::Creature*) { return new WeaponCollectible; }

}  // namespace game
