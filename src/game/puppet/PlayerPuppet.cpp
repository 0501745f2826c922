#include "game/puppet/PlayerPuppet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "foundation/Matrix.h"
#include "foundation/Quaternion.h"
#include "foundation/RefObject.h"
#include "game/core/WeaponRecord.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerTune.h"
#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponFactory.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/environment/VisionMode.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

float Reduce(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

// The difference of two angles brought into (-pi, pi].
float AngleBetween(float a, float b) {
  float d = Reduce(a) - Reduce(b);
  if (d > kPi) d -= kTwoPi;
  if (d <= -kPi) d += kTwoPi;
  return d;
}

// The creature's muzzle node (-1 when it does not say).
int32_t MuzzleNode(vrk::Creature* creature) {
  MuzzleNodeQuery query;
  SendGameMessage(creature, query);
  return query.node;
}

int32_t Allegiance(vrk::Creature* body) {
  AllegianceQuery query;
  SendGameMessage(body, query);
  return query.allegiance;
}

// The vision marker on or off, and vision mode told of the change.
void MarkHostile(vrk::Creature* creature, bool on) {
  if (creature == nullptr) return;
  if (on) {
    creature->SetSecondFlagBits(vrk::Creature::kVisionMarker);
  } else {
    creature->ClearSecondFlagBits(vrk::Creature::kVisionMarker);
  }
  if (vrk::VisionMode* vision = vrk::VisionMode::Get()) vision->UpdateCreatureHighlight(creature);
}

bool SamePlaying(const vrk::AnimController& c, const vrk::AnimationRef& answer, int32_t layer) {
  if (const vrk::AnimationRef* playing = c.GetLayerRef(layer)) {
    return playing->GetClass() == answer.GetClass() && playing->GetIndex() == answer.GetIndex();
  }
  return answer.GetClass() == c.GetClass() && c.GetLayerAnimation(layer) == answer.GetIndex();
}

}  // namespace

PlayerPuppet::PlayerPuppet(vrk::Creature* body, const PuppetTune* tune, bool isLocal)
    : body_(body != nullptr ? body->GetWeakRef() : vrk::WeakRef()),
      tune_(tune),
      isLocal_(isLocal ? 1 : 0),
      arc_(tune != nullptr ? &tune->arc : nullptr) {
  if (tune_ == nullptr) return;
  weapons_ = std::make_unique<PuppetWeaponSet>(body, *tune_);
  chain_ = std::make_unique<ChainEffect>(&tune_->chain, weapons_->GetWeaponCreature(kChainWeaponId));
  chain_->Load(body);
  stormSwitch_.Bind(&tune_->stormSwitch, body);
  slowSlot_.Bind(&tune_->slowSlot, body);
  // Only a descriptor with a tint colours the body.
  if (tune_->tint.raw() != 0 && body != nullptr) tint_.Attach(tune_->tint.get(), vrk::GetModelSetInst(body));
  CreateAimDriver(body);
  // The opposite of the answer, so that the first marking always applies.
  hostile_ = Allegiance(body) != 0 ? 1 : 0;
}

void PlayerPuppet::CreateAimDriver(vrk::Creature* body) {
  const PuppetAimTune* aim = tune_->aim.get();
  vrk::AnimationInst* instance = body != nullptr ? body->GetSkeletonInstance() : nullptr;
  if (aim == nullptr || instance == nullptr) return;
  std::vector<uint16_t> nodes;
  for (int32_t i = 0; i < aim->boneCount; ++i) nodes.push_back(static_cast<uint16_t>(aim->bones.get()[i].node));
  vrk::AnimLayerDriver* driver = vrk::AnimLayerDriver::Create(*instance, aim->layer, static_cast<int8_t>(aim->priority),
                                                              kAimDriverKind, nodes.data(), aim->boneCount);
  if (driver == nullptr) return;
  for (int32_t i = 0; i < aim->boneCount; ++i) {
    const PuppetAimBone& b = aim->bones.get()[i];
    driver->SetBoneLimits(static_cast<uint16_t>(b.node), b.weight,
                          vrk::Vector3(b.minimum[0], b.minimum[1], b.minimum[2]),
                          vrk::Vector3(b.maximum[0], b.maximum[1], b.maximum[2]));
  }
  driver->SetBlendRate(aim->blendRate);
  aimDriver_ = vrk::WeakRef::To(driver, driver->HandleField());
}

