#include "mp/GameNetSession.h"

#include <cmath>

#include "game/biomods/ElectricalStorm.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/player/GameRuleServices.h"
#include "game/puppet/LocalPuppet.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/PlayerSpawn.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ScoreRules.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"

namespace {

GameNetSession* s_session = nullptr;

constexpr uint32_t kAcquire = Kit::DOCallContext::kFlagToMaster | Kit::DOCallContext::kFlagMasterOnly;

// Life states of the DOPlayer.
constexpr uint8_t kNotInPlay = 0, kOnFoot = 1, kInVehicle = 2, kInVehicleFlagged = 3, kDead = 4;
// Animation state of a dead player.
constexpr int8_t kDeadAnimation = 5;

template <class T>
T* Find(Kit::DOHandle handle) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr && !handle.IsNull() ? dynamic_cast<T*>(store->Find(handle)) : nullptr;
}

Kit::DOHandle Handle(uint32_t value) { return Kit::DOHandle(value); }

DOSession* Session() { return Find<DOSession>(Kit::g_hSession.GetHandle()); }

int32_t TeamOfPersona(Kit::DOHandle persona) {
  const DOPersona* p = Find<DOPersona>(persona);
  return p != nullptr ? p->ds_team.m_value : -1;
}

int32_t LocalTeam() { return TeamOfPersona(NetObjectManager::GetLocalPersona()); }

DOPlayer* LocalDOPlayer() { return Find<DOPlayer>(NetObjectManager::GetLocalPlayer()); }

template <class DS>
void Send(Kit::DuplicatedObject& object, DS& dataset) {
  dataset.MarkChanged();
  object.RequestUpdate(&dataset);
}

template <class DS, class V>
void SetValue(Kit::DuplicatedObject& object, DS& dataset, V value) {
  if (dataset.m_value == value) return;
  dataset.m_value = value;
  Send(object, dataset);
}

NetPos3 ToNetPos(const std::array<int16_t, 3>& p) {
  NetPos3 n;
  n.x = p[0];
  n.y = p[1];
  n.z = p[2];
  return n;
}

}  // namespace

// ---- the DOPlayer's life ----

namespace doplayer {

int16_t UnwrapYaw(int16_t previous, int8_t yawSteps) {
  const int8_t delta = static_cast<int8_t>(static_cast<uint8_t>(yawSteps) - static_cast<uint8_t>(previous & 0xFF));
  return static_cast<int16_t>(previous + delta);
}

bool IsAlive(const DOPlayer& player) {
  const uint8_t s = player.ds_state.m_state;
  return s == kOnFoot || s == kInVehicle || s == kInVehicleFlagged;
}

void Spawn(DOPlayer& player, int32_t loadout, const float position[3], float yaw) {
  if (!player.IsADuplicationMaster()) return;
  player.ds_pos.m_control.SetMode(1);
  player.ds_rot.m_control.SetMode(1);
  for (int i = 0; i < 3; ++i) player.ds_pos.m_values[i] = game::NetCoordinate(position[i]);
  player.RequestUpdate(&player.ds_pos);
  player.ds_rot.m_values[0] = UnwrapYaw(player.ds_rot.m_values[0], game::NetAngle(yaw));
  player.RequestUpdate(&player.ds_rot);
  const int8_t bits = loadout >= 0 && loadout < DOPlayer::kLoadoutCount ? static_cast<int8_t>(1u << loadout) : 0;
  SetValue(player, player.ds_loadout, bits);
  player.ds_state.m_state = kOnFoot;
  player.ds_state.m_nSpawnLoadout = static_cast<uint8_t>(loadout);
  Send(player, player.ds_state);
}

void Die(DOPlayer& player) {
  if (!player.IsADuplicationMaster()) return;
  SetValue(player, player.ds_animState, kDeadAnimation);
  if (player.ds_multitool.m_bBeamOn) {
    player.ds_multitool.m_bBeamOn = false;
    Send(player, player.ds_multitool);
  }
  if (player.ds_herf.m_state != 0) {
    player.ds_herf.m_state = 0;
    player.ds_herf.m_chain.clear();
    Send(player, player.ds_herf);
  }
  player.ds_state.m_state = kDead;
  player.ds_state.m_lifeNonce = player.ds_state.m_lifeNonce + 1;
  Send(player, player.ds_state);
  if (player.GetHandle() == NetObjectManager::GetLocalPlayer()) IGOLocalPlayer::NotifyLocalPlayerDied();
}

void Despawn(DOPlayer& player) {
  if (!player.IsADuplicationMaster()) return;
  if (IsAlive(player)) {
    Die(player);
    const vrk::Vector4 at(player.ds_pos.m_values[0], player.ds_pos.m_values[1], player.ds_pos.m_values[2], 1.0f);
    if (game::NetSession* session = game::GetNetSession()) session->DropCarriedObjects(at);
  }
  if (player.ds_state.m_state == kNotInPlay) return;
  player.ds_state.m_state = kNotInPlay;
  Send(player, player.ds_state);
}

}  // namespace doplayer

