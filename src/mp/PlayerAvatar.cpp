#include "mp/PlayerAvatar.h"

#include <cmath>
#include <cstdio>

#include "app/ObjectListRecord.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "kit/ObjDup/DORef.h"
#include "mp/AvatarMarker.h"
#include "mp/AvatarState.h"
#include "mp/MPGame.h"
#include "mp/VOIPController.h"
#include "game/player/NetSession.h"
#include "mp/NetObjectManager.h"
#include "mp/PlayerSpawn.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/ResourceRef.h"

struct PlayerAvatar::Parameters : public vrk::BehaviorParameters {
  Kit::DOHandle player;
};

namespace {

constexpr float kRadiansPerStep = 0.024543693f;  // 2 pi / 256
constexpr float kTiltPerStep = 0.018407769f;     // 3 pi / 512
constexpr float kFlushPause = 0.25f;
constexpr float kFlushAge = 0.5f;
// Broadcast groups: all players, avatars, and team 0's and team 1's.
constexpr int kAllPlayersGroup = 0;
constexpr int kAvatarsGroup = 18;
constexpr int kTeamGroups[2] = {19, 20};
// What the hit shapes are to the world: hit by shots and whatever else
// looks for players.
constexpr uint32_t kHitCategory = 0x180020;
constexpr uint32_t kSolidWords = 0x40;

// The hit shapes: pelvis, chest, head and the two upper arms, where the
// sample's avatars (which have no skeleton) hold them, above the feet.
struct HitSphere {
  vrk::Vector3 centre;
  float radius;
};
const HitSphere kHitSpheres[] = {
    {vrk::Vector3(0.0f, 0.0f, 2.3f), 1.5f},  {vrk::Vector3(0.0f, 0.0f, 3.8f), 1.6f},
    {vrk::Vector3(0.0f, 0.0f, 5.6f), 0.7f},  {vrk::Vector3(-0.1f, 1.0f, 4.3f), 0.9f},
    {vrk::Vector3(-0.1f, -1.0f, 4.3f), 0.9f},
};

vrk::CollisionModel* BuildAvatarCollision(const vrk::CollisionModel* current) {
  vrk::CollisionMeshDesc desc;
  desc.boneId = current != nullptr ? current->GetBoneId() : 0;
  for (const HitSphere& s : kHitSpheres) {
    vrk::CollisionContact c;
    c.centre = s.centre;
    c.radius = s.radius;
    c.flags = 1;  // solid
    desc.spheres.Add(c);
  }
  return vrk::BuildCollisionModel(desc);
}

int32_t TeamOf(const DOPlayer& player) { return NetObjectManager::GetPlayerTeam(player.GetHandle()); }

// The hit goes to the victim's station in the name of this station's
// persona.
void SendHit(Kit::DOHandle victim, int32_t type, int32_t kind, const vrk::Vector3& at, float amount) {
  Kit::DORef ref(victim);
  DOPlayer* player = ref.As<DOPlayer>();
  const Kit::DOHandle attacker = NetObjectManager::GetLocalPersona();
  if (player == nullptr || attacker.IsNull()) return;
  const bool sent = player->GetHit(attacker, static_cast<int8_t>(type), static_cast<uint32_t>(kind), at, amount);
  vrk::GetDebugStream().Printf("PlayerAvatar: hit of type %d, %.1f (kind %d) on %08x %s\n", static_cast<int>(type),
                               static_cast<double>(amount), static_cast<int>(kind), victim.GetValue(),
                               sent ? "sent" : "not sent");
}

vrk::Vector4 TargetPosition(const DOPlayer& player) {
  return vrk::Vector4(static_cast<float>(player.ds_pos.m_values[0]), static_cast<float>(player.ds_pos.m_values[1]),
                      static_cast<float>(player.ds_pos.m_values[2]), 1.0f);
}

vrk::Vector4 TargetOrientation(const DOPlayer& player) {
  return vrk::Vector4(0.0f, 0.0f, static_cast<float>(player.ds_rot.m_values[0]) * kRadiansPerStep, 0.0f);
}

void Place(vrk::Creature& avatar, const DOPlayer& player) {
  avatar.SetPositionOrientation(TargetPosition(player), TargetOrientation(player));
  avatar.UpdateTransform();
}

bool Birth(IGOPlayer& igo, int32_t clan, int32_t loadout) {
  vrk::CreatureFactory* factory = PlayerState::GetAvatarClass(clan, loadout);
  if (factory == nullptr) return false;
  char name[32];
  std::snprintf(name, sizeof name, "PlayerAvatar%08x", igo.GetHandle().GetValue());
  auto* parameters = new PlayerAvatar::Parameters();
  parameters->player = igo.GetHandle();
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.parameters = parameters;
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  vrk::Creature* avatar = vrk::BirthCreature(birth);
  if (avatar == nullptr) return false;
  avatar->Suspend();
  igo.SetAvatar(avatar);
  igo.SetAvatarClan(clan);
  vrk::GetDebugStream().Printf("PlayerAvatar: \"%s\" of class \"%s\" shows %08x\n", name,
                               MPGame::GetAvatarClassName(clan, loadout), igo.GetHandle().GetValue());
  return true;
}

vrk::Behavior* PlayerAvatarFactory(vrk::Creature*) { return new PlayerAvatar(); }

}  // namespace

