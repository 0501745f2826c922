#include "game/player/PlayerNetwork.h"

#include "game/player/DOPlayer.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPerson.h"
#include "world/creatures/Creature.h"
#include "world/models/Model.h"

namespace game {

namespace {

NetSession* g_session = nullptr;
PlayerNetLinks g_links;

// Game type 5: the hunter game ("hnt").
constexpr int32_t kHunterGameType = 5;
constexpr int32_t kHunterTeam = 1;
constexpr uint32_t kArmsRaceFlag = 2;
constexpr int32_t kSpawnLoadoutCount = 6;
// Biomod types by flag, in the flags byte's order (bit 1 is the token).
constexpr struct {
  int32_t type;
  uint8_t flag;
} kBiomodFlags[] = {
    {0, kNetInvisibility}, {1, kNetForceField}, {2, kNetSlowTime}, {3, kNetElectricalStorm}, {8, kNetVision},
};
// Update modes of the position data set.
constexpr uint8_t kModeFresh = 1;
constexpr uint8_t kModeStopped = 2;
constexpr uint8_t kModeMoving = 3;

bool Seated(const PlayerData& d) { return HandleCreature(d.vehicleSeat) != nullptr; }

// The hunter's conversion: the hunter's team and look, every biomod off,
// the puppet rebuilt for the new look, the hunter's loadout, health and
// bio-energy full, charge state 0, cloaked for good.
void BecomeHunter(PlayerBehavior& player, NetSession& session) {
  PlayerData& d = player.Data();
  const PlayerTune* tune = &player.Tune();
  session.SetPersonaTeam(static_cast<uint32_t>(d.persona), kHunterTeam);
  ApplyModelVariant(player);
  d.biomods.DeactivateAll(tune);
  CreateLocalPuppet(player);
  if (const PlayerLoadout* hunter = session.HunterLoadout()) ApplyLoadoutRecord(player, *hunter);
  // Full health; a player whose stats give no maximum (no spawn loadout
  // set one) has the starting health its spawn gave it, not none.
  const float full = d.GetMaxHealth();
  d.health = full > 0.0f ? full : kStartingHealth;
  d.biomods.energy = d.biomods.GetEnergyMax();
  d.biomods.SetState(kChargeReady, tune);
  if (const BiomodPowerHooks& powers = GetBiomodPowerHooks(); powers.setCloakedLook != nullptr)
    powers.setCloakedLook(1, player.GetOwner(), &d);
  d.hunterTokenHolder = 1;
  d.biomods.ForbidInvisibility();
}

void ApplyAcquiredLoadouts(PlayerBehavior& player, NetSession& session, const NetPlayerObject& object) {
  PlayerData& d = player.Data();
  const uint8_t fresh = static_cast<uint8_t>(object.LoadoutBits() & ~d.loadoutsApplied);
  for (int32_t i = 0; i < kSpawnLoadoutCount; ++i) {
    if ((fresh & (1u << i)) == 0) continue;
    // A bit without a record still counts as applied.
    if (const PlayerLoadout* loadout = session.SpawnLoadout(i)) ApplyLoadoutRecord(player, *loadout);
  }
  d.loadoutsApplied |= fresh;
}

// The position data set's mode for a change of movement code.
void UpdatePositionMode(NetPlayerObject& object, uint8_t previous, uint8_t now) {
  if (previous == now) return;
  if (previous >= 2 && now <= 1) {
    object.SetPositionMode(kModeStopped);
  } else if (now == 4 || previous == 4 || (previous <= 1 && now >= 2)) {
    object.SetPositionMode(kModeMoving);
  }
}

void SetPose(const vrk::Creature& creature, PlayerNetState& state) {
  state.position = NetPosition(creature.GetPosition());
  const vrk::Vector4& o = creature.GetOrientation();
  state.rotation = {NetAngle(o.x), NetAngle(o.y), NetAngle(o.z)};
}

uint8_t BiomodFlags(PlayerBehavior& player) {
  const PlayerBiomods& biomods = player.Data().biomods;
  uint8_t flags = player.Data().hunterTokenHolder ? kNetHunterToken : 0;
  for (const auto& b : kBiomodFlags) {
    if (biomods.IsActive(b.type)) flags |= b.flag;
  }
  return flags;
}

void MirrorAlive(PlayerBehavior& player, NetPlayerObject& object, PlayerNetState& state) {
  PlayerData& d = player.Data();
  const PuppetCodes codes = g_links.puppetCodes != nullptr ? g_links.puppetCodes(player) : PuppetCodes();
  const uint8_t previous = state.MovementCode();
  state.SetAnimation(codes.movement, codes.pose);
  if (state.state != NetPlayerState::kAlive) {
    object.SetPositionMode(kModeFresh);
    object.SetRotationMode(kModeFresh);
  }
  UpdatePositionMode(object, previous, state.MovementCode());
  SetPose(*player.GetOwner(), state);
  state.aimTilt = NetAngle(d.viewPitch);
  const InventoryWeapon* primary = GetSelectedPrimary(d.inventory);
  state.weapon = d.inventory.reloadLock != 0 || primary == nullptr ? 0 : primary->id;
  state.biomodFlags = BiomodFlags(player);
  const WeaponAction* action = FirstLiveAction(d);
  const vrk::Creature* hacked = HandleCreature(d.hackTarget);
  state.herfActive = action != nullptr && action->type == kActionHack && hacked != nullptr;
  state.herfTarget = state.herfActive ? NetPosition(hacked->GetPosition()) : std::array<int16_t, 3>{0, 0, 0};
  state.multitoolActive = d.multitoolActive != 0;
  const vrk::Vector3& m = d.multitoolTarget;
  state.multitoolTarget = state.multitoolActive ? NetPosition(vrk::Vector4(m.x, m.y, m.z, 1.0f))
                                                : std::array<int16_t, 3>{0, 0, 0};
  state.state = NetPlayerState::kAlive;
  state.vehicleHandle = 0;
  state.seatFlag = 0;
}

bool PickupAllowed(PlayerBehavior& player) { return player.IsAlive() && !Seated(player.Data()); }

}  // namespace

void ApplyModelVariant(PlayerBehavior& player) {
  vrk::Creature* creature = player.GetOwner();
  if (creature == nullptr) return;
  const int32_t variant = g_session != nullptr ? g_session->LocalOwnerClan() : 0;
  const vrk::ModelSet* set = creature->GetModelSet();
  if (variant >= 0 && set != nullptr && set->GetModelCount() > variant) creature->SelectModel(variant);
}

void SetNetSession(NetSession* session) { g_session = session; }
NetSession* GetNetSession() { return g_session; }
void SetPlayerNetLinks(const PlayerNetLinks& links) { g_links = links; }
const PlayerNetLinks& GetPlayerNetLinks() { return g_links; }

void InitialiseNetworkHandles(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  d.doPlayerHandle = 0;
  d.loadoutsApplied = 0;
  d.hunterTokenHolder = 0;
  d.doPlayer = GetNetworkDOPlayer();
  if (g_session == nullptr) return;
  d.persona = static_cast<int32_t>(g_session->LocalPersona());
  d.doPlayerHandle = g_session->LocalPlayer();
}

void UpdateNetworkPlayer(PlayerBehavior& player) {
  NetSession* session = g_session;
  if (session == nullptr) return;
  PlayerData& d = player.Data();
  if (session->GameType() == kHunterGameType && !d.hunterTokenHolder &&
      session->IsHunterTokenHolder(d.doPlayerHandle) && IsPlayerAlive(&player))
    BecomeHunter(player, *session);
  NetPlayerObject* object = session->ResolvePlayer(d.doPlayerHandle);
  if (object == nullptr) return;
  ApplyAcquiredLoadouts(player, *session, *object);
  PlayerNetState state = object->State();
  if (IsPlayerDead(&player)) {
    SetPose(*player.GetOwner(), state);
  } else if (Seated(d)) {
    state.state = NetPlayerState::kInVehicle;
    state.vehicleHandle = static_cast<uint32_t>(d.vehicleNetHandle);
    state.seatFlag = d.seatExposed != 0;
  } else {
    MirrorAlive(player, *object, state);
  }
  object->Publish(state);
}

void ReportPlayerDeath(PlayerBehavior& player, const NetworkReference& killerRecord, int32_t weaponId) {
  NetSession* session = g_session;
  if (session == nullptr) return;
  PlayerData& d = player.Data();
  const uint32_t persona = static_cast<uint32_t>(d.persona);
  const uint32_t killer = killerRecord.id;
  session->RecordScoreForDeath(persona, killer, weaponId);
  // A suicide names the player's own persona or DOPlayer.
  const bool suicide = killer == d.doPlayerHandle || killer == persona;
  if ((session->ModeFlags() & kArmsRaceFlag) != 0 && killer != 0 && !suicide && !session->IsFriendly(killer)) {
    if (NetPlayerObject* other = session->ResolvePlayer(session->ParticipantPlayer(killer)))
      other->AcquireLoadout(session->LocalSpawnLoadoutIndex());
  }
  NetPlayerObject* own = session->ResolvePlayer(d.doPlayerHandle);
  if (own == nullptr) return;
  own->SetDead();
  if (d.onGround && d.groundCreature.GetRaw() == nullptr)
    session->DropCarriedObjects(player.GetOwner()->GetPosition());
}

void RequestBombDeploy(const vrk::Creature* site) {
  NetSession* session = g_session;
  if (session == nullptr) return;
  const uint32_t handle = session->BombSiteHandle(site);
  if (handle != 0) session->AttemptBombDeploy(handle);
}

bool HandleNetworkMessage(PlayerBehavior& player, const vrk::CreatureMessage& message) {
  NetSession* session = g_session;
  if (session == nullptr) return false;
  PlayerData& d = player.Data();
  switch (message.GetId()) {
    case kBombPickupRequestId:
      if (!PickupAllowed(player)) return false;
      session->AttemptBombPickup();
      return true;
    case FlagPickupRequest::kId:
      if (!PickupAllowed(player)) return false;
      session->AttemptFlagPickup(message.Payload<FlagPickupRequest>()->flagIndex);
      return true;
    case kHunterTokenPickupRequestId:
      if (!PickupAllowed(player) || d.hunterTokenHolder) return false;
      session->AttemptHunterTokenPickup();
      return true;
    case KillAnnouncement::kId: {
      const KillAnnouncement* kill = message.Payload<KillAnnouncement>();
      const uint32_t persona = static_cast<uint32_t>(d.persona);
      if (kill->killer.id == persona && kill->victim.id != persona)
        CountKill(kill->enemyKill != 0, kill->enemyKill != 0, kill->weaponId);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace game
