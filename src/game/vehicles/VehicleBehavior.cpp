#include "game/vehicles/VehicleBehavior.h"

#include <cmath>
#include <cstdio>

#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "game/core/GameDatabases.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/Squib.h"
#include "game/player/PlayerInput.h"
#include "game/vehicles/VehicleClaims.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleDriveLink.h"
#include "game/vehicles/VehicleAimRig.h"
#include "game/vehicles/VehicleMotionEffects.h"
#include "game/vehicles/VehicleSeats.h"
#include "game/vehicles/VehicleStation.h"
#include "game/vehicles/VehicleWarnings.h"
#include "ui/UIDataStore.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/EngineBehaviors.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/StateStream.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

constexpr const char* kReader = "vehicle";
constexpr int32_t kDrivingInput = 2;
constexpr int32_t kOnFootInput = 1;
constexpr int32_t kExitMarker = 9;
constexpr uint32_t kHealthChangeId = 0x7007C;
constexpr uint32_t kExtraFloatsId = 0x7007A;
constexpr uint32_t kRemoteHitId = 0xA0009;
constexpr uint32_t kTurretFlagQueryId = 0x7004D;
constexpr uint32_t kSeatCommandId = 0x7008D;
// The item kinds a vehicle answers: its own, and the one of a vehicle the
// local player drives.
constexpr int32_t kVehicleItemKind = 12;
constexpr int32_t kDrivenItemKind = 13;
// The surface whose contacts a vehicle never plays, and the contact entry.
constexpr int32_t kSilentSurface = 1;
constexpr int32_t kVehicleContactKey = 8;
// What a vehicle is to the path planner: an obstacle of the first kind,
// giving no cover.
constexpr uint32_t kVehicleBlockingKinds = 0x01;

// A hit another station scored on this vehicle: the attacker's persona and
// the amount (after armour).
struct RemoteHit {
  uint32_t attacker;
  float amount;
};

// The birth parameters of a vehicle born for a DOVehicle: its handle is the
// third word.
struct VehicleBirthParameters {
  uint32_t words[3];
};

const char* Name(const TunePtr<char>& name) { return name.raw() != 0 ? name.get() : nullptr; }

vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

struct HealthChange {
  float health;
  float maximum;
};

}  // namespace

VehicleBehavior::~VehicleBehavior() {
  for (VehicleSeat* seat : seats_) delete seat;
  delete motion_;
  delete blocking_;
  vrk::StopSoundHandle(&stageSound_);
  vrk::StopSoundHandle(&burningSound_);
  vrk::EffectHandle::Release(&stageEffect_);
}

DOVehicle* VehicleBehavior::GetDOVehicle() const { return game::NetObjectRef(doHandle_).As<DOVehicle>(); }

// A car moves as its drive body does, a walker as its seat walks it; the
// other kinds report no motion.
vrk::Vector3 VehicleBehavior::GetVelocity() const {
  const vrk::Vector3 none(0.0f, 0.0f, 0.0f);
  if (record_ == nullptr || seats_.empty() || seats_[0] == nullptr) return none;
  if (record_->kind == kCar) {
    const drive::DriveBody* body = seats_[0]->GetDriveBody();
    return body != nullptr ? body->GetVelocity() : none;
  }
  if (record_->kind == kWalker) {
    const auto* walker = dynamic_cast<const WalkerSeat*>(seats_[0]);
    const drive::WalkerMover* mover = walker != nullptr ? walker->GetMover() : nullptr;
    return mover != nullptr ? mover->GetVelocity() : none;
  }
  return none;
}

void VehicleBehavior::ApplyCrashDamage() {
  if (record_ != nullptr) ApplyDamage(kCrashFraction * record_->maximumHealth);
}