vrk::AnimLayerDriver* PlayerPuppet::GetAimDriver() const { return aimDriver_.Get<vrk::AnimLayerDriver>(); }

void PlayerPuppet::AimAt(float pitch) {
  vrk::AnimLayerDriver* driver = GetAimDriver();
  if (driver == nullptr) return;
  vrk::Quaternion target;
  vrk::Quaternion::FromEuler(target, vrk::Vector3(0.0f, pitch + tune_->aimPitchOffset, tune_->aimYawOffset));
  driver->SetTarget(target);
}

PlayerPuppet::~PlayerPuppet() { slowSlot_.Clear(); }

vrk::AnimController* PlayerPuppet::Controller() const { return vrk::GetAnimController(GetBody()); }

void PlayerPuppet::SetCloaked(bool cloaked) {
  cloaked_ = cloaked ? 1 : 0;
  SetCloakRenderFlag(GetBody(), cloaked);
  if (weapons_) weapons_->SetCloaked(cloaked);
  SetCloakRenderFlag(heldObject_.Get<vrk::Creature>(), cloaked);
}

void PlayerPuppet::SetHeldObject(vrk::Creature* object) {
  vrk::Creature* previous = heldObject_.Get<vrk::Creature>();
  if (previous == object) return;
  SetCloakRenderFlag(previous, false);
  heldObject_ = object != nullptr ? object->GetWeakRef() : vrk::WeakRef();
  SetCloakRenderFlag(object, cloaked_ != 0);
}

void PlayerPuppet::SetHidden(bool hidden) {
  if ((hidden_ != 0) == hidden) return;
  hidden_ = hidden ? 1 : 0;
  if (vrk::Creature* body = GetBody()) body->SetOutOfWorld(hidden);
  if (weapons_) weapons_->SetHidden(hidden);
}

void PlayerPuppet::SetWeapon(int32_t id) {
  if (!weapons_) return;
  vrk::Creature* before = weapons_->GetWeaponCreature();
  weapons_->SetWeapon(id);
  vrk::Creature* after = weapons_->GetWeaponCreature();
  if (after == before || hostile_ == 0) return;
  MarkHostile(before, false);
  MarkHostile(after, true);
}

void PlayerPuppet::ApplyCloakRendering() {
  vrk::Creature* body = GetBody();
  if (body == nullptr) return;
  const uint8_t hostile = Allegiance(body) == 0 ? 1 : 0;
  if (hostile == hostile_) return;
  // The highlight a friendly body loses took the cloak look's place.
  const bool wasHighlighted = (body->GetSecondFlags() & vrk::Creature::kVisionHighlight) != 0;
  MarkHostile(body, hostile != 0);
  MarkHostile(weapons_ ? weapons_->GetWeaponCreature() : nullptr, hostile != 0);
  hostile_ = hostile;
  if (cloaked_ != 0 && (hostile != 0 || wasHighlighted)) SetCloaked(true);
}

int32_t PlayerPuppet::GetWeaponId() const { return weapons_ ? weapons_->GetWeaponId() : 0; }

void PlayerPuppet::SetTeam(int32_t team) {
  if (tint_.IsAttached()) tint_.SetTeam(team);
  if (weapons_) weapons_->BroadcastTeam(team);
}

// ---- animation ----

void PlayerPuppet::PlayName(const vrk::Symbol& name, int32_t layer) {
  vrk::AnimController* c = Controller();
  vrk::Creature* body = GetBody();
  if (c == nullptr || c->GetClass() == nullptr) return;
  const int32_t index = c->GetClass()->FindAnimation(name);
  if (index < 0 || (c->GetLayerAnimation(layer) == index && c->GetLayerRef(layer) == nullptr)) return;
  body->ClearSecondFlagBits(vrk::Creature::kAnimBoundsA | vrk::Creature::kAnimBoundsB);
  c->PlayAnimationIndex(index, body, layer);
}