// ---- the player object ----

const game::PlayerNetState& NetPlayerAdapter::State() const {
  game::PlayerNetState& s = state_;
  if (player_ == nullptr) return s;
  for (int i = 0; i < 3; ++i) s.position[i] = player_->ds_pos.m_values[i];
  s.rotation[2] = static_cast<int8_t>(player_->ds_rot.m_values[0] & 0xFF);
  s.aimTilt = player_->ds_aimTilt.m_values[0];
  s.animation = static_cast<uint8_t>(player_->ds_animState.m_value);
  s.biomodFlags = static_cast<uint8_t>(player_->ds_biomod.m_value) & game::kNetBiomodMask;
  s.weapon = static_cast<uint16_t>(player_->ds_weapon.m_value);
  const uint8_t life = player_->ds_state.m_state;
  s.state = life == kDead ? game::NetPlayerState::kDead
            : life == kInVehicle || life == kInVehicleFlagged ? game::NetPlayerState::kInVehicle
                                                               : game::NetPlayerState::kAlive;
  s.seatFlag = life == kInVehicleFlagged ? 1 : 0;
  s.vehicleHandle = s.state == game::NetPlayerState::kInVehicle ? player_->ds_state.m_hVehicle.GetValue() : 0;
  s.herfActive = player_->ds_herf.m_state != 0 ? 1 : 0;
  s.multitoolActive = player_->ds_multitool.m_bBeamOn ? 1 : 0;
  const NetPos3& m = player_->ds_multitool.m_targetPos;
  s.multitoolTarget = {m.x, m.y, m.z};
  return s;
}

void NetPlayerAdapter::Publish(const game::PlayerNetState& state) {
  if (player_ == nullptr || !player_->IsADuplicationMaster()) return;
  DOPlayer& p = *player_;
  state_ = state;
  for (int i = 0; i < 3; ++i) p.ds_pos.m_values[i] = state.position[i];
  p.RequestUpdate(&p.ds_pos);
  p.ds_rot.m_values[0] = doplayer::UnwrapYaw(p.ds_rot.m_values[0], state.rotation[2]);
  p.RequestUpdate(&p.ds_rot);
  p.ds_aimTilt.m_values[0] = state.aimTilt;
  p.RequestUpdate(&p.ds_aimTilt);
  SetValue(p, p.ds_animState, static_cast<int8_t>(state.animation));
  SetValue(p, p.ds_biomod, static_cast<int8_t>(state.biomodFlags));
  SetValue(p, p.ds_weapon, static_cast<int16_t>(state.weapon));
  if (state.multitoolActive != (p.ds_multitool.m_bBeamOn ? 1 : 0) ||
      !(ToNetPos(state.multitoolTarget) == p.ds_multitool.m_targetPos)) {
    p.ds_multitool.m_bBeamOn = state.multitoolActive != 0;
    p.ds_multitool.m_targetPos = ToNetPos(state.multitoolTarget);
    Send(p, p.ds_multitool);
  }
  if ((state.herfActive != 0) != (p.ds_herf.m_state != 0)) {
    p.ds_herf.m_state = state.herfActive != 0 ? 1 : 0;
    if (state.herfActive == 0) p.ds_herf.m_chain.clear();
    Send(p, p.ds_herf);
  }
  // The life state: a player out of play or dead comes back only by a
  // spawn; in play it follows the seat.
  const uint8_t life = p.ds_state.m_state;
  if (life == kNotInPlay || life == kDead) return;
  uint8_t target = kOnFoot;
  Kit::DOHandle vehicle;
  if (state.state == game::NetPlayerState::kInVehicle) {
    target = state.seatFlag != 0 ? kInVehicleFlagged : kInVehicle;
    vehicle = Handle(state.vehicleHandle);
  } else if (state.state == game::NetPlayerState::kDead) {
    return;  // SetDead records a death
  }
  if (life == target && p.ds_state.m_hVehicle == vehicle) return;
  p.ds_state.m_state = target;
  p.ds_state.m_hVehicle = vehicle;
  Send(p, p.ds_state);
}