void VehicleBehavior::RestoreState(const void* parameters, vrk::StateReader&) {
  record_ = CheckVehicleClassRecord(GetClassData(), GetClassDataExtent(), kReader);
  vrk::Creature* owner = GetOwner();
  if (record_ == nullptr || owner == nullptr) return;
  previousPosition_ = Position3(owner);
  SetCollisionWords();
  delete motion_;
  motion_ = new VehicleMotionEffects(owner, &record_->motionEffects);
  localSeat_ = -1;
  DeleteOwnDOs();
  const auto* birth = vrk::CheckedRecord<VehicleBirthParameters>(parameters, GetParametersExtent(), kReader);
  doHandle_ = birth != nullptr ? birth->words[2] : 0;
  // A vehicle placed in the level has no DO yet: it gets its own here.
  if (doHandle_ == 0) {
    doHandle_ = PublishVehicleDOs(record_->kind, SeatCountOf(*record_));
    ownsDOs_ = doHandle_ != 0;
  }
  CreateSeats();
  BroadcastGroups::Join(3, owner);
  BroadcastGroups::Join(8, owner);
  health_ = maximumHealth_ = record_->maximumHealth;
  stage_ = -1;
  burning_ = wreckPending_ = noWreck_ = 0;
  SetCreatureShadow(owner, &record_->shadow);
  if (DOVehicle* vehicle = GetDOVehicle(); vehicle != nullptr && vehicle->IsADuplicationMaster()) {
    vehicle->SetHealth(health_);
    vehicle->SetType(0);
    CreateBlockingVolume();
  }
}

// On the DO's master only; a scene reset's restore replaces the volume.
void VehicleBehavior::CreateBlockingVolume() {
  delete blocking_;
  blocking_ = nullptr;
  if (BlockingVolumeManager* manager = GetBlockingVolumeManager())
    blocking_ = manager->AddVolume(GetOwner(), kVehicleBlockingKinds, nullptr, false);
}

void VehicleBehavior::SwitchBlockingVolume(bool on) {
  if (blocking_ == nullptr) return;
  blocking_->Remove();
  if (on) blocking_->Insert();
}

// The driver seat's drive body, if it has one, is woken.
bool VehicleBehavior::StartPhysics() {
  VehicleSeat* driver = KindHasDriverSeat(record_->kind) && !seats_.empty() ? seats_[0] : nullptr;
  vrk::drive::DriveBody* body = driver != nullptr ? driver->GetDriveBody() : nullptr;
  if (body == nullptr) return false;
  body->Wake();
  return true;
}

// Effects and sounds on the vehicle's nodes follow it at once while the
// local player drives, when the class asks for it.
void VehicleBehavior::MoveAttachedExtras() {
  if (record_->attachedExtras == 0 || localSeat_ < 0) return;
  if (vrk::AttachmentList* list = vrk::AttachmentList::Get()) list->UpdateCreature(GetOwner());
}

// Collision kind 1 is usable only; any other also blocks and is hit.
void VehicleBehavior::SetCollisionWords() {
  constexpr uint32_t kUsableOnly = 0x100000, kSolidCategory = 0x1800EC, kSolidMask = 0x10140;
  const bool usableOnly = record_->collisionKind == 1;
  vrk::SetObjectCollisionFlags(GetOwner(), usableOnly ? kUsableOnly : kSolidCategory, usableOnly ? 0u : kSolidMask, -1);
}

void VehicleBehavior::CreateSeats() {
  for (VehicleSeat* seat : seats_) delete seat;
  seats_.assign(static_cast<size_t>(SeatCountOf(*record_)), nullptr);
  if (seats_.empty()) return;  // a kind without seats
  const DOVehicle* vehicle = GetDOVehicle();
  if (vehicle == nullptr) return;  // the kit error is recorded; no seats to bind
  const auto& occupants = vehicle->GetOccupants();
  auto seatDO = [&](size_t i) { return i < occupants.size() ? occupants[i].seat : Kit::DOHandle(0); };
  const vrk::RecordExtent extent = GetClassDataExtent();
  size_t next = 0;
  if (KindHasDriverSeat(record_->kind)) {
    seats_[0] = CreateDriverSeat(seatDO(0), extent);
    next = 1;
  }
  for (int32_t i = 0; i < record_->turretCount; ++i, ++next)
    seats_[next] =
        new VehicleTurretSeat(this, static_cast<int8_t>(next), &record_->turrets.get()[i], seatDO(next), extent);
}

// The driver seat of the kind, with the controller its record describes
// (the walker moves through its seat instead).
VehicleSeat* VehicleBehavior::CreateDriverSeat(Kit::DOHandle seatDO, const vrk::RecordExtent& extent) {
  const DriverSeatRecord* driver = &record_->driverSeat;
  if (record_->kind == kWalker) return new WalkerSeat(this, 0, &record_->walkerSeat, seatDO, extent);
  auto link = std::make_unique<VehicleDriveLink>(GetOwner(), DriveBodyOf(*record_));
  auto controller = MakeDriveController(*record_, extent, *link);
  switch (record_->kind) {
    case kCar:
      return new CarDriverSeat(this, 0, driver, seatDO, extent, std::move(link), std::move(controller));
    case kTank:
      return new TankDriverSeat(this, 0, driver, seatDO, extent, std::move(link), std::move(controller));
    default:
      return new VehicleDriverSeat(this, 0, driver, seatDO, extent, std::move(link), std::move(controller));
  }
}