// ---- the hit accumulator ----

void HitAccumulator::Add(int32_t type, int32_t kind, const vrk::Vector3& at, float amount) {
  if (!std::isfinite(amount) || !(amount > 0.0f)) return;
  Entry& entry = entries_[type];
  if (entry.kind != kind) Flush(type, entry);
  if (!(entry.total > 0.0f)) entry.age = 0.0f;
  entry.sinceLast = 0.0f;
  entry.kind = kind;
  entry.total += amount;
  entry.at = at;
}

void HitAccumulator::Update(float dt) {
  for (auto& [type, entry] : entries_) {
    if (!(entry.total > 0.0f)) continue;
    entry.age += dt;
    entry.sinceLast += dt;
    if (entry.sinceLast >= kFlushPause || entry.age >= kFlushAge) Flush(type, entry);
  }
}

void HitAccumulator::Flush(int32_t type, Entry& entry) {
  if (entry.total > 0.0f && send_ != nullptr) send_(victim_, type, entry.kind, entry.at, entry.total);
  entry.total = 0.0f;
  entry.age = 0.0f;
  entry.sinceLast = 0.0f;
}

// ---- "playeravatar" ----

vrk::String PlayerAvatar::GetTypeName() const { return vrk::String("playeravatar"); }

bool PlayerAvatar::IsContinuous(int32_t type, int32_t kind) { return type == 5 || type == 7 || type == 9 || kind == 6; }

void PlayerAvatar::Initialise(const void* parameters) {
  // Only a birth by the player's object carries the record; a placed
  // avatar shows nobody.
  if (parameters != nullptr && !GetParametersExtent().IsKnown()) {
    const auto* record =
        dynamic_cast<const Parameters*>(static_cast<const vrk::BehaviorParameters*>(parameters));
    if (record != nullptr) player_ = record->player;
  }
  hits_ = new HitAccumulator(player_, &SendHit);
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  const vrk::CollisionModel* current = vrk::GetObjectCollisionModel(owner);
  collision_ = BuildAvatarCollision(current);
  const vrk::String name(owner->GetName().GetText() != nullptr ? owner->GetName().GetText() : "");
  vrk::RemoveObjectCollision(owner);
  if (collision_ != nullptr) {
    vrk::AddObjectCollisionWithFlags(owner, collision_, 2, 0, &name, 0);
    vrk::SetObjectCollisionFlags(owner, kHitCategory | kSolidWords, kSolidWords, -1);
  }
  game::BroadcastGroups::Join(kAllPlayersGroup, owner);
  game::BroadcastGroups::Join(kAvatarsGroup, owner);
  Kit::DORef ref(player_);
  const DOPlayer* player = ref.As<DOPlayer>();
  if (player != nullptr && NetObjectManager::GetGameType() != 0) {
    const int32_t team = TeamOf(*player);
    if (team == 0 || team == 1) game::BroadcastGroups::Join(kTeamGroups[team], owner);
  }
  state_ = new AvatarState(owner, player_);
  if (player != nullptr) state_->SetClan(MPGame::GetTeamClan(TeamOf(*player)));
  // The marker from the class's settings, in the colour of the player's
  // team; the avatar draws it beside its own model.
  if (const AvatarClassData* data = CheckAvatarClassData(GetClassData(), GetClassDataExtent());
      data != nullptr && data->markerModel.raw() != 0) {
    marker_ = new AvatarMarkerModel(owner, *data);
    if (player != nullptr) UpdateMarker(*player, 0.0f);
    owner->EnableMessageHook(vrk::Symbol("draw_msg"));
  }
}

