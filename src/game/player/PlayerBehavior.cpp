#include "game/player/PlayerBehavior.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Stations.h"
#include "game/player/PlayerAim.h"
#include "game/player/BiomodRules.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerCarry.h"
#include "game/player/PlayerThirdPerson.h"
#include "game/player/PlayerCollision.h"
#include "game/player/PlayerContacts.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerInput.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerSeats.h"
#include "game/player/PlayerNetwork.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerSprings.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerUse.h"
#include "game/player/PlayerView.h"
#include "game/planner/ProximitySensor.h"
#include "foundation/WeakRef.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "cinematics/CinematicPlayer.h"
#include "collision/CollisionRegistration.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// The cut scene's turn of the player (its orientation vector).
constexpr uint32_t kTurnPlayerMessage = 0x3002D;
// World presence values of 0x30004.
constexpr int32_t kPresenceOutOfPlay = 0;
constexpr int32_t kPresenceBack = 2;
// A jump press counts this long (seconds).
constexpr float kJumpPressWindow = 0.2f;
// The first-person body does not turn by itself: the view turns it.
constexpr int32_t kFirstPersonTurnMode = 3;
// The broadcast groups the player listens in.
constexpr int kPlayerGroups[] = {1, 3, 4, 17};
constexpr float kActivatorRadius = 10.0f;

PlayerStartHook s_startHook = nullptr;

bool IsZero(const vrk::Vector4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; }

vrk::TuneData* TuneRecordOf(const vrk::Behavior& b) {
  const vrk::Creature* owner = b.GetOwner();
  if (owner != nullptr && owner->GetFactory() != nullptr) return owner->GetFactory()->GetTuneRecord();
  return b.GetClassDataExtent().GetRecord();
}

// A player that persists across a level hand-over leaves its place here
// for the next player creature.
struct HandOver {
  bool saved = false;
  vrk::Vector4 position;
  vrk::Vector4 orientation;
};
HandOver s_handOver;

// The UI data store's values the player keeps: yaw, pitch, height, the
// distance moved this step, and 1112 (two ones the HUD reads).
constexpr uint32_t kUIYaw = 1005, kUIPitch = 1006, kUIHeight = 1007, kUIMoved = 1008, kUIScale = 1112;
constexpr float kUIAngleFloor = 0.0175f;

void SetUIValue(uint32_t id, float value) {
  UIDataStore* store = UIDataStore::Get();
  UIFloatValue* v = store != nullptr ? store->GetFloat(id) : nullptr;
  if (v != nullptr) v->current = v->saved = value;
}

}  // namespace

void SetPlayerStartHook(PlayerStartHook hook) { s_startHook = hook; }

bool CountDown(float& timer, float dt) {
  if (timer <= 0.0f) return false;
  timer -= dt;
  if (timer > 0.0f) return false;
  timer = 0.0f;
  return true;
}

vrk::Behavior* PlayerBehaviorFactory(vrk::Creature*) { return new PlayerBehavior; }

PlayerBehavior* GetPlayerBehavior(const vrk::Behavior* b) {
  const vrk::Creature* owner = b != nullptr ? b->GetOwner() : nullptr;
  vrk::Behavior* main = owner != nullptr ? owner->GetMainBehavior() : nullptr;
  if (main == nullptr || main->GetFactory() != &PlayerBehaviorFactory) return nullptr;
  return static_cast<PlayerBehavior*>(main);
}

void InstallPlayerServices() {
  SetPlayerAnimationLink(&GetViewAnimationLink());
  InstallAmmoTableCopier(&CopyPlayerAmmoTypes);
}

PlayerData* GetPlayerData(const vrk::Behavior* b) {
  PlayerBehavior* player = GetPlayerBehavior(b);
  return player != nullptr ? &player->Data() : nullptr;
}

const PlayerTune* GetPlayerTune(const vrk::Behavior* b) {
  PlayerBehavior* player = GetPlayerBehavior(b);
  return player != nullptr ? &player->Tune() : nullptr;
}

bool IsPlayerAlive(const vrk::Behavior* b) {
  PlayerBehavior* player = GetPlayerBehavior(b);
  return player != nullptr && player->IsAlive();
}

