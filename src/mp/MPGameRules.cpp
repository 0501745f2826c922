// The rules of the running match, read from the session's objects.
#include <cstring>

#include "game/core/PlayerLoadout.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "mp/MPGame.h"
#include "mp/MatchSettings.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "net/ddl/GameDDL.h"
#include "ui/UIDataStore.h"

namespace {

bool InSession() {
  const Network* network = Network::Get();
  return network != nullptr && network->InSession();
}

// The local object of a well-known handle as class T; null (reported to
// the kit's error record) when it is not here or of another class.
template <class T>
class WellKnown {
 public:
  explicit WellKnown(Kit::WKHandle& handle) : ref_(handle.GetHandle()), object_(ref_.As<T>()) {}
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T* Get() const { return object_; }

 private:
  Kit::DORef ref_;
  T* object_;
};

using Session = WellKnown<DOSession>;

template <class T>
class Resolved {
 public:
  explicit Resolved(Kit::DOHandle handle) : ref_(handle), object_(ref_.As<T>()) {}
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  Kit::DORef ref_;
  T* object_;
};

Kit::WKHandle& FlagHandle(int32_t team) { return team == 1 ? Kit::g_hFlagTeam1 : Kit::g_hFlagTeam0; }
Kit::WKHandle& BaseHandle(int32_t team) { return team == 1 ? Kit::g_hAssaultBaseTeam1 : Kit::g_hAssaultBaseTeam0; }


// A carrier that is the local participant's player (none before it has one).
bool IsLocalPlayer(Kit::DOHandle carrier) {
  const Kit::DOHandle local = NetObjectManager::GetLocalPlayer();
  return !local.IsNull() && carrier == local;
}

float SecondsUntil(int64_t endMs) {
  const int64_t left = endMs - Kit::Time::GetTime().GetValue();
  return left > 0 ? static_cast<float>(left) * 0.001f : 0.0f;
}

void SetUIValue(UIDataStore& store, uint32_t id, int32_t value) {
  if (UIIntValue* v = store.GetValue(id)) {
    v->current = value;
    v->saved = value;
  }
}

const char* Text(const MPName& name) { return MPGame::GetGameDataText(name); }

}  // namespace

bool MPGame::IsNetworked() {
  const Network* network = Network::Get();
  return network != nullptr && network->HasFrontEnd();
}

bool MPGame::GetGameType(int32_t& type) {
  if (!InSession()) return false;
  Session session(Kit::g_hSession);
  if (!session) return false;
  type = session->GetGameType();
  return true;
}

int32_t MPGame::GetRoundState() {
  Session session(Kit::g_hSession);
  return session ? session->ds_map.m_roundState : 0;
}

bool MPGame::HasTimeLimit() {
  Session session(Kit::g_hSession);
  return session ? session->ds_desc.m_nTimeLimit != 0 : true;
}

float MPGame::GetRoundTimeLeft() {
  Session session(Kit::g_hSession);
  return session ? SecondsUntil(session->ds_map.m_endTime) : 0.0f;
}

int32_t MPGame::GetRoundWinnerTeam() {
  Session session(Kit::g_hSession);
  return session ? session->ds_map.m_roundWinnerTeam : -1;
}

Kit::DOHandle MPGame::GetRoundWinner() {
  Session session(Kit::g_hSession);
  return session ? session->ds_map.m_roundWinnerIndividual : Kit::DOHandle();
}

bool MPGame::GetRoundWinnerHere(int32_t& team, const DOPersona*& persona) {
  team = -1;
  persona = nullptr;
  Session session(Kit::g_hSession);
  if (!session) return false;
  team = session->ds_map.m_roundWinnerTeam;
  if (team == 0 || team == 1) return true;
  team = -1;
  const Kit::DOHandle winner = session->ds_map.m_roundWinnerIndividual;
  if (winner.IsNull()) return true;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  persona = store != nullptr ? dynamic_cast<const DOPersona*>(store->Find(winner)) : nullptr;
  return persona != nullptr;
}

uint8_t MPGame::GetNumPlayers() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return 0;
  uint8_t n = 0;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (h.IsA(Kit::_DO_DOPersona::s_uiClassID)) ++n;
  }
  return n;
}

ScoreCounters MPGame::GetLocalScore() {
  Session session(Kit::g_hSession);
  return session ? session->GetPlayerScores(NetObjectManager::GetLocalPersona()) : ScoreCounters();
}

int32_t MPGame::GetLocalRank() {
  Session session(Kit::g_hSession);
  return session ? session->GetRank(NetObjectManager::GetLocalPersona()) : 0;
}

int16_t MPGame::GetScoreAtRank(int32_t place) {
  Session session(Kit::g_hSession);
  return session ? session->GetScoreAtPlace(place) : 0;
}

void MPGame::GetTeamScores(ScoreCounters& team0, ScoreCounters& team1) {
  Session session(Kit::g_hSession);
  team0 = session ? session->ds_scores.m_teams[0] : ScoreCounters();
  team1 = session ? session->ds_scores.m_teams[1] : ScoreCounters();
}