uint8_t NetPlayerAdapter::LoadoutBits() const {
  return player_ != nullptr ? static_cast<uint8_t>(player_->ds_loadout.m_value) : 0;
}

void NetPlayerAdapter::SetPositionMode(uint8_t mode) {
  if (player_ != nullptr && player_->IsADuplicationMaster()) player_->ds_pos.m_control.SetMode(mode);
}

void NetPlayerAdapter::SetRotationMode(uint8_t mode) {
  if (player_ != nullptr && player_->IsADuplicationMaster()) player_->ds_rot.m_control.SetMode(mode);
}

void NetPlayerAdapter::AcquireLoadout(int32_t index) {
  if (player_ == nullptr || index < 0 || index >= DOPlayer::kLoadoutCount) return;
  if ((LoadoutBits() & (1u << index)) != 0) return;
  Kit::RMCContext call;
  call.SetFlag(kAcquire);
  player_->CallRMCAcquireLoadout(call, static_cast<int8_t>(index), NetObjectManager::GetLocalPersona());
}

void NetPlayerAdapter::SetDead() {
  if (player_ != nullptr) doplayer::Die(*player_);
}

// ---- the session ----

namespace {

// What the electrical storm asks of the match: its targets' handles and
// the group of the local side's opponents.
class MatchStormSession : public game::StormSession {
 public:
  // Installed with the manager, which exists exactly while a session runs.
  bool IsNetworked() const override { return NetObjectManager::Exists(); }
  uint32_t GetCreatureHandle(vrk::Creature* creature) const override {
    return NetObjectManager::GetCreatureHandle(creature).GetValue();
  }
  int32_t GetTeamGroupId() const override { return NetObjectManager::GetTeamGroupId(); }
  void SignalKitError(uint32_t code) override {
    StormSession::SignalKitError(code);
    Kit::SystemError::SignalError(code);
  }
};
MatchStormSession s_storm;

// What the player and its weapons ask of the match's rules: a session runs
// while the manager exists; a creature's networked handle is the one its
// duplicated object has on every station (the local player's DOPlayer, an
// avatar's object).
class MatchRuleServices : public game::GameRuleServices {
 public:
  bool IsNetworkedGame() const override { return NetObjectManager::Exists(); }
  uint32_t NetHandleOf(vrk::Creature* creature) const override {
    return s_session != nullptr ? s_session->NetworkReferenceOf(creature) : 0;
  }
};
MatchRuleServices s_rules;

// The persona owners answer for this station, and the session's game type.
int32_t LocalPersonaOfMatch() { return static_cast<int32_t>(NetObjectManager::GetLocalPersona().GetValue()); }
int32_t GameTypeOfMatch() { return static_cast<int32_t>(NetObjectManager::GetGameType()); }

// The local player's puppet: the body class the match data names for the
// clan that plays the team, whose class data is the puppet's descriptor.
// None when the data names no class or the class is not loaded.
bool MatchPuppetModel(int32_t team, game::PuppetModel& out) {
  const int32_t clan = MPGame::GetTeamClan(team);
  const vrk::CreatureFactory* factory = PlayerState::GetPuppetClass(clan);
  if (factory == nullptr) return false;
  out.bodyClass = MPGame::GetPuppetClassName(clan);
  out.descriptor = vrk::CreatureClass::GetData(factory);
  out.extent = vrk::RecordExtent(factory->GetTuneRecord());
  return out.descriptor != nullptr;
}

game::PlayerNetLinks MatchPlayerLinks() {
  game::PlayerNetLinks links;
  links.puppetCodes = &game::LocalPuppetCodes;
  return links;
}

}  // namespace

// Every hook of the player's side that a running match answers goes in
// with the session and out with it, so that nothing asks a match that is
// gone.
void GameNetSession::Install() {
  if (s_session == nullptr) s_session = new GameNetSession();
  game::SetNetSession(s_session);
  game::SetStormSession(&s_storm);
  game::SetPlayerNetLinks(MatchPlayerLinks());
  game::SetPuppetModelSource(&MatchPuppetModel);
  game::SetLocalPersonaQuery(&LocalPersonaOfMatch);
  game::InstallGameTypeQuery(&GameTypeOfMatch);
  game::SetGameRuleServices(&s_rules);
}

