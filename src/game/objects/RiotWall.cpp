#include "game/objects/RiotWall.h"

#include <cmath>

#include "collision/Collideable.h"
#include "collision/CollisionRegistration.h"
#include "collision/Overlap.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr const char* kReader = "riotwall";

const vrk::CollisionModel* ModelOf(vrk::Creature* creature) {
  const vrk::CollisionInstance* instance = creature->GetFirstInstance();
  return instance != nullptr ? instance->GetModelPart() : nullptr;
}

vrk::Matrix WorldMatrixOf(vrk::Creature* creature) {
  const vrk::Matrix* m = creature->GetWorldMatrix();
  return m != nullptr ? *m : vrk::Matrix::kIdentity;
}

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

bool IsVehicle(vrk::Collideable* object) {
  if (object == nullptr || object->GetKind() != 3) return false;
  const vrk::Behavior* main = static_cast<vrk::Creature*>(object)->GetMainBehavior();
  return main != nullptr && main->GetTypeName().Compare("vehicle") == 0;
}

}  // namespace

const RiotWallTune* CheckRiotWallTune(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<RiotWallTune>(record, extent, reader);
  if (t == nullptr || CheckDeployParams(&t->deploy, extent, reader) == nullptr) return nullptr;
  return CheckMoverParameters(&t->physics, extent, reader) != nullptr ? t : nullptr;
}

RiotWall::~RiotWall() = default;

vrk::String RiotWall::GetTypeName() const { return vrk::String("riotwall"); }

void RiotWall::Initialise(const void* parameters) {
  tune_ = CheckRiotWallTune(GetClassData(), GetClassDataExtent(), kReader);
  age_ = 0.0f;
  dead_ = false;
  // Only code hands over a handle; a level's parameters carry none. It is
  // kept even by a wall that cannot stand, so that it goes back.
  const RiotWallSpawnParams* spawn = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    spawn = dynamic_cast<const RiotWallSpawnParams*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  doHandle_ = spawn != nullptr ? spawn->networkHandle : 0;
  vrk::Creature* owner = GetOwner();
  if (tune_ == nullptr || owner == nullptr) return;
  health_ = tune_->health;
  electromagneticHealth_ = tune_->electromagneticHealth;
  BroadcastGroups::Join(3, owner);
  // The local player's team in a network game, else 0.
  team_ = IsNetworkGame() ? LocalTeam() : 0;
  deploy_.reset();
  deploy_ = std::make_unique<DeployHelper>(tune_->deploy, owner, team_);
  if (doHandle_ == 0) return;
  const vrk::Vector4& at = owner->GetPosition();
  const DeviceNetwork* network = GetDeviceNetwork();
  if (network != nullptr && network->deployRiotWall != nullptr)
    network->deployRiotWall(doHandle_, vrk::Vector3(at.x, at.y, at.z), team_, owner->GetOrientation().z);
}

void RiotWall::ReturnNetworkWall() {
  const DeviceNetwork* network = GetDeviceNetwork();
  ReturnDevice(doHandle_, network != nullptr ? network->releaseRiotWall : nullptr);
}

// The pools and age come back from a save before the physics object takes
// its own state and the wall looks for the ground.
void RiotWall::RestoreState(const void*, vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  if (tune_ == nullptr || owner == nullptr) return;
  // A saved value that is not a number (a damaged save) takes the fresh
  // wall's, so the wall can still die.
  age_ = Finite(reader.ReadFloat(0.0f), 0.0f);
  health_ = Finite(reader.ReadFloat(tune_->health), tune_->health);
  electromagneticHealth_ = Finite(reader.ReadFloat(tune_->electromagneticHealth), tune_->electromagneticHealth);
  vrk::DestroyBehaviorChain(physics_);
  physics_ = owner->AddBehavior(&PhysObFactory, &tune_->physics, nullptr, &reader, nullptr, GetClassDataExtent(),
                                GetClassDataExtent());
  SettleOnGround();
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, (category & ~kClearedCategory) | kSetCategory, mask, -1);
  if (BlockedByVehicle()) Die();
}