bool VehicleBehavior::HandleMessage(const vrk::CreatureMessage& message) {
  bool seatsAnswer = false;
  for (VehicleSeat* seat : seats_) {
    if (seat != nullptr && seat->HandleMessage(message)) seatsAnswer = true;
  }
  if (record_ == nullptr) return seatsAnswer;
  switch (message.GetId()) {
    case kPlaceBlockingVolumeId:
      SwitchBlockingVolume(true);
      return true;
    case BlockingVolumeSwitch::kId:
      if (message.payload == nullptr) return seatsAnswer;
      SwitchBlockingVolume(message.Payload<BlockingVolumeSwitch>()->on != 0);
      return true;
    case vrk::kMsgActorQuery:
      return vrk::AnswerActorQuery(GetOwner(), message) || seatsAnswer;
    case vrk::kMsgSetMatrix:
      MoveAttachedExtras();
      return seatsAnswer;
    case kStartPhysicsId:
      return StartPhysics() || seatsAnswer;
    case vrk::kMsgProcess:
      lastStep_ = message.GetStep();
      Update(lastStep_);
      return true;
    case vrk::kMsgDraw:
      // The seats' animation steps; the vehicle still draws as it would.
      for (VehicleSeat* seat : seats_) {
        if (seat != nullptr) seat->AdvanceAnimation(lastStep_);
      }
      return seatsAnswer;
    case ItemKindQuery::kId:
      return AnswerItemKind(message);
    case FootstepEvent::kId:
      PlayContact(message);
      return true;
    case kTurretFlagQueryId:
      return record_->turretCount > 0 && record_->turrets.get()[0].turretView != 0;
    case kSeatCommandId:
      if (!seats_.empty() && seats_.back() != nullptr)
        seats_.back()->SetCommand(static_cast<SeatCommand*>(message.payload));
      return true;
    case OccupantPositionQuery::kId:
      return AnswerOccupantPositions(message);
    case VehicleTeamQuery::kId: {
      const DOVehicle* vehicle = GetDOVehicle();
      if (vehicle == nullptr || message.payload == nullptr) return seatsAnswer;
      message.Payload<VehicleTeamQuery>()->team = vehicle->GetTeam();
      return true;
    }
    case vrk::kMsgEndOfTick:
      EndOfTick(message.GetStep());
      return true;
    case game::Heal::kId: {
      if (!IsDriverSeatInUse()) return seatsAnswer;
      auto* heal = message.Payload<game::Heal>();
      heal->healed = Heal(heal->amount) ? 1 : 0;
      return true;
    }
    case IdentifyQuery::kId:
      message.Payload<IdentifyQuery>()->identity = 0;
      return true;
    case AllegianceQuery::kId: {
      if (IsDestroyed()) return false;
      const DOVehicle* vehicle = GetDOVehicle();
      const int8_t team = vehicle != nullptr ? vehicle->GetTeam() : DOVehicle::kNoTeam;
      const VehicleStation& station = GetVehicleStation();
      message.Payload<AllegianceQuery>()->allegiance =
          team == DOVehicle::kNoTeam ? 3 : (station.teamsOn && team == station.localTeam ? 1 : 0);
      return true;
    }
    case DamageInfo::kId:
      return Damage(message);
    case UseInformationQuery::kId:
      return IsDestroyed() ? false : AnswerUsePrompt(message);
    case ImpactClassQuery::kId:
      message.Payload<ImpactClassQuery>()->impactClass =
          record_->kind == kHoverMount || record_->kind == kLeggedMount ? 6 : 0;
      return true;
    case SeatQuery::kId:
      if (IsDestroyed()) return false;
      message.Payload<SeatQuery>()->seat = static_cast<int8_t>(ChooseSeat(GetSeatCount(), nullptr));
      return true;
    case kTankQueryId:
      return record_->kind == kTank;
    case kExtraFloatsId: {
      const float* values = static_cast<const float*>(message.payload);
      if (values != nullptr) extra_[0] = values[0], extra_[1] = values[1];
      return true;
    }
    case kHealthChangeId: {
      const auto* change = static_cast<const HealthChange*>(message.payload);
      if (change == nullptr) return seatsAnswer;
      health_ = change->health;
      maximumHealth_ = change->maximum;
      SelectStage();
      return true;
    }
    case SeatExchange::kId:
      return Enter(message);
    case kOccupantLeavesId:
      Leave(false);
      return true;
    case SeatRequest::kId:
      return RequestSeat(message);
    case NetworkOwnerQuery::kId:
      if (!IsDriverSeatInUse()) return seatsAnswer;
      message.Payload<NetworkOwnerQuery>()->owner = static_cast<int32_t>(GetVehicleStation().Persona());
      return true;
    case kRemoteHitId: {
      const auto* hit = static_cast<const RemoteHit*>(message.payload);
      if (hit == nullptr) return seatsAnswer;
      lastAttacker_ = hit->attacker;
      ApplyDamage(hit->amount);
      return true;
    }
    default:
      return seatsAnswer;
  }
}