void GameNetSession::Remove() {
  if (game::GetNetSession() == s_session) game::SetNetSession(nullptr);
  if (&game::GetStormSession() == &s_storm) game::SetStormSession(nullptr);
  if (game::GetPlayerNetLinks().puppetCodes == &game::LocalPuppetCodes) game::SetPlayerNetLinks(game::PlayerNetLinks());
  if (game::GetPuppetModelSource() == &MatchPuppetModel) game::SetPuppetModelSource(nullptr);
  if (game::GetLocalPersonaQuery() == &LocalPersonaOfMatch) game::SetLocalPersonaQuery(nullptr);
  if (game::GetGameTypeQuery() == &GameTypeOfMatch) game::InstallGameTypeQuery(nullptr);
  if (&game::GetGameRuleServices() == &s_rules) game::SetGameRuleServices(nullptr);
  delete s_session;
  s_session = nullptr;
}

Kit::DOHandle GameNetSession::PersonaOf(Kit::DOHandle handle) {
  if (Find<DOPersona>(handle) != nullptr) return handle;
  const DOPlayer* player = Find<DOPlayer>(handle);
  return player != nullptr && Find<DOPersona>(player->ds_persona.m_hPersona) != nullptr ? player->ds_persona.m_hPersona
                                                                                        : Kit::DOHandle();
}

game::NetPlayerObject* GameNetSession::ResolvePlayer(uint32_t handle) {
  DOPlayer* player = Find<DOPlayer>(Handle(handle));
  if (player == nullptr) {
    players_.erase(handle);
    return nullptr;
  }
  NetPlayerAdapter& adapter = players_[handle];
  adapter.Bind(player);
  return &adapter;
}

uint32_t GameNetSession::LocalPersona() const { return NetObjectManager::GetLocalPersona().GetValue(); }
uint32_t GameNetSession::LocalPlayer() const { return NetObjectManager::GetLocalPlayer().GetValue(); }
int32_t GameNetSession::GameType() const { return static_cast<int32_t>(NetObjectManager::GetGameType()); }

uint32_t GameNetSession::ModeFlags() const {
  const DOSession* session = Session();
  return session != nullptr ? session->ds_desc.m_gameModFlags : 0;
}

// The session object takes personas: a killer named by its player handle
// is turned into that player's persona.
bool GameNetSession::RecordScoreForDeath(uint32_t victimPersona, uint32_t killer, int32_t weaponId) {
  DOSession* session = Session();
  if (session == nullptr) return false;
  const Kit::DOHandle victim = PersonaOf(Handle(victimPersona));
  if (victim.IsNull()) return false;
  const Kit::DOHandle by = killer != 0 ? PersonaOf(Handle(killer)) : Kit::DOHandle();
  return session->RecordScoreForDeath(victim, by, static_cast<uint32_t>(weaponId));
}

bool GameNetSession::IsHunterTokenHolder(uint32_t doPlayer) const {
  return NetObjectManager::IsHunterTokenCarrier(Handle(doPlayer));
}

// The local participant is friendly to itself; in a team game so is every
// participant of its team.
bool GameNetSession::IsFriendly(uint32_t handle) const {
  const Kit::DOHandle persona = PersonaOf(Handle(handle));
  if (persona.IsNull()) return false;
  if (persona == NetObjectManager::GetLocalPersona()) return true;
  if (!ddl::IsTeamGame(GameType())) return false;
  const int32_t team = TeamOfPersona(persona);
  return (team == 0 || team == 1) && team == LocalTeam();
}

uint32_t GameNetSession::ParticipantPlayer(uint32_t handle) const {
  if (Find<DOPlayer>(Handle(handle)) != nullptr) return handle;
  if (Find<DOPersona>(Handle(handle)) == nullptr) return 0;
  for (Kit::SelectionIterator<DOPlayer> it(true, true); !it.EndReached(); it.Next()) {
    const DOPlayer* player = it.Current();
    if (player != nullptr && player->ds_persona.m_hPersona.GetValue() == handle) return player->GetHandle().GetValue();
  }
  return 0;
}

int32_t GameNetSession::LocalOwnerClan() const {
  const int32_t clan = MPGame::GetTeamClan(LocalTeam());
  return clan >= 0 ? clan : 0;
}