bool PlayerPuppet::PlayWeaponAnimation(const char* name, int32_t layer) {
  vrk::Creature* weapon = weapons_ ? weapons_->GetWeaponCreature() : nullptr;
  if (weapon == nullptr) return false;
  vrk::RefPtr<vrk::AnimationRef> answer(vrk::RequestAnimation(weapon, name));
  if (!answer) return false;
  answer->Release();  // the request's own reference; ours holds it
  vrk::AnimController* c = Controller();
  if (c == nullptr || SamePlaying(*c, *answer, layer)) return true;
  GetBody()->ClearSecondFlagBits(vrk::Creature::kAnimBoundsA | vrk::Creature::kAnimBoundsB);
  c->PlayAnimationRef(answer.Get(), GetBody(), layer);
  return true;
}

void PlayerPuppet::PlayStill() {
  if (turnRate_ == 0.0f) {
    if (weapons_ && weapons_->GetWeaponCreature() != nullptr) {
      PlayWeaponAnimation(kWeaponReadyPose, 0);
    } else {
      PlayName(names_.puppetStates[kPuppetIdle], 0);
    }
    return;
  }
  PlayName(names_.puppetVariants[turnRate_ > 0.0f ? kTurnInPlaceLeft : kTurnInPlaceRight], 0);
  const float unit = std::fabs(turnRate_) / tune_->unitTurnRate;
  const float rate = std::min(std::max(unit, kMinTurnRate), tune_->maxTurnRate);
  if (vrk::AnimController* c = Controller()) c->SetLayerRate(0, rate);
}

void PlayerPuppet::PlayMoving(int32_t state) {
  const bool run = state == kPuppetRun;
  vrk::Symbol name = names_.puppetStates[state];
  if (moveAngle_ > kNoMoveAngle) {
    if (std::fabs(moveAngle_) > kBackwardsAngle) {
      name = names_.puppetVariants[run ? kRunBackwards : kCrouchBackwards];
    } else if (moveAngle_ <= -kSidewaysAngle) {
      name = names_.puppetVariants[run ? kRunRight : kCrouchRight];
    } else if (moveAngle_ >= kSidewaysAngle) {
      name = names_.puppetVariants[run ? kRunLeft : kCrouchLeft];
    }
  }
  PlayName(name, 0);
}

void PlayerPuppet::PlayLowerBody(int32_t state) {
  switch (state) {
    case kPuppetIdle:
    case kPuppetLadder:
      PlayStill();
      break;
    case kPuppetRun:
    case kPuppetCrouchWalk:
      PlayMoving(state);
      break;
    default:
      PlayName(names_.puppetStates[state], 0);
      break;
  }
}

void PlayerPuppet::PlayUpperBody(int32_t pose) {
  vrk::AnimController* c = Controller();
  if (dead_ != 0) {
    if (c != nullptr) c->PlayAnimationIndex(-1, GetBody(), kUpperLayer);
    return;
  }
  if (weapons_ && weapons_->GetWeaponCreature() != nullptr) {
    const std::string asked = std::string(kPuppetPoseNames[pose]) + kPoseSuffix;
    if (!PlayWeaponAnimation(asked.c_str(), kUpperLayer)) PlayName(names_.poses[pose], kUpperLayer);
    return;
  }
  PlayName(names_.puppetStates[kPuppetIdle], kUpperLayer);
}

void PlayerPuppet::SetPuppetState(int32_t state, int32_t pose) {
  if (tune_ == nullptr || GetBody() == nullptr) return;
  if (state < 0 || state >= kPuppetBodyStateCount) state = kPuppetIdle;
  if (pose < 0 || pose >= kPuppetPoseCount) pose = 0;
  bodyState_ = state;
  PlayLowerBody(state);
  if (state == kPuppetDeath) dead_ = 1;
  PlayUpperBody(pose);
}

// ---- placement ----

void PlayerPuppet::AdvanceBody(float dt) {
  vrk::Creature* body = GetBody();
  if (isLocal_ != 0 && hidden_ != 0) return;
  float step = dt;
  if (vrk::AnimController* c = Controller()) c->Update(&step);
  body->UpdateTransform();
  if (weapons_) weapons_->Update();
}