PlayerBehavior::~PlayerBehavior() = default;

vrk::String PlayerBehavior::GetTypeName() const { return vrk::String("player"); }

void PlayerBehavior::Initialise(const void* parameters) {
  vrk::Creature* creature = GetOwner();
  if (creature == nullptr) return;
  vrk::AddPlayerCreature(creature);
  tune_ = PlayerTune::Read(TuneRecordOf(*this));
  if (s_handOver.saved && tune_.IsValid() && tune_.U(T::kPersistsAcrossLevels) != 0) {
    s_handOver.saved = false;
    creature->SetPositionOrientation(s_handOver.position, s_handOver.orientation);
  }
  creature->EnableMessageHook(vrk::Symbol("process_msg"));
  creature->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  data_.creatureClass = creature->GetFactory();
  data_.inventory.owner = creature;
  data_.spawnPosition = creature->GetPosition();
  data_.spawnOrientation = creature->GetOrientation();
  data_.frameStartPosition = data_.lastPosition = creature->GetPosition();
  for (int group : kPlayerGroups) BroadcastGroups::Join(group, creature);
  CreateViewAnchor(*this);
  InitialiseNetworkHandles(*this);
  ApplyModelVariant(*this);
  ResetBiomods(*this);
  if (s_startHook == nullptr || !s_startHook(*this, parameters)) ApplySpawnLoadout(*this);
  if (data_.health <= 0.0f) data_.health = kStartingHealth;
  data_.turnMode = kFirstPersonTurnMode;
  if (data_.eyeHeight == 0.0f) data_.eyeHeight = tune_.F(T::kStandEyeHeight);
  if (tune_.IsValid()) {
    InstallPlayerBodies(*creature, data_, tune_);
    // Others see and aim at the on-foot sense points from the start, not
    // at the feet until the first ride.
    RestoreOnFootMotion(*this);
  }
  JoinCollisionStep(*creature);
  if (PlayerControls* controls = GetPlayerControls()) controls->SetControlScheme(1);
  if (ProximitySet* set = GetTriggerProximitySet()) {
    activator_ = ProximitySensor::Create(set, creature, ProximitySensor::kActivator, kActivatorRadius);
  }
  // Whatever the player carries from the start is selected and in view.
  SelectInitialWeapons(*this);
  FinishBiomodSetUp(*this);
  EquipSelectedViewModel(*this);
  EnterState(&CreateIdleState);
  CreateLocalPuppet(*this);
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id : {kUIYaw, kUIPitch, kUIHeight, kUIMoved}) store->SetFloat(id, new UIFloatValue(0.0f));
    if (store->GetFloat(kUIScale) == nullptr) store->SetFloat(kUIScale, new UIFloatValue(1.0f));
  }
  // The player is on foot: the in-game HUD shows its on-foot segments.
  if (HUDManager* hud = HUDManager::Get(); hud != nullptr && hud->GetGameLayer() != nullptr) {
    hud->SwitchToScreen(vrk::Symbol("hudfoot"), &data_);
  }
}

PlayerState* PlayerBehavior::GetState() const {
  return stateFactory_ != nullptr ? static_cast<PlayerState*>(GetNext()) : nullptr;
}

vrk::String PlayerBehavior::GetStateName() const {
  PlayerState* state = GetState();
  return state != nullptr ? state->GetTypeName() : vrk::String("");
}

void PlayerBehavior::EnterState(vrk::BehaviorFactory factory) {
  stateFactory_ = nullptr;
  if (SetState(factory, nullptr) != nullptr) stateFactory_ = factory;
}

bool PlayerBehavior::IsAlive() const { return data_.health > 0.0f && !IsPlayerDead(this); }

void PlayerBehavior::Shutdown() {
  vrk::Creature* creature = GetOwner();
  if (PlayerControls* controls = GetPlayerControls()) controls->SetControlScheme(0);
  StopPlayerSounds(data_);
  DestroyLocalPuppet(*this);
  delete activator_;
  activator_ = nullptr;
  if (creature != nullptr) LeaveCollisionStep(*creature);
  ReleasePlayerBodies(creature, data_);
  ReleaseViewAnchor(data_);
  data_.biomods.DestroyAll(&tune_);
  if (creature == nullptr) return;
  BroadcastGroups::LeaveAll(creature);
  vrk::RemovePlayerCreature(creature);
  CancelActions(data_, kActionAny);
  ClearInventory(data_.inventory);
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id : {kUIYaw, kUIPitch, kUIHeight, kUIMoved, kUIScale}) store->RemoveFloat(id);
  }
}