const PlayerLoadout* GameNetSession::SpawnLoadout(int32_t index) const { return MPGame::GetSpawnLoadout(index); }

int32_t GameNetSession::LocalSpawnLoadoutIndex() const {
  const DOPlayer* player = LocalDOPlayer();
  return player != nullptr ? player->ds_state.m_nSpawnLoadout : 0;
}

// The match data names no loadout of the hunter's own: the hunter keeps
// what it carries.
const PlayerLoadout* GameNetSession::HunterLoadout() const { return nullptr; }

void GameNetSession::SetPersonaTeam(uint32_t persona, int32_t team) {
  DOPersona* p = Find<DOPersona>(Handle(persona));
  if (p == nullptr || !p->IsADuplicationMaster()) return;
  SetValue(*p, p->ds_team, static_cast<int8_t>(team));
}

// The carried objectives of the game type go down where the player fell.
void GameNetSession::DropCarriedObjects(const vrk::Vector4& position) {
  const Kit::DOHandle player = NetObjectManager::GetLocalPlayer();
  const int32_t team = LocalTeam();
  switch (GameType()) {
    case ddl::kTypeCTF:
    case ddl::kTypeSTF:
      for (Kit::WKHandle* h : {&Kit::g_hFlagTeam0, &Kit::g_hFlagTeam1}) {
        DOFlag* flag = Find<DOFlag>(h->GetHandle());
        const float at[3] = {position.x, position.y, position.z};
        if (flag != nullptr) flag->AttemptDrop(player, static_cast<int8_t>(team), at);
      }
      break;
    case ddl::kTypeHNT:
      if (DOHunterToken* token = Find<DOHunterToken>(Kit::g_hHunterToken.GetHandle())) {
        const float at[3] = {position.x, position.y, position.z};
        token->AttemptDrop(player, at);
      }
      SetPersonaTeam(LocalPersona(), 0);
      break;
    case ddl::kTypeDEM:
    case ddl::kTypeHOT:
      if (DOBomb* bomb = Find<DOBomb>(Kit::g_hBomb.GetHandle())) {
        const float at[3] = {position.x, position.y, position.z};
        bomb->AttemptDrop(player, static_cast<int8_t>(team), at);
      }
      break;
    default:
      break;
  }
}

// A bomb site is known by its id on every station (the map's own id of
// the placed creature).
uint32_t GameNetSession::BombSiteHandle(const vrk::Creature* site) const {
  const uint16_t id = NetMapStateManager::GetCreatureRUID(site);
  return id != 0 && NetObjectManager::Level().GetBombTarget(id) != nullptr ? id : 0;
}

bool GameNetSession::AttemptBombDeploy(uint32_t site) {
  DOBomb* bomb = Find<DOBomb>(Kit::g_hBomb.GetHandle());
  if (bomb == nullptr || site == 0 || site > 0xFFFF) return false;
  return bomb->AttemptDeploy(NetObjectManager::GetLocalPlayer(), static_cast<int8_t>(LocalTeam()),
                             static_cast<uint16_t>(site)) == DOBomb::kSent;
}

bool GameNetSession::AttemptBombPickup() {
  DOBomb* bomb = Find<DOBomb>(Kit::g_hBomb.GetHandle());
  if (bomb == nullptr) return false;
  return bomb->AttemptPickup(NetObjectManager::GetLocalPlayer(), static_cast<int8_t>(LocalTeam())) == DOBomb::kSent;
}

// A flag is taken from the ground, or from its home by the other team.
bool GameNetSession::AttemptFlagPickup(int32_t flagIndex) {
  if (flagIndex != 0 && flagIndex != 1) return false;
  DOFlag* flag = Find<DOFlag>((flagIndex == 0 ? Kit::g_hFlagTeam0 : Kit::g_hFlagTeam1).GetHandle());
  if (flag == nullptr) return false;
  return flag->AttemptPickup(NetObjectManager::GetLocalPlayer(), static_cast<int8_t>(LocalTeam())) == DOFlag::kSent;
}

bool GameNetSession::AttemptHunterTokenPickup() {
  DOHunterToken* token = Find<DOHunterToken>(Kit::g_hHunterToken.GetHandle());
  if (token == nullptr) return false;
  return token->AttemptPickup(NetObjectManager::GetLocalPlayer()) == DOHunterToken::kSent;
}

