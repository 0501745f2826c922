// The session master's score and round upkeep, and the session's
// advertised attributes, run once a frame after the network's update.
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Product/KitGlue.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionDescription.h"
#include "mp/MPGame.h"
#include "mp/MatchSettings.h"
#include "mp/NetObjectManager.h"
#include "mp/SessionAttributes.h"
#include "net/ddl/GameDDL.h"

namespace {

// The session object when this station masters it; null otherwise (a
// session not here is reported to the kit's error record).
DOSession* MasteredSession(Kit::DORef& ref) {
  ref = Kit::g_hSession.GetHandle();
  DOSession* session = ref.As<DOSession>();
  return session != nullptr && session->IsADuplicationMaster() ? session : nullptr;
}

bool Passed(int64_t time) { return Kit::Time::GetTime().GetValue() >= time; }

// A well-known objective this station masters, reset by reset.
template <class T, class Reset>
void ResetObjective(Kit::WKHandle& handle, Reset reset) {
  Kit::DORef ref(handle.GetHandle());
  T* object = ref.As<T>();
  if (object == nullptr || !object->IsADuplicationMaster()) return;
  reset(*object);
}

void ResetFlag(DOFlag& flag) { flag.Reset(); }

void ResetObjectives(int32_t gameType) {
  switch (gameType) {
    case ddl::kTypeCTF:
    case ddl::kTypeSTF:
      ResetObjective<DOFlag>(Kit::g_hFlagTeam0, &ResetFlag);
      ResetObjective<DOFlag>(Kit::g_hFlagTeam1, &ResetFlag);
      break;
    case ddl::kTypeHNT:
      ResetObjective<DOHunterToken>(Kit::g_hHunterToken, [](DOHunterToken& token) { token.Reset(); });
      break;
    case ddl::kTypeDEM:
    case ddl::kTypeHOT:
      ResetObjective<DOBomb>(Kit::g_hBomb, [](DOBomb& bomb) { bomb.Reset(); });
      break;
    case ddl::kTypeAT:
    case ddl::kTypeTAT: {
      auto deactivate = [](DOAssaultBase& base) { base.Deactivate(); };
      ResetObjective<DOAssaultBase>(Kit::g_hAssaultBaseTeam0, deactivate);
      ResetObjective<DOAssaultBase>(Kit::g_hAssaultBaseTeam1, deactivate);
      if (gameType == ddl::kTypeTAT) {
        ResetObjective<DOAssaultPoints>(Kit::g_hAssaultPoints, [](DOAssaultPoints& points) { points.Reset(); });
      }
      break;
    }
    default:
      break;
  }
}

// The round's winning team at its end: the assault bases' health, or the
// team scores and then their tie-break. False when a base is not here yet.
bool DecideTeam(const DOSession& session, int32_t type, uint8_t& team) {
  team = DOSession::kNoTeam;
  if (type == ddl::kTypeAT || type == ddl::kTypeTAT) {
    Kit::DORef r0(Kit::g_hAssaultBaseTeam0.GetHandle());
    Kit::DORef r1(Kit::g_hAssaultBaseTeam1.GetHandle());
    const DOAssaultBase* b0 = r0.As<DOAssaultBase>();
    const DOAssaultBase* b1 = r1.As<DOAssaultBase>();
    if (b0 == nullptr || b1 == nullptr) return false;
    const uint8_t h0 = b0->ds_state.m_healthPct, h1 = b1->ds_state.m_healthPct;
    if (h1 < h0) team = 0;
    else if (h0 < h1) team = 1;
    return true;
  }
  const ScoreCounters& t0 = session.ds_scores.m_teams[0];
  const ScoreCounters& t1 = session.ds_scores.m_teams[1];
  const int32_t s0 = MPGame::GetTeamScore(t0, type), s1 = MPGame::GetTeamScore(t1, type);
  const int32_t b0 = MPGame::GetTeamTieBreak(t0, type), b1 = MPGame::GetTeamTieBreak(t1, type);
  if (s0 != s1) team = s0 > s1 ? 0 : 1;
  else if (b0 != b1) team = b0 > b1 ? 0 : 1;
  return true;
}

// An assault base of the team that lies destroyed.
bool BaseDestroyed(Kit::WKHandle& handle) {
  Kit::DORef ref(handle.GetHandle());
  const DOAssaultBase* base = ref.As<DOAssaultBase>();
  return base != nullptr && base->ds_state.m_state == DOAssaultBase::kDestroyed;
}

}  // namespace