bool PlayerBehavior::AddPrimaryWeapon(PlayerWeapon* weapon) {
  for (PlayerWeapon*& slot : weapons_) {
    if (slot == nullptr) {
      slot = weapon;
      return true;
    }
  }
  return false;
}

void PlayerBehavior::RemovePrimaryWeapon(PlayerWeapon* weapon) {
  for (PlayerWeapon*& slot : weapons_) {
    if (slot == weapon) slot = nullptr;
  }
}

bool PlayerBehavior::HandleMessage(const vrk::CreatureMessage& message) {
  bool byWeapon = false;
  for (PlayerWeapon* weapon : weapons_) {
    if (weapon != nullptr && weapon->HandleMessage(message)) byWeapon = true;
  }
  for (size_t i = 0; i < data_.inventory.primary.weapons.size(); ++i) {
    InventoryWeapon* weapon = data_.inventory.primary.weapons[i].get();
    if (weapon != nullptr && weapon->HandleMessage(message)) byWeapon = true;
  }
  const bool here = HandleOwnMessage(message);
  return byWeapon || here;
}

bool PlayerBehavior::HandleOwnMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (!data_.frozen) Process(message.GetStep());
      return true;
    case vrk::kMsgEndOfTick:
      EndOfTick(message.GetStep());
      return true;
    case WordQuery::kId:
      message.Payload<WordQuery>()->answer = 0;
      return true;
    case IdentifyQuery::kId: {
      IdentifyQuery* q = message.Payload<IdentifyQuery>();
      q->identity = 0;
      q->creature.Reset();
      return true;
    }
    case ItemKindQuery::kId:
      message.Payload<ItemKindQuery>()->kind = 0;
      return true;
    case AllegianceQuery::kId:
      message.Payload<AllegianceQuery>()->allegiance = 1;
      return true;
    case HealthQuery::kId: {
      HealthQuery* q = message.Payload<HealthQuery>();
      q->maximum = data_.GetMaxHealth();
      q->health = data_.health;
      return true;
    }
    case StunMessage::kId:
      return true;
    case WorldPresence::kId:
      SetInPlay(message.Payload<WorldPresence>()->presence);
      return true;
    case vrk::CinematicPlayer::kMessageReleased: {
      // The cut scene lets the player go where it stands.
      const auto* release = message.Payload<vrk::CinematicPlayer::ReleasePayload>();
      if (release->released == 0) return true;
      vrk::Creature* creature = GetOwner();
      creature->SetPositionOrientation(release->position, vrk::Vector4(0.0f, 0.0f, release->angles.z, 0.0f));
      creature->UpdateTransform();
      EnterState(&CreateIdleState);
      vrk::EnableObjectCollision(creature);
      ResetPlayerView();
      return true;
    }
    case kTurnPlayerMessage: {
      vrk::Creature* creature = GetOwner();
      creature->SetOrientation(*message.Payload<vrk::Vector4>());
      creature->UpdateTransform();
      ResetPlayerView();
      return true;
    }
    case vrk::kMsgSceneResetting: {
      // A level hand-over: a player that persists leaves its place.
      vrk::Creature* creature = GetOwner();
      if (tune_.IsValid() && tune_.U(T::kPersistsAcrossLevels) != 0 && *message.Payload<int32_t>() == 0) {
        s_handOver.position = creature->GetPosition();
        s_handOver.orientation = creature->GetOrientation();
        s_handOver.saved = true;
      }
      return false;
    }
    case vrk::kMsgIntPost:
      return FilterPlayerImpact(*this, message);
    case MayInteractQuery::kId:
      if (MayInteract()) message.Payload<MayInteractQuery>()->mayInteract = 1;
      return true;
    case ViewDisplayFlag::kId:
      if (data_.viewModel != nullptr) data_.viewModel->SetOutOfWorld(message.Payload<ViewDisplayFlag>()->outOfWorld != 0);
      return true;
    case DisplacementPush::kId: {
      const vrk::Vector4& v = message.Payload<DisplacementPush>()->displacement;
      const float scale = tune_.F(T::kDisplacementPushScale);
      data_.pendingDisplacement = vrk::Vector4(v.x * scale, v.y * scale, v.z * scale, v.w);
      return true;
    }
    case DetectabilityQuery::kId: {
      if (vrk::Creature* seat = HandleCreature(data_.vehicleSeat)) return seat->SendMessage(message);
      message.Payload<DetectabilityQuery>()->detectable = 1;
      return true;
    }
    case DeviceAttached::kId: {
      vrk::Creature* device = message.Payload<DeviceAttached>()->device.get();
      for (vrk::WeakRef& slot : data_.deployedDevices) {
        if (slot.GetRaw() == nullptr) {
          slot = CountedHandle(device);
          break;
        }
      }
      return true;
    }
    case ForcedDeath::kId:
      data_.killerId = static_cast<int32_t>(message.Payload<ForcedDeath>()->killer.id);
      data_.killerWeapon = 0;
      data_.health = 0.0f;
      data_.onGround = 0;
      if (!IsPlayerDead(this)) EnterState(&CreateDeathState);
      return true;
    case DamageInfo::kId:
      return HandlePlayerDamage(*this, *message.Payload<DamageInfo>());
    case vrk::kMsgTextEvent:
      // Animation events belong to the current action (the gestures).
      if (WeaponAction* action = CurrentAction(data_)) action->OnAnimationEvent(message);
      return true;
    case BioEnergyQuery::kId: {
      BioEnergyQuery* q = message.Payload<BioEnergyQuery>();
      q->maximum = data_.biomods.GetEnergyMax();
      q->energy = data_.biomods.energy;
      return true;
    }
    case CloakQuery::kId:
      message.Payload<CloakQuery>()->invisible = data_.biomods.IsActive(kBiomodInvisibility) ? 1 : 0;
      return true;
    case LastBiomodQuery::kId: {
      LastBiomodQuery* q = message.Payload<LastBiomodQuery>();
      q->secondsSince = data_.timeSinceBiomodUse;
      q->biomodType = data_.lastBiomodType;
      return true;
    }
    case kContactMessageId:
      if (HandlePlayerContacts(*this, message)) return true;
      return HandleInventoryMessage(*this, message);
    case vrk::kMsgNodeVelocity:
      return AnswerStepMotion(*GetOwner(), message);
    case Flash::kId: {
      const Flash* flash = message.Payload<Flash>();
      FlashPlayer(*this, flash->blastPosition, flash->facing != 0);
      return true;
    }
    case GameEvent::kId: {
      // The carried object was destroyed: the hands come back.
      const GameEvent* event = message.Payload<GameEvent>();
      vrk::Creature* held = HandleCreature(data_.heldObject);
      if (event->kind == GameEvent::kKindDestroyed && held != nullptr && HandleCreature(event->creature) == held) {
        ReleaseHeldObject(*this);
        PlayPlayerAnimation(*this, vrk::Symbol("bringback"), 1);
        PlayPlayerAnimation(*this, vrk::Symbol("idle"), 0);
      }
      return true;
    }
    case QuietDeath::kId: {
      // Taken out of play: seated and dead; otherwise (and without a
      // payload, as a returning base shield sends it) a live player dies
      // quietly.
      const bool dead = IsPlayerDead(this);
      const QuietDeath* quiet = message.Payload<QuietDeath>();
      if (quiet != nullptr && quiet->takeOutOfPlay != 0 && !data_.seated) {
        data_.seated = 1;
        data_.health = 0.0f;
        if (dead) return true;
        EnterState(&CreatePeacefulDeathState);
      } else if (data_.health > 0.0f && !dead) {
        data_.health = 0.0f;
        EnterState(&CreatePeacefulDeathState);
      }
      return stateFactory_ == &CreatePeacefulDeathState;
    }
    case CarriedPose::kId: {
      vrk::Creature* creature = GetOwner();
      const CarriedPose* pose = message.Payload<CarriedPose>();
      vrk::Vector4 p = creature->GetPosition();
      p.x += pose->displacement.x;
      p.y += pose->displacement.y;
      p.z += pose->displacement.z;
      vrk::Vector4 o = creature->GetOrientation();
      o.z += pose->yawChange;
      creature->SetPositionOrientation(p, o);
      return true;
    }
    case EnterVehicle::kId:
      return EnterVehicleSeat(*this, *message.Payload<EnterVehicle>());
    case SeatExchange::kId:
      return ExitVehicle(*this, *message.Payload<SeatExchange>());
    case kAcknowledgedPlayerNoticeId:
    case kRefusedPlayerNoticeId:
      return true;
    case GoneOffNotice::kId:
      // The item thrown last went off: the next throw may follow.
      if (data_.lastThrown.GetRaw() != nullptr && HandleCreature(data_.lastThrown) == message.Payload<GoneOffNotice>()->item.get()) {
        data_.lastThrown.Reset();
        data_.timeSinceThrowClear = 0.0f;
      }
      return true;
    default:
      if (HandleNetworkMessage(*this, message)) return true;
      return HandleInventoryMessage(*this, message);
  }
}