int32_t GameNetSession::CarriedFlagTeam() const {
  const Kit::DOHandle local = NetObjectManager::GetLocalPlayer();
  if (local.IsNull()) return -1;
  for (Kit::WKHandle* h : {&Kit::g_hFlagTeam0, &Kit::g_hFlagTeam1}) {
    const DOFlag* flag = Find<DOFlag>(h->GetHandle());
    if (flag != nullptr && flag->ds_state.m_state == 2 && flag->ds_state.m_hCarrier == local) return flag->ds_team.m_type;
  }
  return -1;
}

// The local player's creature stands for the local DOPlayer; the avatars
// of the others for theirs.
uint32_t GameNetSession::NetworkReferenceOf(const vrk::Creature* creature) const {
  if (creature == nullptr) return 0;
  if (creature == IGOLocalPlayer::GetPlayerCreature()) return LocalPlayer();
  return NetObjectManager::GetCreatureHandle(creature).GetValue();
}

// The group of the avatars the local side may attack: the other team's
// (group 19 holds team 0's, 20 team 1's), every avatar's in "dm" or
// without a team.
int32_t GameNetSession::TeamGroupId() const { return NetObjectManager::GetTeamGroupId(); }

uint32_t GameNetSession::TakePooledProjectile() {
  return NetObjectManager::TakePooled(NetObjectManager::kPoolProjectile).GetValue();
}
uint32_t GameNetSession::TakePooledHerfBarb() {
  return NetObjectManager::TakePooled(NetObjectManager::kPoolHerfBarb).GetValue();
}
uint32_t GameNetSession::TakePooledDroneSwarm() {
  return NetObjectManager::TakePooled(NetObjectManager::kPoolDrones).GetValue();
}
uint32_t GameNetSession::TakePooledMine() {
  return NetObjectManager::TakePooled(NetObjectManager::kPoolMine).GetValue();
}
uint32_t GameNetSession::TakePooledRiotWall() {
  return NetObjectManager::TakePooled(NetObjectManager::kPoolRiotWall).GetValue();
}
void GameNetSession::ReleasePooledProjectile(uint32_t handle) {
  // A projectile that ends without a word (removed with its level) leaves
  // no avatar behind.
  if (DOProjectile* p = Find<DOProjectile>(Handle(handle));
      p != nullptr && p->IsADuplicationMaster() && p->ds_state.m_state != DOProjectile::kInactive)
    p->Clear();
  NetObjectManager::ReturnPooled(NetObjectManager::kPoolProjectile, Handle(handle));
}
void GameNetSession::ReleasePooledDroneSwarm(uint32_t handle) {
  NetObjectManager::ReturnPooled(NetObjectManager::kPoolDrones, Handle(handle));
}
void GameNetSession::ReleasePooledMine(uint32_t handle) {
  NetObjectManager::ReturnPooled(NetObjectManager::kPoolMine, Handle(handle));
}
void GameNetSession::ReleasePooledRiotWall(uint32_t handle) {
  NetObjectManager::ReturnPooled(NetObjectManager::kPoolRiotWall, Handle(handle));
}
void GameNetSession::ReleasePooledHerfBarb(uint32_t handle) {
  NetObjectManager::ReturnPooled(NetObjectManager::kPoolHerfBarb, Handle(handle));
}

namespace {

// A device of this station's pool (a duplica's is not ours to change).
template <class DO>
DO* OwnDevice(uint32_t handle) {
  DO* device = Find<DO>(Handle(handle));
  return device != nullptr && device->IsADuplicationMaster() ? device : nullptr;
}
DORiotWall* OwnRiotWall(uint32_t handle) { return OwnDevice<DORiotWall>(handle); }

// Where a device sits as its datasets carry it: the attachment's kind (1-4,
// any other none), its position and angles as quantised, the host's
// handle and the host's node.
StickyPos StickyOf(const game::DevicePlacement& p) {
  StickyPos at;
  at.kind = p.kind >= 1 && p.kind <= 4 ? static_cast<uint32_t>(p.kind) : 0;
  at.position.x = p.position[0];
  at.position.y = p.position[1];
  at.position.z = p.position[2];
  for (int i = 0; i < 3; ++i) at.direction[i] = p.rotation[i];
  at.attached = Handle(p.host);
  at.attachIndex = static_cast<uint32_t>(p.node);
  return at;
}

}  // namespace

