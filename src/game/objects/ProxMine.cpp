#include "game/objects/ProxMine.h"

#include "collision/CollisionRegistration.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/LocalPlayerWarnings.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Squib.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr const char* kReader = "proxmine";

bool AcceptsMessages(const vrk::WeakRef& handle) {
  const vrk::Creature* c = handle.Get<vrk::Creature>();
  return c != nullptr && (c->GetStateWord() & vrk::Creature::kUnbirthed) == 0;
}

}  // namespace

ProxMine::~ProxMine() {
  delete component_;
  delete follower_;
}

void ProxMine::Initialise(const void* parameters) {
  params_ = CheckMineParams(GetClassData(), GetClassDataExtent(), kReader);
  vrk::Creature* owner = GetOwner();
  host_.Reset();
  designated_.Reset();
  shown_ = true;
  state_ = kArmed;
  countdown_ = 0.0f;
  triggerRequested_ = false;
  if (params_ == nullptr || owner == nullptr) return;
  health_ = params_->health;
  // Only a mine the placing code made carries a placement record.
  const MinePlacement* placement = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    placement = dynamic_cast<const MinePlacement*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  if (placement != nullptr) {
    owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
    vrk::Creature* host = placement->attachment.parent.get() != nullptr ? placement->attachment.parent.get()
                                                                         : placement->host;
    host_ = CountedHandle(host);
    if (placement->attachment.kind != AttachmentRecord::kNone) {
      follower_ = new AttachmentFollower;
      follower_->Init(owner, placement->attachment);
    }
    if (AcceptsMessages(host_)) {
      DeviceAttached notice;
      notice.device = owner;
      SendGameMessage(host_.Get<vrk::Creature>(), notice);
    }
  }
  AdjustCollision(placement != nullptr);
  prompt_.Reset();
  prompt_.LoadText(params_->promptText.get());
  sensor_.Create(owner, params_);
  BroadcastGroups::Join(3, owner);
  component_ = new MineComponent(owner, params_);
  if (placement == nullptr) return;
  PublishPlacement(*placement);
  ShowLocalPlayerDevice(host_.Get<vrk::Creature>(), owner);
}

void ProxMine::PublishPlacement(const MinePlacement& placement) {
  doHandle_ = placement.networkHandle;
  if (doHandle_ == 0) return;
  vrk::Creature* owner = GetOwner();
  BindDeviceCreature(doHandle_, owner);
  // A handle of no mine of this station's changes nothing there; the mine
  // goes on locally.
  const DeviceNetwork* network = GetDeviceNetwork();
  if (network != nullptr && network->armMine != nullptr)
    network->armMine(doHandle_, PlacementOf(placement.attachment, DeviceHandleOf(host_.Get<vrk::Creature>())));
  owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
}

void ProxMine::ReturnNetworkMine() {
  const DeviceNetwork* network = GetDeviceNetwork();
  ReturnDevice(doHandle_, network != nullptr ? network->releaseMine : nullptr);
}

void ProxMine::AdjustCollision(bool placed) {
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(GetOwner(), category, mask);
  if (placed) category &= ~kPlacedClearBits;
  category = (category & ~kClearBits) | kSetBits;
  vrk::SetObjectCollisionFlags(GetOwner(), category, mask, -1);
}

void ProxMine::RestoreState(const void*, vrk::StateReader& reader) {
  if (params_ == nullptr || component_ == nullptr) return;
  health_ = reader.ReadFloat(health_);
  const int32_t state = reader.ReadInt(kArmed);
  const float countdown = reader.ReadFloat(0.0f);
  if (state == kCountingDown) {
    component_->StartWarning();
    state_ = kCountingDown;
    countdown_ = countdown;
  } else if (state == kDisarmed) {
    Disarm();
  }
}

void ProxMine::SaveState(vrk::StateWriter& writer) {
  writer.WriteFloat(health_);
  writer.WriteInt(state_);
  writer.WriteFloat(countdown_);
}

void ProxMine::Shutdown() {
  if (doHandle_ != 0) {
    const DeviceNetwork* network = GetDeviceNetwork();
    if (network != nullptr && network->clearMine != nullptr) network->clearMine(doHandle_);
    ReturnNetworkMine();
  }
  delete follower_;
  follower_ = nullptr;
  BroadcastGroups::LeaveAll(GetOwner());
  sensor_.Destroy();
  delete component_;
  component_ = nullptr;
}

bool ProxMine::HandleMessage(const vrk::CreatureMessage& message) {
  if (params_ == nullptr) return false;
  switch (message.GetId()) {
    case vrk::kMsgEndOfTick:
      EndOfTick();
      return true;
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case DamageInfo::kId:
      Damage(message.Payload<DamageInfo>()->type, message.Payload<DamageInfo>()->amount);
      return true;
    case ShowOrHide::kId:
      Show(message.Payload<ShowOrHide>()->shown != 0);
      return true;
    case kTriggerRequestId:
      if (state_ == kArmed) triggerRequested_ = true;
      return true;
    default:
      return AnswerQuery(message);
  }
}