// The local player aboard answers the driven kind; otherwise the driver
// seat's occupant answers for the vehicle, and without one the vehicle's
// own kind.
bool VehicleBehavior::AnswerItemKind(const vrk::CreatureMessage& message) {
  auto* query = message.Payload<ItemKindQuery>();
  if (query == nullptr) return false;
  if (localSeat_ >= 0) {
    query->kind = kDrivenItemKind;
    return true;
  }
  const DOVehicle* vehicle = GetDOVehicle();
  const bool driven = vehicle != nullptr && !vehicle->GetOccupants().empty() && vehicle->GetOccupants()[0].persona != 0;
  vrk::Creature* occupant = driven ? HandleCreature(occupant_) : nullptr;
  if (occupant != nullptr && occupant != GetOwner()) return occupant->SendMessage(message);
  query->kind = kVehicleItemKind;
  return true;
}

// Only for another station's view: the local player's own seat is left out.
bool VehicleBehavior::AnswerOccupantPositions(const vrk::CreatureMessage& message) {
  auto* query = message.Payload<OccupantPositionQuery>();
  const DOVehicle* vehicle = GetDOVehicle();
  if (query == nullptr || localSeat_ >= 0 || vehicle == nullptr) return true;
  const auto& occupants = vehicle->GetOccupants();
  for (size_t i = 0; i < seats_.size() && i < occupants.size(); ++i) {
    const VehicleSeat* seat = seats_[i];
    if (seat == nullptr || occupants[i].persona == 0 || seat->UsesTurretView() || seat->GetRig() == nullptr) continue;
    if (query->count < 0 || query->count >= OccupantPositionQuery::kCapacity) break;
    query->transforms[query->count++] = seat->GetRig()->GetAimTransform();
  }
  return true;
}

void VehicleBehavior::PlayContact(const vrk::CreatureMessage& message) {
  const auto* contact = message.Payload<FootstepEvent>();
  if (contact == nullptr || contact->play == 0 || contact->surfaceKey == kSilentSurface) return;
  const vrk::Vector3 at = Position3(GetOwner());
  SurfaceEffects::PlayContactAt(SurfaceEffects::StartContactEffects(contact->surfaceKey, kVehicleContactKey), at,
                                vrk::Vector3(0.0f, 0.0f, 1.0f), GetOwner(), true);
}

bool VehicleBehavior::IsDriverSeatInUse() const {
  return KindHasDriverSeat(record_->kind) && !seats_.empty() && seats_[0] != nullptr &&
         seats_[0]->GetState() != VehicleSeat::kEmpty;
}

bool VehicleBehavior::ButtonDown(int32_t button) const {
  const VehicleButtons* buttons = GetVehicleStation().buttons;
  return buttons != nullptr && buttons->IsDown(button);
}

