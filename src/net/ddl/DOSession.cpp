#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "net/ddl/GameDDL.h"

namespace {

DOSession::StatsCaptureHooks s_hooks;
DOSession::ScoreHooks s_scoreHooks;
DOSession::AnnounceHooks s_announce;
constexpr const char* kReturnStats = "DOSession::RMCReturnStatsCapture";
constexpr const char* kScoreDeath = "DOSession::RMCRecordScoreForDeath";
constexpr const char* kScoreFlag = "DOSession::RMCRecordScoreForFlagCapture";
constexpr const char* kScoreBomb = "DOSession::RMCRecordScoreForBombExplosion";

// Announcements go to every station, this one included, unreliably.
constexpr uint32_t kBroadcast = Kit::DOCallContext::kFlagOneWay | Kit::DOCallContext::kFlagToDuplicas |
                                Kit::DOCallContext::kFlagToMaster | Kit::DOCallContext::kFlagUnreliable;
constexpr uint32_t kToMaster = Kit::DOCallContext::kFlagToMaster | Kit::DOCallContext::kFlagMasterOnly;
// A report to the master: it answers nothing.
constexpr uint32_t kReport = Kit::DOCallContext::kFlagOneWay | kToMaster;

// A station of the session: a Station DO of that ID in the store.
bool IsSessionStation(int32_t station) {
  if (station <= 0 || station > 0x3FFFFF) return false;
  const Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const uint32_t stationClass = Kit::DOCoreDDLDeclarations::Get().GetClassID(Kit::DOCoreDDLDeclarations::kStation);
  const Kit::DOHandle handle = Kit::DOHandle::Make(stationClass, static_cast<uint32_t>(station));
  return store != nullptr && store->Find(handle) != nullptr;
}

int64_t Now() { return Kit::Time::GetTime().GetValue(); }

bool IsPersonaHandle(Kit::DOHandle h) { return h.IsValid() && h.IsA(Kit::_DO_DOPersona::s_uiClassID); }

// The team byte of a persona held here; 255 when it is not.
uint8_t TeamOf(Kit::DOHandle persona) {
  if (persona.IsNull()) return DOSession::kNoTeam;
  Kit::DORef ref(persona);
  const DOPersona* p = ref.As<DOPersona>();
  return p != nullptr ? static_cast<uint8_t>(p->ds_team.m_value) : DOSession::kNoTeam;
}

// Handles of the personas in the store, in handle order.
template <class Visit>
void ForEachPersona(Visit visit) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (h.IsA(Kit::_DO_DOPersona::s_uiClassID) && all.Find(h) != nullptr) visit(h);
  }
}

// A request that arrived from another station came from the station that
// masters object, a DO of class classId held here; one run here (no call
// being dispatched) is the master's own.
bool FromMasterOf(Kit::DOHandle object, uint32_t classId) {
  const Kit::CallMethodOperation* call = Kit::CallMethodOperation::GetCurrent();
  if (call == nullptr) return true;
  if (object.IsNull()) return false;
  Kit::DORef ref(object);
  const Kit::DuplicatedObject* o = ref.GetTypedObject(classId);
  return o != nullptr && o->GetMasterStation().GetValue() == call->GetOrigin();
}

bool FromStationOf(Kit::DOHandle persona) { return FromMasterOf(persona, Kit::_DO_DOPersona::s_uiClassID); }

// The flag of a team byte; handle 0 for a byte that names no team.
Kit::DOHandle FlagOf(uint8_t team) {
  if (team == 0) return Kit::g_hFlagTeam0.GetHandle();
  if (team == 1) return Kit::g_hFlagTeam1.GetHandle();
  return Kit::DOHandle();
}

}  // namespace

void DOSession::SetStatsCaptureHooks(const StatsCaptureHooks& hooks) { s_hooks = hooks; }
void DOSession::SetScoreHooks(const ScoreHooks& hooks) { s_scoreHooks = hooks; }
void DOSession::SetAnnounceHooks(const AnnounceHooks& hooks) { s_announce = hooks; }