void PlayerBehavior::ApplyGravity(vrk::Vector3& velocity) { game::ApplyGravity(data_, tune_, velocity); }

bool PlayerBehavior::ApplyMoveInput(vrk::Vector3& velocity) {
  return game::ApplyMoveInput(*GetOwner(), data_, tune_, velocity);
}

void PlayerBehavior::Process(float dt) {
  vrk::Creature* creature = GetOwner();
  if (creature == nullptr || !tune_.IsValid()) return;
  UpdateAnimationLayers(*this);
  PlayerControls* controls = GetPlayerControls();
  ApplyPlayerInput(data_, tune_, controls != nullptr ? controls->ReadFrame() : PlayerInputFrame(), dt, ReadLookSettings());
  data_.frameStartPosition = data_.lastPosition = creature->GetPosition();
  data_.previousVelocity = data_.velocity;
  data_.frameTime = dt;
  data_.realFrameTime = dt;
  data_.timeSinceThrowClear += dt;
  vrk::Vector4 orientation = creature->GetOrientation();
  orientation.z = WrapYaw(orientation.z);
  if (IsAlive()) {
    orientation.z += TurnAndPitchView(data_, tune_, dt);
  } else {
    ReturnViewPitch(data_, tune_, dt);
  }
  creature->SetOrientation(orientation);
  UpdateAimTarget(*this);
  data_.moveDirection = GetWorldMoveDirection(data_, orientation.z);
  if (IsAlive()) CrouchInput();
  UpdateLowHealthSounds(*this);
  SendProximityNotices();
  if (PlayerState* state = GetState()) state->FrameStep(dt);
  if (!IsZero(data_.pendingDisplacement)) {
    vrk::Vector4 p = creature->GetPosition();
    p.x += data_.pendingDisplacement.x;
    p.y += data_.pendingDisplacement.y;
    p.z += data_.pendingDisplacement.z;
    creature->SetPosition(p);
  }
  data_.lastPosition = creature->GetPosition();
  StateStep();
  CheckHeldObject(*this);
  UpdateInventoryButton(*this);
  ProcessBiomods(*this);
  // Cleared after the state step: a push throws the player off a ladder.
  data_.pendingDisplacement = vrk::Vector4();
  // The use step: the next action press uses what the ray finds now.
  ClearUseTarget(data_);
  FindUseTarget(*this);
  UpdateCrosshairTarget(*this);
  UpdateLocalPuppet(*this, dt);
  HandMoveToCollisionStep(*this);
  PublishUIValues();
}