void VehicleBehavior::Update(float dt) {
  vrk::Creature* owner = GetOwner();
  if (IsDriverSeatInUse() && record_->destroyWhenLow == 1 && owner->GetPosition().z <= record_->destroyHeight)
    ApplyDamage(kFatal);
  ReconcileHealth();
  MarkHostile();
  if (localSeat_ >= 0) DriverInput();
  WarnAhead(dt);
  for (VehicleSeat* seat : seats_) {
    if (seat != nullptr) seat->Update(dt);
  }
  if (wreckPending_ != 0) {
    wreckPending_ = 0;
    SpawnWreck();
  }
  if (stage_ >= 0) {
    const VehicleDamageStage& stage = record_->stages.get()[stage_];
    if (stage.burnRate > 0.0f) ApplyDamage(dt * stage.burnRate * 0.01f * maximumHealth_);
    if (stageSound_ != nullptr) stageSound_->SetPosition(owner->GetPosition());
    if (burningSound_ != nullptr) burningSound_->SetPosition(owner->GetPosition());
  }
  burning_ = stage_ >= 0 && record_->stages.get()[stage_].burnRate > 0.0f ? 1 : 0;
  if (motion_ != nullptr) motion_->Update(dt);
}

// While driven, the velocity measured over each warning interval; the
// creatures ahead are warned when it is fast enough.
void VehicleBehavior::WarnAhead(float dt) {
  const VehicleWarning warning = GetVehicleWarning();
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 at = Position3(owner);
  if (warning == nullptr || !IsDriverSeatInUse() || !(dt > 0.0f)) {
    warnFrom_ = at;
    warnTimer_ = 0.0f;
    return;
  }
  warnTimer_ += dt;
  if (warnTimer_ < kVehicleWarnInterval) return;
  const vrk::Vector3 velocity((at.x - warnFrom_.x) / warnTimer_, (at.y - warnFrom_.y) / warnTimer_,
                              (at.z - warnFrom_.z) / warnTimer_);
  warnFrom_ = at;
  warnTimer_ = 0.0f;
  if (velocity.x * velocity.x + velocity.y * velocity.y > kVehicleWarnSpeed * kVehicleWarnSpeed) warning(owner, velocity);
}

// A duplica follows the master's health.
void VehicleBehavior::ReconcileHealth() {
  const DOVehicle* vehicle = GetDOVehicle();
  if (vehicle == nullptr || vehicle->IsADuplicationMaster()) return;
  type_ = vehicle->GetType();
  const float remote = vehicle->GetHealth();
  if (remote < health_) ApplyDamage(health_ - remote);
  else if (remote > health_) Heal(remote - health_);
}

// Hostile in a game of type 0 or to another team; a vehicle of no team
// never is.
void VehicleBehavior::MarkHostile() {
  const DOVehicle* vehicle = GetDOVehicle();
  const int8_t team = vehicle != nullptr ? vehicle->GetTeam() : DOVehicle::kNoTeam;
  const VehicleStation& station = GetVehicleStation();
  const bool hostile = team != DOVehicle::kNoTeam && (station.gameType == 0 || team != station.localTeam);
  vrk::Creature* owner = GetOwner();
  if (hostile == ((owner->GetSecondFlags() & kHostileBit) != 0)) return;
  if (hostile) owner->SetSecondFlagBits(kHostileBit);
  else owner->ClearSecondFlagBits(kHostileBit);
}

void VehicleBehavior::DriverInput() {
  const bool leave = ButtonDown(kLeaveButton), first = ButtonDown(kComboFirst), second = ButtonDown(kComboSecond);
  const bool leavePressed = leave && !buttonsHeld_[0];
  const bool combo = (first && !buttonsHeld_[1] && second) || (second && !buttonsHeld_[2] && first);
  buttonsHeld_[0] = leave, buttonsHeld_[1] = first, buttonsHeld_[2] = second;
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 at = Position3(owner);
  if (UIDataStore* store = UIDataStore::Get()) {
    const vrk::Vector4& o = owner->GetOrientation();
    const float dx = at.x - previousPosition_.x, dy = at.y - previousPosition_.y, dz = at.z - previousPosition_.z;
    const float values[4] = {o.z, o.y, o.x, std::sqrt(dx * dx + dy * dy + dz * dz)};
    for (uint32_t i = 0; i < 4; ++i) store->SetFloat(kHudValueFirst + i, new UIFloatValue(values[i]));
  }
  previousPosition_ = at;
  if (leavePressed && ExitRoomFree()) Leave(false);
  else if (combo && record_->ExitCombinationAllowed() != 0) Leave(true);
}