// A wall placed just above the ground falls onto it; one in the air stays
// and is processed for its lifetime.
void RiotWall::SettleOnGround() {
  vrk::Creature* owner = GetOwner();
  vrk::Matrix lowered = WorldMatrixOf(owner);
  lowered.m[3][2] -= kGroundProbe;
  const vrk::CollisionModel* model = ModelOf(owner);
  if (model != nullptr && physics_.get() != nullptr &&
      vrk::QueryObjectAgainstWorld(lowered, model, owner, nullptr, kGroundMask)) {
    vrk::DispatchMessageToBehaviors(physics_.get(), vrk::CreatureMessage(kStartMovingId, 0, nullptr));
  }
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
}

bool RiotWall::BlockedByVehicle() {
  vrk::Creature* owner = GetOwner();
  const vrk::CollisionModel* model = ModelOf(owner);
  if (model == nullptr) return false;
  vrk::Array<console::Ptr32<vrk::Collideable>> touched(vrk::Collideable::kListCategory);
  vrk::QueryObjectAgainstWorld(WorldMatrixOf(owner), model, owner, nullptr, 0xFFFFFFFFu, &touched);
  for (int i = 0; i < touched.GetCount(); ++i) {
    if (IsVehicle(touched[i].get())) return true;
  }
  return false;
}

bool RiotWall::HandleMessage(const vrk::CreatureMessage& message) {
  const bool handled = Handle(message);
  const bool physics = physics_.get() != nullptr && vrk::DispatchMessageToBehaviors(physics_.get(), message);
  return handled || physics;
}

bool RiotWall::Handle(const vrk::CreatureMessage& message) {
  if (tune_ == nullptr) return false;
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (deploy_) deploy_->Update(message.GetStep());
      age_ += message.GetStep();
      if (age_ > tune_->lifetime) Die();
      return true;
    case WorldPresence::kId: {
      const int32_t presence =
          message.payload != nullptr ? static_cast<const WorldPresence*>(message.payload)->presence : 0;
      if (presence == 1) GetOwner()->SetOutOfWorld(true);
      else if (presence == 2) GetOwner()->SetOutOfWorld(false);
      return true;
    }
    case DamageInfo::kId:
      Damage(*message.Payload<DamageInfo>());
      return true;
    case MaySleepQuery::kId:
      message.Payload<MaySleepQuery>()->maySleep = 0;
      return true;
    default:
      return false;
  }
}

// Which pool a hit drains follows the descriptor, not what is left of it.
void RiotWall::Damage(DamageInfo& info) {
  info.result = kDamageReply;
  if (info.type == kDamageElectroMagnetic && tune_->electromagneticHealth >= 0.0f) {
    electromagneticHealth_ -= info.amount;
    if (electromagneticHealth_ <= 0.0f) Die();
  } else if (tune_->health >= 0.0f) {
    health_ -= ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), tune_->armourClass, info.type) * info.amount;
    if (health_ <= 0.0f) Die();
  }
}

// Further hits in the tick of death find the wall already gone: the
// destruction plays once.
void RiotWall::Die() {
  if (dead_) return;
  dead_ = true;
  if (deploy_) deploy_->Destroyed();
  vrk::QueueCreatureDeletion(GetOwner());
  if (doHandle_ == 0) return;
  const DeviceNetwork* network = GetDeviceNetwork();
  if (network != nullptr && network->killRiotWall != nullptr) network->killRiotWall(doHandle_);
  ReturnNetworkWall();
}

void RiotWall::SaveState(vrk::StateWriter& writer) {
  writer.WriteFloat(age_);
  writer.WriteFloat(health_);
  writer.WriteFloat(electromagneticHealth_);
  if (physics_.get() != nullptr) physics_->SaveState(writer);
}

void RiotWall::Shutdown() {
  if (doHandle_ != 0) {
    const DeviceNetwork* network = GetDeviceNetwork();
    if (network != nullptr && network->deactivateRiotWall != nullptr) network->deactivateRiotWall(doHandle_);
    ReturnNetworkWall();
  }
  deploy_.reset();
  BroadcastGroups::LeaveAll(GetOwner());
  vrk::DestroyBehaviorChain(physics_);
}

vrk::Behavior* RiotWallFactory(vrk::Creature*) { return new RiotWall; }

bool IsRiotWall(const vrk::Creature* creature) {
  const vrk::Behavior* main = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  return main != nullptr && main->GetFactory() == &RiotWallFactory;
}

}  // namespace game