int32_t DOSession::GetCurrentMap(int32_t* nonce) const {
  const int32_t n = ds_map.m_loadNonce;
  if (nonce != nullptr) *nonce = n;
  const size_t count = ds_desc.m_mapCycle.Size();
  if (count == 0) return n;
  return ds_desc.m_mapCycle[static_cast<uint32_t>(n) % count];
}

ScoreCounters DOSession::GetPlayerScores(Kit::DOHandle persona) const {
  const auto at = ds_scores.m_players.find(persona);
  return at != ds_scores.m_players.end() ? at->second : ScoreCounters();
}

int16_t DOSession::GetScoreValue(const ScoreCounters& record) const {
  const ddl::ScoreWeights weights = s_scoreHooks.weights != nullptr ? s_scoreHooks.weights() : ddl::ScoreWeights();
  return ddl::PlayerScore(record, ds_desc.m_gameType, weights);
}

void DOSession::BuildRanking(int32_t n, Kit::DOHandle* handles, ScoreCounters* records) const {
  if (n <= 0 || handles == nullptr) return;
  struct Place {
    Kit::DOHandle handle;
    ScoreCounters record;
    int16_t score;
  };
  std::vector<Place> places;
  places.reserve(static_cast<size_t>(n));
  ForEachPersona([&](Kit::DOHandle h) {
    const ScoreCounters record = GetPlayerScores(h);
    const int16_t s = GetScoreValue(record);
    const int16_t d = ddl::Deaths(record);
    size_t j = 0;
    for (; j < places.size(); ++j) {
      const Place& p = places[j];
      const int16_t pd = ddl::Deaths(p.record);
      if (p.score < s || (p.score == s && pd > d) || (p.score == s && pd == d && p.handle.GetValue() < h.GetValue()))
        break;
    }
    if (j >= static_cast<size_t>(n)) return;
    places.insert(places.begin() + static_cast<std::ptrdiff_t>(j), Place{h, record, s});
    if (places.size() > static_cast<size_t>(n)) places.pop_back();
  });
  for (int32_t i = 0; i < n; ++i) {
    const bool filled = static_cast<size_t>(i) < places.size();
    handles[i] = filled ? places[i].handle : Kit::DOHandle();
    if (records != nullptr) records[i] = filled ? places[i].record : ScoreCounters();
  }
}

int32_t DOSession::GetRank(Kit::DOHandle persona) const {
  Kit::DOHandle ranking[kRankingSize];
  BuildRanking(kRankingSize, ranking);
  for (int32_t i = 0; i < kRankingSize; ++i) {
    if (!ranking[i].IsNull() && ranking[i] == persona) return i;
  }
  return kRankingSize;
}

int16_t DOSession::GetScoreAtPlace(int32_t place) const {
  if (place < 0) return 0;
  // Places beyond the session's possible players are as empty as any.
  const int32_t n = place < 255 ? place + 1 : 256;
  std::vector<Kit::DOHandle> handles(static_cast<size_t>(n));
  std::vector<ScoreCounters> records(static_cast<size_t>(n));
  BuildRanking(n, handles.data(), records.data());
  for (int32_t i = n - 1; i >= 0; --i) {
    if (!handles[static_cast<size_t>(i)].IsNull()) return GetScoreValue(records[static_cast<size_t>(i)]);
  }
  return 0;
}

void DOSession::EndRound(int8_t team, Kit::DOHandle individual) {
  if (!IsADuplicationMaster()) return;
  ds_map.m_roundWinnerTeam = team;
  ds_map.m_roundWinnerIndividual = individual;
  ds_map.m_roundState = 1;
  ds_map.m_endTime = Now() + kRoundPauseMs;
  ds_map.MarkChanged();
  RequestUpdate(&ds_map);
}