void PlayerBehavior::PublishUIValues() {
  const vrk::Creature* creature = GetOwner();
  float yaw = creature->GetOrientation().z;
  yaw = std::remainder(yaw, 2.0f * 3.14159265f);
  if (yaw <= -3.14159265f) yaw += 2.0f * 3.14159265f;
  SetUIValue(kUIYaw, std::fabs(yaw) < kUIAngleFloor ? 0.0f : yaw);
  SetUIValue(kUIPitch, std::fabs(data_.viewPitch) < kUIAngleFloor ? 0.0f : data_.viewPitch);
  SetUIValue(kUIHeight, creature->GetPosition().z);
  const vrk::Vector4& a = data_.lastPosition;
  const vrk::Vector4& b = data_.frameStartPosition;
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  SetUIValue(kUIMoved, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void PlayerBehavior::SetInPlay(int32_t presence) {
  vrk::Creature* creature = GetOwner();
  if (presence == kPresenceOutOfPlay) {
    data_.seated = 1;
    if (data_.scoped) LeaveWeaponScope(data_);
    CancelActions(data_, kActionAny);
    StopPlayerSounds(data_);
    if (data_.heldObject.GetRaw() != nullptr) ReleaseHeldObject(*this);
    if (data_.inventoryScreenOpen) {
      data_.inventoryScreenOpen = 0;
      if (HUDManager* hud = HUDManager::Get(); hud != nullptr && hud->GetGameLayer() != nullptr)
        hud->SwitchToScreen(vrk::Symbol("hudfoot"), &data_);
    }
    // A seated driver stays in its seat: idle would put it out of the car.
    if (IsAlive() && stateFactory_ != &CreateVehicleState) EnterState(&CreateIdleState);
    data_.seatOutOfWorld = creature->IsOutOfWorld() ? 1 : 0;
    SetPlayerOutOfWorld(*this, true);
    ClearUseTarget(data_);
    data_.biomods.Suspend(&tune_, true);
  } else if (presence == kPresenceBack) {
    data_.seated = 0;
    data_.biomods.Suspend(&tune_, false);
    SetPlayerOutOfWorld(*this, data_.seatOutOfWorld != 0);
  }
}

void PlayerBehavior::ResetPlayerView() {
  ClearUseTarget(data_);
  data_.viewPitch = 0.0f;
  UpdateViewMatrix(*this);
}

bool PlayerBehavior::MayInteract() const {
  const vrk::Creature* creature = GetOwner();
  return !data_.scoped && CurrentAction(const_cast<PlayerData&>(data_)) == nullptr && !creature->IsOutOfWorld() &&
         !data_.warningSoundsOff && data_.idleTime > tune_.F(T::kIdleRestartTime);
}

void PlayerBehavior::CrouchInput() {
  if (!data_.buttonPressed[kButtonDuck]) return;
  if (!data_.crouched) return SetPlayerCrouch(*this, true, 0.0f);
  // Standing up needs room for the whole body.
  if (CanStand(*GetOwner(), data_, tune_, true)) SetPlayerCrouch(*this, false, 0.0f);
}

bool PlayerBehavior::IsStuckOffTheGround() const {
  // A wedge counts once it has lasted (a delay of 0 does not make every
  // player in the air wedged).
  const bool wedged = data_.wedgedTime > 0.0f && data_.wedgedTime >= tune_.F(T::kWedgedJumpDelay);
  const bool hung = IsAlive() && data_.airborneTrailActive && data_.airborneTrailAge >= tune_.F(T::kHungJumpTime) &&
                    data_.airborneTrailExtent <= tune_.F(T::kHungJumpExtent);
  return wedged || hung;
}

void PlayerBehavior::UpdateAirborneTrail() {
  vrk::Creature* creature = GetOwner();
  const vrk::Vector4& p = creature->GetPosition();
  if (data_.onGround) {
    data_.airborneTrailActive = 0;
    data_.airborneTrailAge = 0.0f;
    data_.airborneTrailExtent = -1.0f;
  } else {
    const vrk::Vector3 at(p.x, p.y, p.z);
    if (!data_.airborneTrailActive) {
      data_.airborneTrailActive = 1;
      data_.airborneTrailStart = data_.playerClock;
      data_.airborneTrailMin = data_.airborneTrailMax = at;
    }
    vrk::Vector3& lo = data_.airborneTrailMin;
    vrk::Vector3& hi = data_.airborneTrailMax;
    lo = vrk::Vector3(std::min(lo.x, at.x), std::min(lo.y, at.y), std::min(lo.z, at.z));
    hi = vrk::Vector3(std::max(hi.x, at.x), std::max(hi.y, at.y), std::max(hi.z, at.z));
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    data_.airborneTrailAge = data_.playerClock - data_.airborneTrailStart;
    data_.airborneTrailExtent = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const bool climbing = stateFactory_ == &CreateLadderState;
  data_.wedgedTime = data_.onGround || !data_.wedged || climbing ? 0.0f : data_.wedgedTime + data_.frameTime;
}

bool PlayerBehavior::CheckVehicleExit() { return game::CheckVehicleExit(*this); }

bool PlayerBehavior::HasMovementInput() const {
  for (int b : {kButtonForward, kButtonBackward, kButtonStrafeLeft, kButtonStrafeRight}) {
    if (data_.IsDown(b)) return true;
  }
  return data_.axisWalk != 0.0f || data_.axisStrafe != 0.0f || data_.buttonPressed[kButtonJump] != 0;
}

void PlayerBehavior::StateStep() {
  const vrk::BehaviorFactory state = stateFactory_;
  const bool dead = IsPlayerDead(this);
  // Below the kill height, or on a deadly surface.
  const bool killHeight = tune_.U(T::kKillHeightEnabled) != 0 && GetOwner()->GetPosition().z <= tune_.F(T::kKillHeight);
  if (IsAlive() && (killHeight || data_.onDeathSurface) && !dead) return EnterState(&CreateDeathSurfaceState);
  if (CheckVehicleExit()) return;
  // Held at a kicker until it lets go.
  const bool kickerDone = state == &CreateKickerWaitState && GetState()->IsInactive();
  if (state == &CreateKickerWaitState && !kickerDone) return;
  const bool onLadder = stateFactory_ == &CreateLadderState;
  if (onLadder) static_cast<LadderState*>(GetState())->AlignYaw();
  if (data_.health > 0.0f) UpdateEyeHeightBlend(data_);
  // The press's first steps may find a ladder (taken by the rules below).
  ActionPress press = BeginActionPress(*this);
  if (data_.health <= 0.0f && !dead) return EnterState(&CreateDeathState);
  if (onLadder && !IsZero(data_.pendingDisplacement)) return EnterState(&CreateFallState);
  const bool standing = state == &CreateIdleState || state == &CreateRunState || state == &CreateKickerWaitState;
  const bool inAir = state == &CreateJumpState || state == &CreateFallState;
  if (data_.airborne && standing) return EnterState(&CreateFallState);
  if (onLadder && GetState()->IsInactive()) return EnterState(HasMovementInput() ? &CreateRunState : &CreateIdleState);
  if (FinishActionPress(*this, press)) return;
  const bool free = data_.heldObject.GetRaw() == nullptr;
  const bool jumpPressed = data_.timeSincePressed[kButtonJump] < kJumpPressWindow &&
                           data_.turnMode == kFirstPersonTurnMode && free;
  if (jumpPressed && (standing || onLadder) && !data_.groundTooSteep) return EnterState(&CreateJumpState);
  const bool lateJump = state == &CreateFallState && data_.fallTime <= tune_.F(T::kLateJumpWindow);
  if (jumpPressed && (lateJump || (IsStuckOffTheGround() && !dead))) {
    // The late jump (a full take-off just after leaving an edge), or a jump
    // off whatever holds the player up.
    data_.airTime = 0.0f;
    data_.onGround = 1;
    data_.velocity.z = std::min(data_.velocity.z, 0.0f);
    return EnterState(&CreateJumpState);
  }
  const bool ladder = data_.ladderAvailable && free;
  if (inAir && ladder) return EnterState(&CreateLadderState);
  if (inAir && !data_.airborne) {
    // A deadly fall counts as the player's own doing.
    data_.killerId = data_.persona;
    data_.killerWeapon = 0;
    if (LandPlayer(*GetOwner(), data_, tune_)) return EnterState(&CreateDeathState);
    return EnterState(HasMovementInput() ? &CreateRunState : &CreateIdleState);
  }
  if ((state == &CreateIdleState || state == &CreateRunState) && ladder) return EnterState(&CreateLadderState);
  if (state == &CreateIdleState && HasMovementInput()) return EnterState(&CreateRunState);
  if (state == &CreateRunState && !HasMovementInput()) return EnterState(&CreateIdleState);
  if (kickerDone) return EnterState(HasMovementInput() ? &CreateRunState : &CreateIdleState);
}

// Every trigger the player's sensor overlaps whose creature lies within
// that trigger's own radius hears of the player (pickups collect on it).
// The receivers are chosen first: a notice may remove its receiver and
// its sensor.
void PlayerBehavior::SendProximityNotices() {
  vrk::Creature* creature = GetOwner();
  if (activator_ == nullptr || creature == nullptr) return;
  activator_->UpdateBounds();
  vrk::Array<ProximitySensor*> contacts(vrk::kMemPlanner);
  activator_->CollectOverlappingSensors(contacts);
  const vrk::Vector4& p = creature->GetPosition();
  std::vector<vrk::WeakRef> receivers;
  for (int i = 0; i < contacts.GetCount(); ++i) {
    vrk::Creature* other = contacts[i] != nullptr ? contacts[i]->GetCreature() : nullptr;
    if (other == nullptr) continue;
    const vrk::Vector4& q = other->GetPosition();
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const float r = contacts[i]->GetRadius();
    if (dx * dx + dy * dy + dz * dz <= r * r) receivers.push_back(other->GetWeakRef());
  }
  for (vrk::WeakRef& receiver : receivers) {
    ProximityNotice notice;
    SendGameMessage(receiver.Get<vrk::Creature>(), notice);
  }
}

void PlayerBehavior::EndOfTick(float dt) {
  if (activator_ != nullptr) activator_->UpdateBounds();
  if (data_.frozen) return;
  data_.playerClock += data_.realFrameTime;
  GetPlayerStats().timeAlive += data_.realFrameTime;
  const bool riding = stateFactory_ == &CreateVehicleState || stateFactory_ == &CreateKickerWaitState;
  if (IsAlive() && !riding) ApplyAimAssist(*this);
  if (IsAlive() && stateFactory_ != &CreateKickerWaitState) RunWeaponUpkeep(*this);
  RunWeaponEndOfTick(*this);
  if (CountDown(data_.pushTime, data_.frameTime) || data_.pushTime == 0.0f) {
    vrk::Vector3& v = data_.externalVelocity;
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared < 10.0f) {
      v = vrk::Vector3();
    } else {
      v = vrk::Vector3(v.x * 0.5f, v.y * 0.5f, v.z * 0.5f);
    }
  }
  UpdateEmpSound(data_, data_.frameTime);
  if (IsAlive()) {
    CountDown(data_.invulnerableTime, dt);
    CountDown(data_.airTime, dt);
  }
  for (int b = 0; b < kPlayerButtonCount; ++b) {
    data_.timeSincePressed[b] += data_.realFrameTime;
    data_.timeSinceReleased[b] += data_.realFrameTime;
    data_.timeSinceDoubleTap[b] += data_.realFrameTime;
  }
  data_.timeSinceBiomodUse += data_.realFrameTime;
  // The view: the override hand-over (the vehicle keeps its own), the tint,
  // the view matrix; then the state's own end of tick.
  if (stateFactory_ != &CreateVehicleState) UpdateViewOverride(data_, data_.frameTime);
  UpdateFlash(*this, data_.frameTime);
  UpdateSlotHighlights(*this, dt);
  UpdatePlayerTint(*this);
  UpdateViewMatrix(*this);
  UpdateViewModel(*this);
  UpdateDamageScreenEffects(*this, data_.frameTime);
  if (stateFactory_ != &CreateVehicleState) {
    UpdateLookSprings(*this);
    UpdateAirborneTrail();
  }
  ExpireRecentContacts(data_, tune_.F(T::kContactWindow));
  if (PlayerState* state = GetState()) state->TickStep();
  UpdateHeldObject(*this);
  SweepTouch(*this);
  data_.eyeMatrixCached = 0;
  data_.grenadeButtonUsed = 0;
  if (!data_.contactReported) {
    data_.wallContact = 0;
    data_.ceilingContact = 0;
    data_.touchedObject.Reset();
  }
  data_.contactReported = 0;
  data_.ladderAvailable = 0;
  UpdateNetworkPlayer(*this);
}

}  // namespace game