bool GameNetSession::DeployRiotWall(uint32_t handle, const vrk::Vector3& position, int32_t team, float yaw) {
  DORiotWall* wall = OwnRiotWall(handle);
  if (wall == nullptr) return false;
  const float at[3] = {position.x, position.y, position.z};
  wall->Deploy(at, team, yaw);
  return true;
}

bool GameNetSession::KillRiotWall(uint32_t handle) {
  DORiotWall* wall = OwnRiotWall(handle);
  if (wall == nullptr) return false;
  wall->Die();
  return true;
}

bool GameNetSession::DeactivateRiotWall(uint32_t handle) {
  DORiotWall* wall = OwnRiotWall(handle);
  if (wall == nullptr) return false;
  wall->Deactivate();
  return true;
}

bool GameNetSession::ArmMine(uint32_t handle, const game::DevicePlacement& placement) {
  DOMine* mine = OwnDevice<DOMine>(handle);
  if (mine == nullptr) return false;
  mine->Arm(StickyOf(placement));
  const NetPos3& at = mine->ds_state.m_stickyPos.position;
  vrk::GetDebugStream().Printf("GameNetSession: the mine %08x is armed at %d %d %d\n", handle, at.x, at.y, at.z);
  return true;
}

bool GameNetSession::ExplodeMine(uint32_t handle, const vrk::Vector3& position) {
  DOMine* mine = OwnDevice<DOMine>(handle);
  if (mine == nullptr) return false;
  const float at[3] = {position.x, position.y, position.z};
  mine->Explode(at);
  vrk::GetDebugStream().Printf("GameNetSession: the mine %08x explodes at %.0f %.0f %.0f\n", handle, at[0], at[1], at[2]);
  return true;
}

bool GameNetSession::DisarmMine(uint32_t handle) {
  DOMine* mine = OwnDevice<DOMine>(handle);
  if (mine == nullptr) return false;
  mine->Disarm();
  return true;
}

bool GameNetSession::ClearMine(uint32_t handle) {
  DOMine* mine = OwnDevice<DOMine>(handle);
  if (mine == nullptr) return false;
  mine->Clear();
  return true;
}

bool GameNetSession::AttachHerfBarb(uint32_t handle, const game::DevicePlacement& placement) {
  DOHerfBarb* barb = OwnDevice<DOHerfBarb>(handle);
  if (barb == nullptr) return false;
  barb->Attach(StickyOf(placement));
  return true;
}

bool GameNetSession::KillHerfBarb(uint32_t handle) {
  DOHerfBarb* barb = OwnDevice<DOHerfBarb>(handle);
  if (barb == nullptr) return false;
  barb->Die();
  return true;
}

bool GameNetSession::DeactivateHerfBarb(uint32_t handle) {
  DOHerfBarb* barb = OwnDevice<DOHerfBarb>(handle);
  if (barb == nullptr) return false;
  barb->Deactivate();
  return true;
}

bool GameNetSession::ZapHerfBarbTarget(uint32_t handle, uint32_t target) {
  DOHerfBarb* barb = OwnDevice<DOHerfBarb>(handle);
  if (barb == nullptr || target == 0) return false;
  barb->ZapTarget(Handle(target));
  return true;
}

bool GameNetSession::ActivateDroneSwarm(uint32_t handle, const vrk::Vector3& position, int32_t team) {
  DOAttackDrones* drones = OwnDevice<DOAttackDrones>(handle);
  if (drones == nullptr) return false;
  const float at[3] = {position.x, position.y, position.z};
  drones->Spawn(at, team);
  return true;
}

bool GameNetSession::MoveDroneSwarm(uint32_t handle, const vrk::Vector3& position) {
  DOAttackDrones* drones = OwnDevice<DOAttackDrones>(handle);
  if (drones == nullptr) return false;
  const float at[3] = {position.x, position.y, position.z};
  drones->SetPosition(at);
  return true;
}

bool GameNetSession::KillDroneSwarm(uint32_t handle, const vrk::Vector3& position) {
  DOAttackDrones* drones = OwnDevice<DOAttackDrones>(handle);
  if (drones == nullptr) return false;
  const float at[3] = {position.x, position.y, position.z};
  drones->Die(at);
  return true;
}

bool GameNetSession::DeactivateDroneSwarm(uint32_t handle) {
  DOAttackDrones* drones = OwnDevice<DOAttackDrones>(handle);
  if (drones == nullptr) return false;
  drones->Deactivate();
  return true;
}

int32_t GameNetSession::LocalTeamIndex() const { return NetObjectManager::GetLocalTeam(); }