void PlayerAvatar::Shutdown() {
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr) {
    vrk::RemoveObjectCollision(owner);
    game::BroadcastGroups::LeaveAll(owner);
  }
  ReleaseOwned();
}

PlayerAvatar::~PlayerAvatar() {
  // The engine shuts a behaviour down before it deletes it; one deleted
  // without that must not leave its model on the creature.
  vrk::Creature* owner = GetOwner();
  if (collision_ != nullptr && owner != nullptr && vrk::GetObjectCollisionModel(owner) == collision_)
    vrk::RemoveObjectCollision(owner);
  ReleaseOwned();
}

void PlayerAvatar::ReleaseOwned() {
  delete hits_;
  hits_ = nullptr;
  delete marker_;
  marker_ = nullptr;
  delete state_;
  state_ = nullptr;
  if (collision_ != nullptr) vrk::DeleteCollisionModel(collision_);
  collision_ = nullptr;
}

bool PlayerAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Process(message.GetStep());
      return true;
    case game::DamageInfo::kId:
      return TakeDamage(message);
    case vrk::kMsgDraw:
      return Draw();
    default:
      return false;
  }
}

// Stands where the player's object says; a player that rides shown or is
// dead cannot be hit.
void PlayerAvatar::Process(float dt) {
  vrk::Creature* owner = GetOwner();
  Kit::DORef ref(player_);
  const DOPlayer* player = ref.As<DOPlayer>();
  if (owner != nullptr && player != nullptr && (owner->GetStateWord() & vrk::Creature::kSuspended) == 0) {
    const uint8_t state = player->ds_state.m_state;
    const bool solid = state != DOPlayer::kInVehicleFlagged && state != DOPlayer::kDead;
    if (solid != solid_) {
      if (solid) vrk::EnableObjectCollision(owner);
      else vrk::DisableObjectCollision(owner);
      solid_ = solid;
    }
    // Riding shown, the player sits: no weapon, standing still, the weapon
    // pose.
    const bool riding = state == DOPlayer::kInVehicleFlagged;
    if (state_ != nullptr && state_->HasPuppet()) {
      const float tilt = static_cast<float>(static_cast<int8_t>(player->ds_aimTilt.m_values[0])) * kTiltPerStep;
      state_->Update(riding ? 0 : static_cast<int32_t>(player->ds_weapon.m_value),
                     riding ? uint8_t{0x10} : static_cast<uint8_t>(player->ds_animState.m_value), TargetPosition(*player),
                     TargetOrientation(*player), tilt, dt);
    } else {
      Place(*owner, *player);
    }
    // Each body state the player's station sends is told the first time it
    // comes (at most sixteen lines an avatar): standing still is state 0.
    const auto animation = static_cast<uint8_t>(player->ds_animState.m_value);
    const uint16_t bit = static_cast<uint16_t>(1u << (animation & 0x0F));
    if ((animation & 0x0F) != 0 && (statesShown_ & bit) == 0)
      vrk::GetDebugStream().Printf("PlayerAvatar: %08x plays animation %d, pose %d\n", player_.GetValue(),
                                   animation & 0x0F, animation >> 4);
    statesShown_ |= bit;
    UpdateMarker(*player, dt);
  }
  if (hits_ != nullptr) hits_->Update(dt);
}