// With word 0x00C set, a sphere of radius 24 centred 120 units above the
// vehicle must touch nothing of the world.
bool VehicleBehavior::ExitRoomFree() const {
  constexpr float kRadius = 24.0f, kHeight = 120.0f;
  constexpr uint32_t kMask = 0x40, kFlags = 2;
  if (record_->exitRoomTest == 0) return true;
  const vrk::Vector3 at = Position3(GetOwner());
  const vrk::Vector3 centre(at.x, at.y, at.z + kHeight);
  vrk::Vector3 end = centre;
  vrk::CollisionSummary hit;
  return !vrk::CollideSphereAndWorld(centre, end, kRadius, GetOwner(), nullptr, &hit, kMask, kFlags);
}

void VehicleBehavior::EndOfTick(float dt) {
  for (VehicleSeat* seat : seats_) {
    if (seat != nullptr) seat->NetUpdate(dt);
  }
  DOVehicle* vehicle = GetDOVehicle();
  if (vehicle == nullptr || !vehicle->IsADuplicationMaster()) return;
  vehicle->SetLastAttacker(lastAttacker_);
  vehicle->SetHealth(health_);
}

bool VehicleBehavior::Damage(const vrk::CreatureMessage& message) {
  auto* info = message.Payload<DamageInfo>();
  if (info->type == kIgnoredDamageType) return true;
  const float amount =
      ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), record_->armourClass, info->type) * info->amount;
  if (!(amount > 0.0f)) return true;
  const DOVehicle* vehicle = GetDOVehicle();
  // Hits on a duplica travel to the master (in a networked match), which
  // applies them.
  if (vehicle != nullptr && !vehicle->IsADuplicationMaster()) {
    if (GetVehicleStation().hitVehicle != nullptr) GetVehicleStation().hitVehicle(doHandle_, amount);
    return true;
  }
  lastAttacker_ = info->networkIdentity;
  info->result = DamageInfo::kResultTaken;
  ApplyDamage(amount);
  if (health_ <= 0.0f) info->result = DamageInfo::kResultKilledTarget;
  if (localSeat_ >= 0) PlayFeedbackCue(record_->hitFeedback);  // the local driver feels the hit
  return true;
}

void VehicleBehavior::ApplyDamage(float amount) {
  if (record_ == nullptr || health_ <= 0.0f || !(amount > 0.0f)) return;
  health_ -= amount;
  if (health_ < 0.0f) health_ = 0.0f;
  if (health_ > 0.0f) {
    SelectStage();
    return;
  }
  if (localSeat_ >= 0) {
    vrk::Creature* occupant = HandleCreature(occupant_);
    Leave(false);
    ForcedDeath death;
    death.killer.id = lastAttacker_;
    SendGameMessage(occupant, death);
  }
  if (record_->recordClaims != 0) {
    if (CreatureNameMap* claims = CreatureNameMap::Get()) claims->Release(GetOwner(), GetVehicleStation().localPlayer);
  }
  StopStage();
  OnDestroyed();
  wreckPending_ = 1;
}

bool VehicleBehavior::Heal(float amount) {
  if (record_ == nullptr || health_ <= 0.0f || !(amount > 0.0f) || health_ >= maximumHealth_) return false;
  health_ = std::fmin(health_ + amount, maximumHealth_);
  SelectStage();
  return true;
}

// The stage whose threshold is the smallest one still at or above health
// (the first of equals); a change replaces the stage's effect and sounds.
void VehicleBehavior::SelectStage() {
  int32_t best = -1;
  float bestThreshold = 0.0f;
  for (int32_t i = 0; i < record_->stageCount; ++i) {
    const float threshold = record_->stages.get()[i].fraction * maximumHealth_;
    if (threshold >= health_ && (best < 0 || threshold < bestThreshold)) {
      best = i;
      bestThreshold = threshold;
    }
  }
  if (best == stage_) return;
  StopStage();
  stage_ = best;
  if (best < 0) return;
  const VehicleDamageStage& s = record_->stages.get()[best];
  vrk::Creature* owner = GetOwner();
  if (const char* effect = Name(s.effect)) stageEffect_ = vrk::StartCreatureEffectHandle(vrk::Symbol(effect), owner, -1);
  if (const char* sound = Name(s.sound)) vrk::PlaySoundWithHandle(sound, &stageSound_, &owner->GetPosition());
  if (s.burnRate > 0.0f) {
    if (const char* loop = Name(record_->burningSound))
      vrk::PlaySoundWithHandle(loop, &burningSound_, &owner->GetPosition());
  }
}