int32_t MPGame::GetFlagState(int32_t team) {
  WellKnown<DOFlag> flag(FlagHandle(team));
  if (!flag) return 0;
  switch (flag->ds_state.m_state) {
    case 2:
      return IsLocalPlayer(flag->ds_state.m_hCarrier) ? 2 : 1;
    case 3:
      return 3;
    default:
      return 0;
  }
}

int32_t MPGame::GetBaseHealth(int32_t team) {
  if (!InSession()) return 100;
  WellKnown<DOAssaultBase> base(BaseHandle(team));
  return base ? base->ds_state.m_healthPct : 100;
}

bool MPGame::GetAssaultPoints(DDAssaultPointsState& out) {
  WellKnown<DOAssaultPoints> points(Kit::g_hAssaultPoints);
  if (!points || points->ds_used.m_type == 0) return false;
  out = points->ds_state;
  return true;
}

Kit::DOHandle MPGame::GetHunterTokenCarrier() {
  WellKnown<DOHunterToken> token(Kit::g_hHunterToken);
  return token ? token->ds_state.m_hCarrier : Kit::DOHandle();
}

int32_t MPGame::GetBombState() {
  WellKnown<DOBomb> bomb(Kit::g_hBomb);
  if (!bomb) return 0;
  const uint8_t state = bomb->ds_state.m_state;
  if (state == 2) return IsLocalPlayer(bomb->ds_state.m_hCarrier) ? 2 : 1;
  return state >= 3 && state <= 5 ? state : 0;
}

int32_t MPGame::GetBombTeam() {
  WellKnown<DOBomb> bomb(Kit::g_hBomb);
  return bomb ? bomb->ds_state.m_nCarrierTeam : -1;
}

int32_t MPGame::GetBombTargetTeam() {
  const int32_t team = GetBombTeam();
  return team == -1 ? -1 : team ^ 1;
}

float MPGame::GetBombTime() {
  WellKnown<DOBomb> bomb(Kit::g_hBomb);
  if (!bomb) return 0.0f;
  if (bomb->ds_state.m_state == 4) return SecondsUntil(bomb->ds_state.m_stateTime);
  return static_cast<float>(bomb->ds_state.m_countdown) * 0.001f;
}

uint8_t MPGame::GetPersonaSpawnLoadout(Kit::DOHandle persona) {
  const DOPlayer* player = MPGame::GetPersonaPlayer(persona);
  return player != nullptr ? player->ds_state.m_nSpawnLoadout : 0;
}

uint8_t MPGame::GetPersonaPlayerState(Kit::DOHandle persona) {
  const DOPlayer* player = MPGame::GetPersonaPlayer(persona);
  return player != nullptr ? player->ds_state.m_state : 0;
}

int32_t MPGame::GetPersonaNameAndClan(vrk::UTF8String& name, Kit::DOHandle persona) {
  Resolved<DOPersona> p(persona);
  if (!p) return -1;
  name = p->GetDisplayName();
  return GetTeamClan(p->ds_team.m_value);
}

ddl::ScoreWeights MPGame::GetScoreWeights() {
  ddl::ScoreWeights w;
  if (const MPGameData* data = GetGameData()) {
    w.flag = data->flagWeight;
    w.hunterToken = data->hunterTokenValue;
    w.bomb = data->bombWeight;
  }
  return w;
}

int16_t MPGame::GetPlayerScore(const ScoreCounters& record, int32_t gameType) {
  return ddl::PlayerScore(record, gameType, GetScoreWeights());
}

void MPGame::BuildPlayerList(PlayerList& out) {
  out = PlayerList();
  Session session(Kit::g_hSession);
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (!session || store == nullptr) return;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (!h.IsA(Kit::_DO_DOPersona::s_uiClassID)) continue;
    const auto* persona = dynamic_cast<const DOPersona*>(all.Find(h));
    if (persona == nullptr) continue;
    PlayerListEntry entry;
    entry.persona = h;
    entry.userName = vrk::String(persona->GetShownUserName().CStr());
    entry.clanTag = persona->GetShownClanTag();
    entry.team = static_cast<uint8_t>(persona->ds_team.m_value);
    entry.scores = session->GetPlayerScores(h);
    out.entries.push_back(entry);
  }
  out.teams[0] = session->ds_scores.m_teams[0];
  out.teams[1] = session->ds_scores.m_teams[1];
}

void MPGame::GetTeamTotals(ScoreCounters& team0, ScoreCounters& team1) {
  team0 = ScoreCounters();
  team1 = ScoreCounters();
  int32_t type = 0;
  if (!GetGameType(type)) return;
  PlayerList list;
  BuildPlayerList(list);
  for (const PlayerListEntry& e : list.entries) {
    ScoreCounters& t = e.team == 1 ? team1 : team0;
    t.deaths = static_cast<uint16_t>(t.deaths + e.scores.deaths);
    t.kills = static_cast<uint16_t>(t.kills + e.scores.kills);
    t.suicides = static_cast<uint16_t>(t.suicides + e.scores.suicides);
    t.objectives = static_cast<uint16_t>(t.objectives + static_cast<uint16_t>(GetPlayerScore(e.scores, type)));
  }
}