void NetObjectManager::UpdateRounds(bool force) {
  UpdateSessionAttributes();
  NetKitGlue::Service(0);
  Kit::DORef ref;
  DOSession* session = MasteredSession(ref);
  if (session == nullptr) return;
  if (session->ds_map.m_roundState != 0) {
    if (session->ds_map.m_roundState == 1 && Passed(session->ds_map.m_endTime)) session->StartRound();
    return;
  }
  if (!force && (session->ds_desc.m_nTimeLimit == 0 || !Passed(session->ds_map.m_endTime))) {
    CheckScoreLimit();
    return;
  }
  const int32_t type = session->GetGameType();
  switch (type) {
    case ddl::kTypeDM:
    case ddl::kTypeHNT: {
      Kit::DOHandle best;
      session->BuildRanking(1, &best);
      FinishRound(DOSession::kNoTeam, best);
      break;
    }
    default: {
      uint8_t team = DOSession::kNoTeam;
      if (!DecideTeam(*session, type, team)) return;  // decided once the bases are here
      FinishRound(team, Kit::DOHandle());
      break;
    }
  }
}

bool NetObjectManager::CheckScoreLimit() {
  Kit::DORef ref;
  DOSession* session = MasteredSession(ref);
  if (session == nullptr || session->ds_map.m_roundState != 0) return false;
  const int32_t type = session->GetGameType();
  const int32_t limit = session->ds_desc.m_nScoreLimit;
  switch (type) {
    case ddl::kTypeDM:
    case ddl::kTypeHNT: {
      if (limit == 0) return false;
      Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
      if (store == nullptr) return false;
      const Kit::Selection& all = store->GetAllDOs();
      for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
        if (!h.IsA(Kit::_DO_DOPersona::s_uiClassID)) continue;
        if (MPGame::GetPlayerScore(session->GetPlayerScores(h), type) < limit) continue;
        FinishRound(DOSession::kNoTeam, h);
        return true;
      }
      return false;
    }
    case ddl::kTypeTDM:
    case ddl::kTypeCTF:
    case ddl::kTypeDEM:
    case ddl::kTypeSTF:
    case ddl::kTypeHOT:
      if (limit == 0) return false;
      for (uint8_t team = 0; team < 2; ++team) {
        if (MPGame::GetTeamScore(session->ds_scores.m_teams[team], type) < limit) continue;
        FinishRound(team, Kit::DOHandle());
        return true;
      }
      return false;
    case ddl::kTypeAT:
    case ddl::kTypeTAT:
      if (BaseDestroyed(Kit::g_hAssaultBaseTeam0)) {
        FinishRound(1, Kit::DOHandle());
        return true;
      }
      if (BaseDestroyed(Kit::g_hAssaultBaseTeam1)) {
        FinishRound(0, Kit::DOHandle());
        return true;
      }
      return false;
    default:
      return false;
  }
}

void NetObjectManager::FinishRound(uint8_t team, Kit::DOHandle individual) {
  Kit::DORef ref;
  DOSession* session = MasteredSession(ref);
  if (session == nullptr) return;
  session->EndRound(static_cast<int8_t>(team), individual);
  ResetObjectives(session->GetGameType());
}

// The lobby's view of the hosted match: its current map and how many take
// part. (A LAN session has no back-end match record to keep in step.)
void NetObjectManager::UpdateSessionAttributes() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr || Kit::Session::GetRole() != 1) return;
  Kit::SessionDescription* description = Kit::Session::GetLocalDescription();
  if (description == nullptr) return;
  uint32_t mapId = 0;
  {
    const DOSession* session = dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle()));
    if (session != nullptr) mapId = static_cast<uint32_t>(session->GetCurrentMap());
  }
  uint8_t count = 0;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (h.IsA(Kit::_DO_DOPersona::s_uiClassID)) ++count;
  }
  bool changed = false;
  if (ReadMapIdAttribute(*description) != mapId) {
    WriteMapIdAttribute(*description, mapId);
    changed = true;
  }
  if (ReadPlayerCountAttribute(*description) != count) {
    WritePlayerCountAttribute(*description, count);
    changed = true;
  }
  if (changed) Kit::Session::OnLocalDescriptionChange();
}