void PlayerPuppet::SetTintOn(bool on) {
  if (tint_.IsAttached()) tint_.SetOn(on);
}

void PlayerPuppet::UpdateHelpers(float dt) {
  ApplyCloakRendering();
  tint_.Update(dt);
  beam_.Update(dt);
  if (chain_) chain_->Update(dt);
  arc_.Update(dt);
}

void PlayerPuppet::UpdateNormal(const vrk::Vector4& position, const vrk::Vector4& orientation, float dt,
                                float pitch) {
  vrk::Creature* body = GetBody();
  if (body == nullptr) return;
  velocity_ = vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
  moveAngle_ = 0.0f;
  turnRate_ = 0.0f;
  if (mode_ == kNormal) {
    const vrk::Vector4& from = body->GetPosition();
    const float dx = position.x - from.x, dy = position.y - from.y, dz = position.z - from.z;
    moveAngle_ = AngleBetween(std::atan2(dy, dx), orientation.z);
    if (dt != 0.0f) {
      velocity_ = vrk::Vector4(dx / dt, dy / dt, dz / dt, 1.0f);
      turnRate_ = AngleBetween(body->GetOrientation().z, orientation.z) / dt;
    }
  }
  mode_ = kNormal;
  body->SetPositionOrientation(position, orientation);
  // A dead body's driver only runs on (it advances with the body).
  if (dead_ == 0) AimAt(pitch);
  AdvanceBody(dt);
  UpdateHelpers(dt);
}

void PlayerPuppet::UpdateSeated(vrk::Creature* seat, float dt) {
  vrk::Creature* body = GetBody();
  if (body == nullptr) return;
  moveAngle_ = kNoMoveAngle;
  mode_ = kSeated;
  SetPuppetState(kPuppetIdle, 1);
  if (seat != nullptr) body->SetPositionOrientation(seat->GetPosition(), seat->GetOrientation());
  AdvanceBody(dt);
  UpdateHelpers(dt);
}

void PlayerPuppet::UpdateAttached(vrk::Creature* vehicle, float dt) {
  vrk::Creature* body = GetBody();
  if (body == nullptr) return;
  moveAngle_ = kNoMoveAngle;
  mode_ = kAttached;
  if (vehicle != nullptr) body->SetPositionOrientation(vehicle->GetPosition(), vehicle->GetOrientation());
  body->UpdateTransform();
  if (weapons_) weapons_->Update();
  UpdateHelpers(dt);
}

// ---- shots and effects ----

void PlayerPuppet::PlayShot(bool alternate, const vrk::Vector3* target) {
  vrk::Creature* body = GetBody();
  vrk::Creature* weapon = weapons_ ? weapons_->GetWeaponCreature() : nullptr;
  if (body == nullptr || weapon == nullptr) return;
  const WeaponRecord record = GetWeaponData(weapons_->GetWeaponId());
  if (!record) return;
  const char* sound = record.Name(alternate ? WeaponRecordOffset::kFireSound : WeaponRecordOffset::kClassShotSound);
  const PuppetFxServices& fx = GetPuppetFxServices();
  if (sound != nullptr) fx.playSound(sound, body->GetPosition());
  const int32_t muzzle = MuzzleNode(weapon);
  if (alternate) {
    if (const char* effect = record.Name(WeaponRecordOffset::kShotEffect)) {
      fx.startOnce(effect, weapon, muzzle, nullptr, nullptr);
    }
    return;
  }
  PlayShotTrail(record, weapon, muzzle, target);
}