void MPGame::PublishTeamScores() {
  UIDataStore* store = UIDataStore::Get();
  int32_t type = 0;
  if (store == nullptr || !GetGameType(type)) return;
  int32_t values[2];
  switch (type) {
    case ddl::kTypeAT:
    case ddl::kTypeTAT:
      values[0] = GetBaseHealth(0);
      values[1] = GetBaseHealth(1);
      break;
    case ddl::kTypeTDM:
    case ddl::kTypeCTF:
    case ddl::kTypeDEM:
    case ddl::kTypeSTF:
    case ddl::kTypeHOT: {
      ScoreCounters t0, t1;
      GetTeamScores(t0, t1);
      values[0] = GetTeamScore(t0, type);
      values[1] = GetTeamScore(t1, type);
      break;
    }
    default:
      return;  // no team values in "dm" and "hnt"
  }
  SetUIValue(*store, 700, values[0]);
  SetUIValue(*store, 701, values[1]);
}

void MPGame::PublishLoadouts() {
  UIDataStore* store = UIDataStore::Get();
  if (store == nullptr) return;
  Session session(Kit::g_hSession);
  const uint8_t mask = session ? session->ds_desc.m_loadouts : 255;
  static constexpr int kBits[6] = {4, 5, 0, 1, 3, 2};  // ids 511 to 516
  for (int i = 0; i < 6; ++i) store->SetValue(511 + static_cast<uint32_t>(i), new UIIntValue((mask >> kBits[i]) & 1));
}

void MPGame::ClearLoadouts() {
  UIDataStore* store = UIDataStore::Get();
  if (store == nullptr) return;
  for (uint32_t id = 511; id <= 516; ++id) store->RemoveValue(id);
}

void MPGame::GetColour(MPColour& out, const MPColour* table, int32_t index) {
  if (table == nullptr) {
    out = MPColour();
    return;
  }
  const int32_t i = index + 1;
  out = table[i >= 0 && i < 4 ? i : 0];
}

void MPGame::GetTeamColour(MPColour& out, const MPColour* table, int32_t team) {
  if (team != -1 && InSession()) team = GetTeamClan(team);
  GetColour(out, table, team);
}

void MPGame::GetLocalTeamColour(MPColour& out, const MPColour* table) {
  int32_t type = 0;
  const bool teams = GetGameType(type) && type != ddl::kTypeDM;
  GetTeamColour(out, table, teams ? GetLocalTeam() : -1);
}

const char* MPGame::GetSpawnLoadoutName(int32_t type) {
  const MPGameData* data = GetGameData();
  if (data == nullptr || type < 0 || type > 5) return nullptr;
  // The record keeps the tables of types 4 and 5 first.
  static constexpr int kSlot[6] = {2, 3, 4, 5, 0, 1};
  return Text(data->loadoutTables[kSlot[type]]);
}

const PlayerLoadout* MPGame::GetSpawnLoadout(int32_t type) {
  const char* name = GetSpawnLoadoutName(type);
  return name != nullptr ? FindLoadout(vrk::Symbol(name)) : nullptr;
}

const PlayerLoadout* MPGame::GetCommonLoadout() {
  const MPGameData* data = GetGameData();
  const char* name = data != nullptr ? Text(data->spawnLoadoutTable) : nullptr;
  return name != nullptr ? FindLoadout(vrk::Symbol(name)) : nullptr;
}

const char* MPGame::GetAvatarClassName(int32_t clan, int32_t type) {
  const MPGameData* data = GetGameData();
  if (data == nullptr || clan < 0 || clan > 1 || type < 0 || type > 5) return nullptr;
  return Text(data->avatarClasses[clan][type]);
}

const char* MPGame::GetPuppetClassName(int32_t clan) {
  const MPGameData* data = GetGameData();
  if (data == nullptr || clan < 0 || clan > 1) return nullptr;
  return Text(data->puppetClasses[clan]);
}

const char* MPGame::GetLocalClanName() {
  const MPGameData* data = GetGameData();
  const int32_t clan = InSession() ? GetTeamClan(GetLocalTeam()) : 0;
  if (data == nullptr || clan < 0 || clan > 2) return nullptr;
  return Text(data->clanNames[clan]);
}

int32_t MPGame::GetLocalTeam() { return NetObjectManager::GetLocalTeam(); }

int32_t MPGame::GetTeamClan(int32_t team) {
  if (team != 0 && team != 1) return team;
  Session session(Kit::g_hSession);
  return session ? session->ds_desc.m_teamClan[team] : 0;
}

const DOPlayer* MPGame::GetPersonaPlayer(Kit::DOHandle persona) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr || persona.IsNull()) return nullptr;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (!h.IsA(Kit::_DO_DOPlayer::s_uiClassID)) continue;
    const auto* player = dynamic_cast<const DOPlayer*>(all.Find(h));
    if (player != nullptr && player->ds_persona.m_hPersona == persona) return player;
  }
  return nullptr;
}