void DOSession::StartRound() {
  if (!IsADuplicationMaster()) return;
  ds_scores.m_players.clear();
  ds_scores.m_teams[0] = ScoreCounters();
  ds_scores.m_teams[1] = ScoreCounters();
  ScoresChanged();
  ds_map.m_roundState = 0;
  ds_map.m_loadNonce = ds_map.m_loadNonce + 1;
  ds_map.m_endTime = Now() + ds_desc.m_nTimeLimit;
  ds_map.MarkChanged();
  RequestUpdate(&ds_map);
}

void DOSession::PurgeScores() {
  if (!IsADuplicationMaster()) return;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  bool changed = false;
  for (auto it = ds_scores.m_players.begin(); it != ds_scores.m_players.end();) {
    const bool present = store != nullptr && IsPersonaHandle(it->first) && store->Find(it->first) != nullptr;
    if (present) {
      ++it;
    } else {
      it = ds_scores.m_players.erase(it);
      changed = true;
    }
  }
  if (changed) ScoresChanged();
}

void DOSession::ScoresChanged() {
  ds_scores.MarkChanged();
  RequestUpdate(&ds_scores);
}

bool DOSession::RecordScoreForDeath(Kit::DOHandle victim, Kit::DOHandle killer, uint32_t detail) {
  Kit::RMCContext call;
  call.SetFlag(kToMaster);
  return CallRMCRecordScoreForDeath(call, victim, TeamOf(victim), killer, TeamOf(killer), detail);
}

bool DOSession::RecordScoreForFlagCapture(uint8_t flagTeam, Kit::DOHandle persona, uint8_t team) {
  Kit::RMCContext call;
  call.SetFlag(kToMaster);
  return CallRMCRecordScoreForFlagCapture(call, flagTeam, persona, team);
}

bool DOSession::RecordScoreForBombExplosion(Kit::DOHandle persona, uint8_t team) {
  Kit::RMCContext call;
  call.SetFlag(kToMaster);
  return CallRMCRecordScoreForBombExplosion(call, persona, team);
}

bool DOSession::AnnounceFlagEvent(uint8_t event, uint8_t flagTeam, Kit::DOHandle persona, uint8_t team) {
  Kit::RMCContext call;
  call.SetFlag(kBroadcast);
  return CallRMCAnnounceFlagEvent(call, event, flagTeam, persona, team);
}

bool DOSession::AnnounceHunterTokenEvent(uint8_t event, Kit::DOHandle persona) {
  Kit::RMCContext call;
  call.SetFlag(kBroadcast);
  return CallRMCAnnounceHunterTokenEvent(call, event, persona);
}

bool DOSession::AnnounceBombEvent(uint8_t event, Kit::DOHandle persona, uint8_t team) {
  Kit::RMCContext call;
  call.SetFlag(kBroadcast);
  return CallRMCAnnounceBombEvent(call, event, persona, team);
}