// The marker follows the team's clan and pulses while the player talks.
void PlayerAvatar::UpdateMarker(const DOPlayer& player, float dt) {
  if (marker_ == nullptr) return;
  const int32_t clan = MPGame::GetTeamClan(TeamOf(player));
  if (clan != markerClan_) {
    marker_->SetTeam(clan);
    markerClan_ = clan;
  }
  const VOIPController* voice = VOIPController::Get();
  marker_->Update(voice != nullptr && voice->IsTalking(player_), dt);
}

// The avatar's own model, then the marker when the local player is in the
// world and this player is its friend. The first marker drawn is told.
bool PlayerAvatar::Draw() {
  vrk::Creature* owner = GetOwner();
  const bool drew = owner != nullptr && owner->DrawDefault();
  const game::NetSession* session = game::GetNetSession();
  if (marker_ == nullptr || owner == nullptr || vrk::GetPlayerCreature() == nullptr || session == nullptr ||
      !session->IsFriendly(player_.GetValue()))
    return drew;
  if (marker_->Draw() && !markerDrawn_) {
    markerDrawn_ = true;
    const float* at = marker_->GetPosition();
    vrk::GetDebugStream().Printf("PlayerAvatar: the marker of %08x is drawn at %.0f %.0f %.0f\n", player_.GetValue(),
                                 at[0], at[1], at[2]);
  }
  return drew;
}

// Only the damage this station's own player deals is reported, by the
// station that dealt it.
bool PlayerAvatar::TakeDamage(const vrk::CreatureMessage& message) {
  auto* info = message.Payload<game::DamageInfo>();
  if (info == nullptr) return true;
  const Kit::DOHandle local = NetObjectManager::GetLocalPersona();
  vrk::Creature* attacker = game::HandleCreature(info->attacker);
  const bool ours = !local.IsNull() && ((attacker != nullptr && attacker == vrk::GetPlayerCreature()) ||
                                        info->networkIdentity == local.GetValue());
  Kit::DORef ref(player_);
  if (!ours || ref.As<DOPlayer>() == nullptr || hits_ == nullptr) return true;
  const vrk::Vector3 at(info->hitPosition.x, info->hitPosition.y, info->hitPosition.z);
  if (IsContinuous(info->type, info->sourceId)) hits_->Add(info->type, info->sourceId, at, info->amount);
  else if (std::isfinite(info->amount) && info->amount > 0.0f) SendHit(player_, info->type, info->sourceId, at, info->amount);
  info->result = game::DamageInfo::kResultTaken;
  return true;
}

int PlayerAvatar::Register() {
  return vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("playeravatar"), &PlayerAvatarFactory);
}

void PlayerAvatar::Drive(IGOPlayer& igo, float) {
  Kit::DORef ref(igo.GetHandle());
  const DOPlayer* player = ref.As<DOPlayer>();
  const uint8_t state = player != nullptr ? player->ds_state.m_state : DOPlayer::kNotInPlay;
  if (state == DOPlayer::kNotInPlay) {
    igo.DestroyAvatar();
    return;
  }
  if (state > DOPlayer::kDead) return;
  const int32_t clan = MPGame::GetTeamClan(TeamOf(*player));
  if (igo.GetAvatar() != nullptr && igo.GetAvatarClan() != clan) igo.DestroyAvatar();
  if (igo.GetAvatar() == nullptr && !Birth(igo, clan, player->ds_state.m_nSpawnLoadout)) return;
  vrk::Creature* avatar = igo.GetAvatar();
  const bool suspended = (avatar->GetStateWord() & vrk::Creature::kSuspended) != 0;
  if (state == DOPlayer::kInVehicle) {
    if (!suspended) avatar->Suspend();
    return;
  }
  if (suspended) {
    avatar->Resume();
    Place(*avatar, *player);
  }
}