// The trail and the rail beam from the muzzle to the target; without a
// target (or a trail) the impact of the instant-hit block along the
// muzzle. Then the shot effects at the muzzle along the shot.
void PlayerPuppet::PlayShotTrail(const WeaponRecord& record, vrk::Creature* weapon, int32_t muzzle,
                                 const vrk::Vector3* target) {
  vrk::Matrix frame;
  weapon->GetNodeMatrix(frame, muzzle);
  const vrk::Vector3 from(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
  const uint8_t* params = record.Bytes() + WeaponRecordOffset::kInstantHitParams;
  const vrk::RecordExtent extent(record.List());
  const ShotEffectRoutines& routines = GetShotEffectRoutines();
  const bool reached = target != nullptr && record.F(WeaponRecordOffset::kTrailEffect) > 0.0f;
  vrk::Vector3 direction;
  if (reached) {
    if (routines.trail != nullptr) {
      routines.trail(params, extent, vrk::Vector4(from.x, from.y, from.z, 1.0f),
                     vrk::Vector4(target->x, target->y, target->z, 1.0f));
    }
    const WeaponRecordView rail = record.Sub(WeaponRecordOffset::kRailRecord, WeaponSubRecordSize::kRail);
    if (rail) beam_.Fire(rail, weapon, muzzle, *target);
    direction = vrk::Vector3(target->x - from.x, target->y - from.y, target->z - from.z);
  } else {
    // The muzzle node's forward axis.
    direction = vrk::Vector3(frame.m[0][0], frame.m[0][1], frame.m[0][2]);
  }
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  const vrk::Vector3* along = nullptr;
  if (length > 0.001f) {
    direction = vrk::Vector3(direction.x / length, direction.y / length, direction.z / length);
    along = &direction;
  }
  if (!reached && along != nullptr && routines.muzzleImpact != nullptr)
    routines.muzzleImpact(params, extent, from, direction);
  for (int32_t i = 0; const char* effect = ShotEffectName(record, i); ++i) {
    GetPuppetFxServices().startOnce(effect, weapon, muzzle, nullptr, along);
  }
}

void PlayerPuppet::PlayDryClick() {
  vrk::Creature* body = GetBody();
  if (body == nullptr) return;
  const WeaponRecord record = GetWeaponData(GetWeaponId());
  const char* click = record ? record.Name(WeaponRecordOffset::kDryFireSound) : nullptr;
  if (click == nullptr) {
    vrk::Creature* player = vrk::GetPlayerCreature();
    const PlayerTune* tune = player != nullptr ? GetPlayerTune(player->GetMainBehavior()) : nullptr;
    click = tune != nullptr ? tune->Name(PlayerTuneOffset::kDefaultClickSound) : nullptr;
  }
  if (click != nullptr) GetPuppetFxServices().playSound(click, body->GetPosition());
}

void PlayerPuppet::StrikeArc(vrk::Creature* target) { arc_.Strike(GetBody(), target); }

void PlayerPuppet::SetChain(int32_t mode, const std::vector<PuppetTarget>& targets) {
  if (!chain_) return;
  PuppetTarget source;
  source.creature = weapons_->GetWeaponCreature();
  source.node = MuzzleNode(source.creature);
  chain_->SetChain(mode, source, targets);
}

void PlayerPuppet::SetHackBeam(bool on, float intensity) {
  hackBeam_.SetOn(&tune_->hackBeam, GetBody(), on ? intensity : 0.0f);
}

// ---- the local player ----

int32_t PuppetBodyState(const PlayerBehavior& player) {
  if (IsPlayerDead(&player)) return kPuppetDeath;
  const bool crouched = player.Data().crouched != 0;
  const vrk::BehaviorFactory state = player.GetStateFactory();
  if (state == &CreateRunState) return crouched ? kPuppetCrouchWalk : kPuppetRun;
  if (state == &CreateJumpState || state == &CreateFallState) return kPuppetJumping;
  if (state == &CreateLadderState) return kPuppetLadder;
  return crouched ? kPuppetCrouch : kPuppetIdle;
}

int32_t PuppetUpperPose(PlayerData& data) {
  WeaponAction* action = CurrentAction(data);
  if (action == nullptr) return 0;
  switch (action->type) {
    case kActionShot:
    case kActionDetonate:
      return 1;
    case kActionThrow:
      return action->HasReleased() ? 4 : 3;
    case kActionBiomod:
      return 7;
    case kActionMelee:
      return 5;
    case kActionReload:
      return 2;
    case kActionSwitch:
      return 6;
    default:
      return 0;
  }
}

}  // namespace game