void DOSession::RMCRecordScoreForDeath(Kit::DOHandle& victim, uint8_t victimTeam, Kit::DOHandle& killer,
                                       uint8_t killerTeam, uint32_t detail) {
  if (!ddl::OnMaster(kScoreDeath, *this)) return;
  if (ds_map.m_roundState != 0) return;
  if (!IsPersonaHandle(victim)) {
    ddl::Refuse(kScoreDeath, GetHandle(), "the victim is no persona");
    return;
  }
  if (!killer.IsNull() && !IsPersonaHandle(killer)) {
    ddl::Refuse(kScoreDeath, GetHandle(), "the killer is no persona");
    return;
  }
  if (!FromStationOf(victim)) {
    ddl::Refuse(kScoreDeath, GetHandle(), "not from the victim's station");
    return;
  }
  const int32_t type = ds_desc.m_gameType;
  const bool teamGame = ddl::IsTeamGame(type);
  auto& teams = ds_scores.m_teams;
  ++ds_scores.m_players[victim].deaths;
  // A team byte that names neither team (a persona not here) has no record.
  if (teamGame && victimTeam < 2) ++teams[victimTeam].deaths;
  int32_t leadBefore = -1, leadAfter = -1;
  if (!killer.IsNull()) {
    const bool self = victim == killer;
    const bool penalty = self || (type != ddl::kTypeDM && victimTeam == killerTeam);
    ScoreCounters& k = ds_scores.m_players[killer];
    if (penalty) ++k.suicides;
    else ++k.kills;
    if (teamGame) {
      leadBefore = ddl::LeadingTeam(type, teams[0], teams[1]);
      const bool countsForTeam = !self || (ds_desc.m_gameModFlags & 0x01) != 0;
      if (countsForTeam && killerTeam < 2) {
        if (penalty) ++teams[killerTeam].suicides;
        else ++teams[killerTeam].kills;
      }
      leadAfter = ddl::LeadingTeam(type, teams[0], teams[1]);
    }
    if (type == ddl::kTypeHNT && !penalty && victimTeam == 1) ++k.objectives;
  }
  ScoresChanged();
  Kit::RMCContext announce;
  announce.SetFlag(kBroadcast);
  CallRMCAnnounceDeath(announce, victim, victimTeam, killer, killerTeam, detail);
  if (type == ddl::kTypeTDM && leadBefore != leadAfter) {
    Kit::RMCContext lead;
    lead.SetFlag(kBroadcast);
    CallRMCAnnounceTDMLeadChange(lead, static_cast<uint8_t>(leadAfter));
  }
  if (s_scoreHooks.scoreUpkeep != nullptr) s_scoreHooks.scoreUpkeep();
}

void DOSession::AddObjectivePoint(const char* call, Kit::DOHandle persona, uint8_t team) {
  if (!ddl::OnMaster(call, *this)) return;
  if (ds_map.m_roundState != 0) return;
  if (!persona.IsNull() && !IsPersonaHandle(persona)) {
    ddl::Refuse(call, GetHandle(), "no persona");
    return;
  }
  if (!persona.IsNull()) ++ds_scores.m_players[persona].objectives;
  if (team < 2) ++ds_scores.m_teams[team].objectives;
  ScoresChanged();
  if (s_scoreHooks.scoreUpkeep != nullptr) s_scoreHooks.scoreUpkeep();
}

// A capture is scored by the captured flag's master, an explosion by the
// bomb's: a claim from any other station is refused.
void DOSession::RMCRecordScoreForFlagCapture(uint8_t flagTeam, Kit::DOHandle& persona, uint8_t team) {
  if (!ddl::OnMaster(kScoreFlag, *this)) return;
  if (!FromMasterOf(FlagOf(flagTeam), Kit::_DO_DOFlag::s_uiClassID)) {
    ddl::Refuse(kScoreFlag, GetHandle(), "not from the flag's master");
    return;
  }
  // A flag is captured for one of the two teams, never for none.
  if (team > 1) {
    ddl::Refuse(kScoreFlag, GetHandle(), "no such team");
    return;
  }
  AddObjectivePoint(kScoreFlag, persona, team);
}

void DOSession::RMCRecordScoreForBombExplosion(Kit::DOHandle& persona, uint8_t team) {
  if (!ddl::OnMaster(kScoreBomb, *this)) return;
  if (!FromMasterOf(Kit::g_hBomb.GetHandle(), Kit::_DO_DOBomb::s_uiClassID)) {
    ddl::Refuse(kScoreBomb, GetHandle(), "not from the bomb's master");
    return;
  }
  AddObjectivePoint(kScoreBomb, persona, team);
}