bool ProxMine::AnswerQuery(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case IdentifyQuery::kId:
      message.Payload<IdentifyQuery>()->identity = 0;
      return true;
    case AllegianceQuery::kId:
      message.Payload<AllegianceQuery>()->allegiance = params_->friendly != 0 ? 1 : 0;
      return true;
    case UseInformationQuery::kId:
      return state_ != kExploded && state_ != kDisarmed && AnswerUseInformation(prompt_, message);
    case UseKindQuery::kId:
      if (params_->friendly == 0) return false;
      message.Payload<UseKindQuery>()->useKind = 1;
      return true;
    default:
      return false;
  }
}

void ProxMine::Update(float dt) {
  vrk::Creature* owner = GetOwner();
  if (state_ == kArmed) {
    vrk::Creature* ignore = AcceptsMessages(designated_) ? designated_.Get<vrk::Creature>() : host_.Get<vrk::Creature>();
    if (triggerRequested_ || sensor_.TriggerTest(owner, ignore, params_)) {
      component_->StartWarning();
      state_ = kCountingDown;
      countdown_ = params_->countdown;
    }
  } else if (state_ == kCountingDown) {
    countdown_ -= dt;
    if (countdown_ < 0.0f) Explode();
  } else if (state_ == kDisarmed) {
    if (component_->IsWarningDone()) vrk::QueueCreatureDeletion(owner);
  }
  if (component_ != nullptr) component_->Update(dt);
}

void ProxMine::Damage(int32_t type, float amount) {
  if (type == kDamageElectroMagnetic) {
    Disarm();
    return;
  }
  health_ -= ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), params_->armourClass, type) * amount;
  if (health_ <= 0.0f) Explode();
}

// A mine that went off or is disarmed already stays as it is.
void ProxMine::Disarm() {
  if (state_ != kArmed && state_ != kCountingDown) return;
  component_->Disarm();
  state_ = kDisarmed;
  if (doHandle_ == 0) return;
  const DeviceNetwork* network = GetDeviceNetwork();
  if (network != nullptr && network->disarmMine != nullptr) network->disarmMine(doHandle_);
  ReturnNetworkMine();
}

void ProxMine::Explode() {
  if (state_ == kExploded || state_ == kDisarmed) return;
  vrk::Creature* owner = GetOwner();
  const vrk::Vector4& p = owner->GetPosition();
  const vrk::Vector4& o = owner->GetOrientation();
  if (const char* explosion = params_->explosionClass.get()) {
    SpawnAndDetonateSquib(owner, explosion, vrk::Vector3(p.x, p.y, p.z), vrk::Vector3(o.x, o.y, o.z), owner, nullptr,
                          nullptr, nullptr, nullptr, 0);
  }
  state_ = kExploded;
  vrk::QueueCreatureDeletion(owner);
  if (doHandle_ != 0) {
    const DeviceNetwork* network = GetDeviceNetwork();
    if (network != nullptr && network->explodeMine != nullptr) network->explodeMine(doHandle_, vrk::Vector3(p.x, p.y, p.z));
    ReturnNetworkMine();
  }
  DestroyedNotification notice;
  notice.creature = owner;
  notice.name = owner->GetName();
  BroadcastGroups::Send(vrk::CreatureMessage(DestroyedNotification::kId, DestroyedNotification::kMode, &notice), owner,
                        BroadcastGroups::kDestroyed);
}

// A hidden mine rides with its host: it goes where the host says and spares
// the creature the host names.
void ProxMine::EndOfTick() {
  designated_.Reset();
  // A mine on a host whose collision is off (a player riding or hidden)
  // rides on its attachment.
  if (follower_ != nullptr && AcceptsMessages(host_) && !vrk::IsObjectCollisionEnabled(host_.Get<vrk::Creature>())) {
    follower_->Follow();
    return;
  }
  if (shown_ || !AcceptsMessages(host_)) return;
  AttachPositionQuery query;
  if (!SendGameMessage(host_.Get<vrk::Creature>(), query)) return;
  designated_ = CountedHandle(query.designated.get());
  vrk::Creature* owner = GetOwner();
  owner->SetPosition(query.position);
  owner->UpdateTransform();
}

void ProxMine::Show(bool shown) {
  shown_ = shown;
  vrk::Creature* owner = GetOwner();
  if (!shown) {
    owner->SetOutOfWorld(true);
    vrk::DisableObjectCollision(owner);
  } else {
    vrk::EnableObjectCollision(owner);
    owner->SetOutOfWorld(false);
  }
}

vrk::Behavior* ProxMineFactory(vrk::Creature*) { return new ProxMine; }

}  // namespace game