void VehicleBehavior::StopStage() {
  vrk::EffectHandle::Release(&stageEffect_);
  vrk::StopSoundHandle(&stageSound_);
  vrk::StopSoundHandle(&burningSound_);
  stage_ = -1;
}

void VehicleBehavior::OnDestroyed() {
  for (VehicleSeat* seat : seats_) {
    if (seat != nullptr) seat->OnVehicleDestroyed();
  }
  if (GetVehicleStation().destroyed != nullptr && !ownsDOs_) GetVehicleStation().destroyed(doHandle_);
  vrk::Creature* owner = GetOwner();
  GameEvent event(owner, GameEvent::kCategoryDestroyed, GameEvent::kKindDestroyed);
  BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), owner);
  DestroyedNotification notice;
  notice.creature = owner;
  notice.name = owner->GetName();
  BroadcastGroups::Send(vrk::CreatureMessage(DestroyedNotification::kId, DestroyedNotification::kMode, &notice),
                        owner, BroadcastGroups::kDestroyed);
}

void VehicleBehavior::SpawnWreck() {
  if (noWreck_ != 0) return;
  ++wreckCount_;
  const char* wreck = Name(record_->wreckClass);
  vrk::Creature* owner = GetOwner();
  if (wreck == nullptr) return;
  const float r = static_cast<float>(static_cast<int32_t>(vrk::GetRandom().Next() % 60u) - 30);
  const vrk::Vector3 at = Position3(owner);
  vrk::Creature* made = vrk::CreateCreature(wreck, vrk::Vector3(at.x + 15.0f, at.y + r, at.z - 20.0f),
                                            vrk::Vector3(0.0f, 0.0f, 0.0f), vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr,
                                            vrk::String(), nullptr, owner);
  if (made != nullptr) Squib::Detonate(made);
}

bool VehicleBehavior::AnswerUsePrompt(const vrk::CreatureMessage& message) {
  int32_t text = record_->defaultPrompt;
  const int32_t seat = ChooseSeat(GetSeatCount(), nullptr);
  if (seat > 0 && seat <= record_->seatPromptCount) text = record_->seatPrompts.get()[seat - 1];
  char id[16];
  std::snprintf(id, sizeof(id), "%d", text);
  prompt_.LoadText(id);
  // The health fraction travels in the prompt's third slot.
  prompt_.range = maximumHealth_ > 0.0f ? health_ / maximumHealth_ : 0.0f;
  return AnswerUseInformation(prompt_, message);
}

bool VehicleBehavior::RequestSeat(const vrk::CreatureMessage& message) {
  if (IsDestroyed()) return false;
  DOVehicle* vehicle = GetDOVehicle();
  const VehicleStation& station = GetVehicleStation();
  const int8_t seat = message.Payload<SeatRequest>()->seat;
  // A networked match's vehicle (born for the session's objects) is
  // decided on by its master, whose answer seats the player; a vehicle
  // placed with objects of its own decides here.
  if (station.changeSeat != nullptr && !ownsDOs_) {
    if (vehicle != nullptr) station.changeSeat(doHandle_, localSeat_, seat);
    return true;
  }
  if (vehicle == nullptr || !vehicle->RMCChangeSeatOccupant(station.Persona(), seat, station.localTeam))
    return true;
  SeatLocalPlayer(seat);
  return true;
}

void VehicleBehavior::SeatLocalPlayer(int8_t seat) {
  if (IsDestroyed() || GetSeat(seat) == nullptr) return;
  const VehicleStation& station = GetVehicleStation();
  // The change is decided: the player is asked in.
  EnterVehicle enter;
  enter.vehicle = GetOwner();
  enter.network.id = doHandle_;
  enter.seat = seat;
  // Without a game that names the local player, the world's player is it.
  SendGameMessage(station.localPlayer != nullptr ? station.localPlayer : vrk::GetPlayerCreature(), enter);
}