namespace {

bool Announcing() { return s_announce.mapRunning != nullptr && s_announce.mapRunning(); }

int32_t TeamValue(uint8_t team) { return team == DOSession::kNoTeam ? -1 : team; }

// A persona named by an announcement; 0 (the kit's error recorded) when it
// does not resolve here.
Kit::DOHandle ResolvedPersona(Kit::DOHandle persona) {
  if (persona.IsNull()) return persona;
  Kit::DORef ref(persona);
  return ref.As<DOPersona>() != nullptr ? persona : Kit::DOHandle();
}

}  // namespace

void DOSession::RMCAnnounceDeath(Kit::DOHandle& victim, uint8_t victimTeam, Kit::DOHandle& killer,
                                 uint8_t killerTeam, uint32_t detail) {
  if (!Announcing() || s_announce.death == nullptr) return;
  const Kit::DOHandle v = ResolvedPersona(victim), k = ResolvedPersona(killer);
  const bool dm = ds_desc.m_gameType == ddl::kTypeDM;
  const bool penalty = !killer.IsNull() && (victim == killer || (!dm && victimTeam == killerTeam));
  s_announce.death(v, dm ? -1 : TeamValue(victimTeam), k, dm ? -1 : TeamValue(killerTeam), penalty, detail);
}

void DOSession::RMCAnnounceTDMLeadChange(uint8_t team) {
  if (Announcing() && s_announce.teamLead != nullptr) s_announce.teamLead(TeamValue(team));
}

void DOSession::RMCAnnounceFlagEvent(uint8_t event, uint8_t flagTeam, Kit::DOHandle& persona, uint8_t team) {
  if (Announcing() && s_announce.flagEvent != nullptr)
    s_announce.flagEvent(event, TeamValue(flagTeam), ResolvedPersona(persona), TeamValue(team));
}

void DOSession::RMCAnnounceBombEvent(uint8_t event, Kit::DOHandle& persona, uint8_t team) {
  if (Announcing() && s_announce.bombEvent != nullptr)
    s_announce.bombEvent(event, ResolvedPersona(persona), TeamValue(team));
}

void DOSession::RMCAnnounceHunterTokenEvent(uint8_t event, Kit::DOHandle& persona) {
  if (Announcing() && s_announce.tokenEvent != nullptr) s_announce.tokenEvent(event, ResolvedPersona(persona));
}

void DOSession::RMCInitiateStatsCapture(int32_t capture, int64_t endTime) {
  if (s_hooks.start != nullptr) s_hooks.start(capture, endTime);
}

bool DOSession::ReturnStatsCapture(int32_t capture, const uint32_t (&record)[23]) {
  std::array<int32_t, 23> stats;
  for (size_t i = 0; i < stats.size(); ++i) stats[i] = static_cast<int32_t>(record[i]);
  const int32_t station = static_cast<int32_t>(Kit::LocalStationHandle::Get().GetSerial());
  Kit::RMCContext call;
  call.SetFlag(kReport);
  return CallRMCReturnStatsCapture(call, station, capture, stats);
}

void DOSession::RMCReturnStatsCapture(int32_t station, int32_t capture, const std::array<int32_t, 23>& stats) {
  if (!ddl::OnMaster(kReturnStats, *this)) return;
  // The file is named after the station: only a station of the session
  // gets one, and only from itself (one run here is the master's own).
  if (!IsSessionStation(station)) {
    ddl::Refuse(kReturnStats, GetHandle(), "no such station");
    return;
  }
  const Kit::CallMethodOperation* call = Kit::CallMethodOperation::GetCurrent();
  if (call != nullptr && Kit::DOHandle(call->GetOrigin()).GetSerial() != static_cast<uint32_t>(station)) {
    ddl::Refuse(kReturnStats, GetHandle(), "another station's report");
    return;
  }
  if (s_hooks.report == nullptr) return;
  uint32_t record[23];
  for (size_t i = 0; i < stats.size(); ++i) record[i] = static_cast<uint32_t>(stats[i]);
  s_hooks.report(station, capture, record);
}