bool VehicleBehavior::Enter(const vrk::CreatureMessage& message) {
  auto* m = message.Payload<SeatExchange>();
  if (IsDestroyed() || m->creature.get() == nullptr) return false;
  VehicleSeat* seat = GetSeat(m->seat);
  if (seat == nullptr || localSeat_ >= 0) return false;
  if (PlayerControls* controls = GetPlayerControls()) controls->SetControlScheme(kDrivingInput);
  vrk::Creature* occupant = m->creature.get();
  occupant_ = CountedHandle(occupant);
  occupantWord_ = m->playerData.raw();
  localSeat_ = m->seat;
  seat->TakeLocal(occupantWord_, occupant);
  if (record_->recordClaims != 0) {
    if (CreatureNameMap* claims = CreatureNameMap::Get()) claims->Claim(GetOwner(), occupant, true);
  }
  const SeatRecord* r = seat->GetRecord();
  m->seatExposed = r != nullptr && r->view == 1 ? 1 : 0;
  m->secondSeatFlag = seat->UsesTurretView() ? 1 : 0;
  m->seatCreature = GetOwner();
  previousPosition_ = Position3(GetOwner());
  vrk::GetDebugStream().Printf("vehicle %s: %s enters seat %d\n", GetOwner()->GetName().GetText(),
                               occupant->GetName().GetText(), static_cast<int>(localSeat_));
  return true;
}

void VehicleBehavior::Leave(bool forced) {
  if (localSeat_ < 0) return;
  VehicleSeat* seat = GetSeat(localSeat_);
  const vrk::Vector4& at = GetOwner()->GetPosition();
  vrk::GetDebugStream().Printf("vehicle %s: the occupant leaves seat %d at %.1f %.1f %.1f\n",
                               GetOwner()->GetName().GetText(), static_cast<int>(localSeat_), at.x, at.y, at.z);
  if (GetVehicleStation().changeSeat != nullptr && !ownsDOs_)
    GetVehicleStation().changeSeat(doHandle_, localSeat_, -1);
  else if (DOVehicle* vehicle = GetDOVehicle())
    vehicle->RMCChangeSeatOccupant(GetVehicleStation().Persona(), -1, GetVehicleStation().localTeam);
  if (seat != nullptr) seat->Release(true);
  localSeat_ = -1;
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id = kHudValueFirst; id <= kHudValueLast; ++id) store->RemoveFloat(id);
  }
  vrk::Creature* occupant = HandleCreature(occupant_);
  if (record_->recordClaims != 0) {
    if (CreatureNameMap* claims = CreatureNameMap::Get()) claims->Release(GetOwner(), occupant);
  }
  SeatExchange out;
  out.creature = GetOwner();
  out.seat = -1;
  out.keepPosition = record_->kind == kHoverMount || record_->kind == kLeggedMount ? 1 : 0;
  vrk::ModelSetInst* models = vrk::GetModelSetInst(GetOwner());
  vrk::ModelSetInst::Marker exit;
  if (models != nullptr && models->GetMarkerTransform(kExitMarker, exit)) {
    out.exitPointValid = 1;
    out.exitPoint = vrk::Vector4(exit.position.x, exit.position.y, exit.position.z, 1.0f);
  }
  out.exitFlag = forced ? 1 : 0;
  SendGameMessage(occupant, out);
  occupant_.Reset();
  occupantWord_ = 0;
  if (PlayerControls* controls = GetPlayerControls()) controls->SetControlScheme(kOnFootInput);
}

void VehicleBehavior::DeleteOwnDOs() {
  if (!ownsDOs_) return;
  ownsDOs_ = false;
  game::NetObjectTable* table = game::NetObjectTable::Get();
  const DOVehicle* vehicle = GetDOVehicle();
  if (table == nullptr || vehicle == nullptr) return;
  for (const DOVehicle::Occupant& o : vehicle->GetOccupants()) table->Delete(o.seat);
  table->Delete(doHandle_);
}

void VehicleBehavior::Shutdown() {
  vrk::Creature* owner = GetOwner();
  delete motion_;
  motion_ = nullptr;
  delete blocking_;
  blocking_ = nullptr;
  if (record_ != nullptr && record_->recordClaims != 0) {
    if (CreatureNameMap* claims = CreatureNameMap::Get()) claims->Release(owner, GetVehicleStation().localPlayer);
  }
  StopStage();
  BroadcastGroups::LeaveAll(owner);
  if (record_ != nullptr) Leave(false);
  for (VehicleSeat* seat : seats_) delete seat;
  seats_.clear();
  DeleteOwnDOs();
}

void VehicleBehavior::SaveState(vrk::StateWriter& writer) { writer.WriteFloat(health_); }

vrk::Behavior* VehicleBehaviorFactory(vrk::Creature*) { return new VehicleBehavior; }

}  // namespace game
