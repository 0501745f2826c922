// The session object's score records and ranking, and the master's round
// upkeep, on a started kit where this station masters the match: deaths
// and captures counted by game type, rounds that end at their score or
// time limit with the right winner, the pause and the next round.
#include <gtest/gtest.h>

#include <vector>

#include "../net/objdup/ObjDupFixture.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "mp/MPGame.h"
#include "mp/NetObjectManager.h"
#include "net/ddl/GameDDL.h"
#include "support/EeRunner.h"
#include "ui/UIDataStore.h"

namespace {

using console::test::RunOnEe;

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

// The session clock as the test sets it.
struct TestClock : Kit::ClockSource {
  int64_t now = 1000;
  Kit::Time GetTime() override { return Kit::Time(now); }
};

template <class T>
T* Master(uint32_t classId) {
  auto* o = static_cast<T*>(Kit::DuplicatedObject::Create(classId, 0));
  if (o != nullptr && !o->Publish(0)) return nullptr;
  return o;
}

// A started kit with the match's session object mastered here, the
// upkeep's hooks installed as a running session has them, and a clock.
struct Match {
  objdup_test::KitScope kit{false, &RegisterGame};
  TestClock clock;
  DOSession* session = nullptr;

  Match(int8_t gameType, uint8_t scoreLimit, int32_t timeLimitMs) {
    Kit::InstallClock(&clock);
    if (!kit.IsValid() || kit.StartSession() == nullptr) return;
    session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    if (session == nullptr) return;
    session->ds_desc.m_gameType = gameType;
    session->ds_desc.m_nScoreLimit = scoreLimit;
    session->ds_desc.m_nTimeLimit = timeLimitMs;
    session->ds_desc.m_mapCycle.Append(11);
    session->ds_desc.m_mapCycle.Append(22);
    session->ds_map.m_endTime = clock.now + timeLimitMs;
    if (!session->Publish(0)) session = nullptr;
    NetObjectManager::Create();
  }
  ~Match() {
    NetObjectManager::Destroy();
    Kit::InstallClock(nullptr);
  }
  Kit::DOHandle Persona(int8_t team) {
    DOPersona* p = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    if (p == nullptr) return Kit::DOHandle();
    p->ds_team.m_value = team;
    return p->GetHandle();
  }
  void Death(Kit::DOHandle victim, Kit::DOHandle killer) {
    Kit::DOHandle v = victim, k = killer;
    const auto team = [](Kit::DOHandle h) -> uint8_t {
      Kit::DORef ref(h);
      const DOPersona* p = ref.As<DOPersona>();
      return p != nullptr ? static_cast<uint8_t>(p->ds_team.m_value) : 255;
    };
    session->RMCRecordScoreForDeath(v, team(victim), k, killer.IsNull() ? 255 : team(killer), 0);
  }
};

std::vector<int> Counters(const ScoreCounters& r) { return {r.deaths, r.kills, r.suicides, r.objectives}; }

// Who counts what for a death, by game type and friendly-fire setting.
TEST(SessionScores, DeathsCountByGameType) {
  RunOnEe([] {
    const struct {
      int8_t type;
      uint8_t modFlags;
      int victimTeam, killerTeam;
      bool suicide, world;
      std::vector<int> victim, killer, team0, team1;
    } cases[] = {
        // dm: equal team bytes are no team kill, and there are no team records.
        {0, 0, 0, 0, false, false, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // tdm: a kill of the other team, and one of the own team.
        {1, 0, 0, 1, false, false, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {1, 0, 1, 1, false, false, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 1, 0}},
        // tdm suicide: the team only loses the death, unless friendly fire is on.
        {1, 0, 0, 0, true, false, {1, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {1, 1, 0, 0, true, false, {1, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}},
        // The world's kill: only the death.
        {2, 0, 1, 0, false, true, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        // hnt: no team records; the killer of a team-1 victim gets a point.
        {5, 0, 1, 0, false, false, {1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {5, 0, 0, 1, false, false, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
      Match m(c.type, 50, 0);
      ASSERT_NE(m.session, nullptr);
      m.session->ds_desc.m_gameModFlags = c.modFlags;
      const Kit::DOHandle victim = m.Persona(static_cast<int8_t>(c.victimTeam));
      const Kit::DOHandle killer = c.suicide ? victim : m.Persona(static_cast<int8_t>(c.killerTeam));
      m.Death(victim, c.world ? Kit::DOHandle() : killer);
      const std::string label = "type " + std::to_string(c.type) + " flags " + std::to_string(c.modFlags);
      EXPECT_EQ(Counters(m.session->GetPlayerScores(victim)), c.victim) << label;
      if (!c.suicide) {
        EXPECT_EQ(Counters(m.session->GetPlayerScores(killer)), c.killer) << label;
      }
      EXPECT_EQ(Counters(m.session->ds_scores.m_teams[0]), c.team0) << label;
      EXPECT_EQ(Counters(m.session->ds_scores.m_teams[1]), c.team1) << label;
      EXPECT_EQ(m.session->ds_scores.m_byChanged, 1) << label;
    }
  });
}

// What the master refuses: reports while the round is over, a victim that
// is no persona, a killer of another class; and a duplica counts nothing.
TEST(SessionScores, RefusedReportsChangeNothing) {
  RunOnEe([] {
    Match m(1, 50, 0);
    ASSERT_NE(m.session, nullptr);
    const Kit::DOHandle a = m.Persona(0), b = m.Persona(1);
    Kit::DOHandle notPersona = m.session->GetHandle();
    Kit::DOHandle none;
    m.session->RMCRecordScoreForDeath(notPersona, 0, none, 255, 0);
    Kit::DOHandle victim = a;
    m.session->RMCRecordScoreForDeath(victim, 0, notPersona, 1, 0);
    // A team byte that names no team touches no team record.
    Kit::DOHandle killer = b;
    m.session->RMCRecordScoreForDeath(victim, 7, killer, 200, 0);
    EXPECT_EQ(Counters(m.session->GetPlayerScores(a)), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(Counters(m.session->GetPlayerScores(b)), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(Counters(m.session->ds_scores.m_teams[0]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Counters(m.session->ds_scores.m_teams[1]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(m.session->ds_scores.m_players.size(), 2u);
    m.session->EndRound(0, Kit::DOHandle());
    m.Death(a, b);
    m.session->RMCRecordScoreForFlagCapture(1, killer, 1);
    EXPECT_EQ(Counters(m.session->GetPlayerScores(a)), (std::vector<int>{1, 0, 0, 0})) << "the round is over";
    // A copy that is no master.
    DOSession copy;
    copy.RMCRecordScoreForDeath(victim, 0, killer, 1, 0);
    copy.EndRound(1, Kit::DOHandle());
    EXPECT_TRUE(copy.ds_scores.m_players.empty());
    EXPECT_EQ(copy.ds_map.m_roundState, 0);
  });
}

// Ranking: score, then fewer deaths, then the larger handle; the rank and
// the score at a place.
TEST(SessionScores, RankingOrdersScoresDeathsAndHandles) {
  RunOnEe([] {
    Match m(0, 50, 0);
    ASSERT_NE(m.session, nullptr);
    const Kit::DOHandle p[4] = {m.Persona(0), m.Persona(0), m.Persona(0), m.Persona(0)};
    auto& players = m.session->ds_scores.m_players;
    players[p[0]] = ScoreCounters{2, 5, 0, 0};  // 5, 2 deaths
    players[p[1]] = ScoreCounters{1, 5, 0, 0};  // 5, 1 death
    players[p[2]] = ScoreCounters{0, 3, 0, 0};  // 3, no deaths
    // p[3] has no record: 0, no deaths.
    Kit::DOHandle ranking[5];
    ScoreCounters records[5];
    m.session->BuildRanking(5, ranking, records);
    EXPECT_EQ(std::vector<uint32_t>(ranking, ranking + 5), (std::vector<uint32_t>{p[1], p[0], p[2], p[3], 0}));
    EXPECT_EQ(records[0].deaths, 1);
    EXPECT_EQ(m.session->GetRank(p[2]), 2);
    EXPECT_EQ(m.session->GetRank(Kit::DOHandle()), DOSession::kRankingSize);
    EXPECT_EQ(m.session->GetScoreAtPlace(1), 5);
    EXPECT_EQ(m.session->GetScoreAtPlace(9), 0) << "the last filled place: p[3]'s 0";
    players.erase(p[3]);
    players[p[2]] = ScoreCounters{1, 5, 0, 0};
    m.session->BuildRanking(2, ranking);
    EXPECT_EQ(ranking[0], std::max(p[1], p[2])) << "all equal: the larger handle first";
  });
}

// The round ends at the score limit, by game type, with the right winner;
// a limit of 0 is none.
TEST(RoundUpkeep, RoundsEndAtTheScoreLimit) {
  RunOnEe([] {
    const struct {
      int8_t type;
      uint8_t limit;
      int kills;  // by persona a (team 1) of persona b (team 0)
      int8_t winnerTeam;
      bool individual;
    } cases[] = {
        {0, 3, 2, 0, false},   // not yet
        {0, 3, 3, -1, true},   // dm: a reaches 3
        {1, 2, 2, 1, false},   // tdm: team 1 reaches 2
        {1, 0, 5, 0, false},   // no limit
        {0, 0, 3, 0, false},   // dm: no limit either
        {5, 0, 2, 0, false},   // hnt: none, though nobody has a point
        {5, 2, 2, -1, true},   // hnt: a's kills of team 0 are no points
    };
    for (const auto& c : cases) {
      Match m(c.type, c.limit, 0);
      ASSERT_NE(m.session, nullptr);
      const Kit::DOHandle a = m.Persona(1), b = m.Persona(0);
      for (int i = 0; i < c.kills; ++i) m.Death(b, a);
      const bool ended = c.winnerTeam != 0 || c.individual;
      const std::string label = "type " + std::to_string(c.type) + " limit " + std::to_string(c.limit);
      EXPECT_EQ(m.session->ds_map.m_roundState, ended ? 1 : 0) << label;
      if (!ended) continue;
      EXPECT_EQ(m.session->ds_map.m_roundWinnerTeam, c.winnerTeam) << label;
      EXPECT_EQ(m.session->ds_map.m_roundWinnerIndividual, c.individual ? a : Kit::DOHandle()) << label;
      EXPECT_EQ(m.session->ds_map.m_endTime, m.clock.now + DOSession::kRoundPauseMs) << label;
    }
  });
}

// A flag capture reaches the limit; the round's end sends the flags home
// to their inactive state, and the pause leads to the next round and map
// with every score cleared.
TEST(RoundUpkeep, CapturesEndTheRoundAndTheNextStartsAfterThePause) {
  RunOnEe([] {
    Match m(2, 1, 60000);
    ASSERT_NE(m.session, nullptr);
    DOFlag* flag = Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam1);
    ASSERT_NE(flag, nullptr);
    ASSERT_TRUE(flag->Publish(0));
    flag->ds_state.m_state = 2;
    flag->ds_state.m_hCarrier = Kit::DOHandle(0x1234);
    Kit::DOHandle a = m.Persona(0);
    EXPECT_EQ(m.session->GetCurrentMap(), 11);
    m.session->RMCRecordScoreForFlagCapture(1, a, 0);
    EXPECT_EQ(m.session->ds_map.m_roundState, 1);
    EXPECT_EQ(m.session->ds_map.m_roundWinnerTeam, 0);
    EXPECT_EQ(flag->ds_state.m_state, 0) << "reset";
    EXPECT_TRUE(flag->ds_state.m_hCarrier.IsNull());
    m.clock.now += DOSession::kRoundPauseMs - 1;
    NetObjectManager::UpdateRounds(false);
    EXPECT_EQ(m.session->ds_map.m_roundState, 1) << "still the pause";
    m.clock.now += 1;
    NetObjectManager::UpdateRounds(false);
    EXPECT_EQ(m.session->ds_map.m_roundState, 0);
    EXPECT_EQ(m.session->ds_map.m_loadNonce, 1);
    EXPECT_EQ(m.session->GetCurrentMap(), 22) << "the cycle's next map";
    EXPECT_EQ(m.session->ds_map.m_endTime, m.clock.now + 60000);
    EXPECT_TRUE(m.session->ds_scores.m_players.empty());
    EXPECT_EQ(Counters(m.session->ds_scores.m_teams[0]), (std::vector<int>{0, 0, 0, 0}));
  });
}

// At the time limit the round ends with the winner of the game type: the
// better team, then its tie-break, or the best player; a round without a
// time limit runs on.
TEST(RoundUpkeep, RoundsEndAtTheTimeLimit) {
  RunOnEe([] {
    const struct {
      int8_t type;
      int32_t timeLimit;
      ScoreCounters team0, team1;
      int8_t winnerTeam;  // -2: the round runs on
    } cases[] = {
        {1, 30000, {0, 3, 0, 0}, {0, 2, 0, 0}, 0},
        {1, 30000, {4, 2, 0, 0}, {3, 2, 0, 0}, 1},   // level: fewer deaths
        {1, 30000, {3, 2, 0, 0}, {3, 2, 0, 0}, -1},  // level again: nobody
        {6, 30000, {0, 9, 0, 1}, {0, 0, 0, 2}, 1},   // dem: the bombs count
        {2, 30000, {0, 4, 1, 1}, {0, 2, 0, 1}, 0},   // ctf level: kills less penalties
        {1, 0, {0, 3, 0, 0}, {0, 0, 0, 0}, -2},      // no time limit
    };
    for (const auto& c : cases) {
      Match m(c.type, 100, c.timeLimit);
      ASSERT_NE(m.session, nullptr);
      m.session->ds_scores.m_teams[0] = c.team0;
      m.session->ds_scores.m_teams[1] = c.team1;
      m.clock.now += c.timeLimit - 1;
      NetObjectManager::UpdateRounds(false);
      EXPECT_EQ(m.session->ds_map.m_roundState, 0) << "a millisecond early";
      m.clock.now += 1;
      NetObjectManager::UpdateRounds(false);
      const std::string label = "type " + std::to_string(c.type);
      if (c.winnerTeam == -2) {
        EXPECT_EQ(m.session->ds_map.m_roundState, 0) << label;
        NetObjectManager::UpdateRounds(true);
        EXPECT_EQ(m.session->ds_map.m_roundState, 1) << "forced";
        continue;
      }
      EXPECT_EQ(m.session->ds_map.m_roundState, 1) << label;
      EXPECT_EQ(m.session->ds_map.m_roundWinnerTeam, c.winnerTeam) << label;
    }
    // dm: the best player wins at the time.
    Match m(0, 100, 5000);
    ASSERT_NE(m.session, nullptr);
    const Kit::DOHandle a = m.Persona(0), b = m.Persona(0);
    m.Death(a, b);
    m.clock.now += 5000;
    NetObjectManager::UpdateRounds(false);
    EXPECT_EQ(m.session->ds_map.m_roundWinnerIndividual, b);
    EXPECT_EQ(m.session->ds_map.m_roundWinnerTeam, -1);
  });
}

// The ended round's winner as a station names it: a team at once, nobody
// at once, and a player only once its persona is here; a station that
// joins during the pause holds the session object before the personas.
TEST(RoundUpkeep, AStationNamesTheWinnerOnceItHoldsTheWinningPersona) {
  RunOnEe([] {
    Match m(0, 100, 5000);
    ASSERT_NE(m.session, nullptr);
    ASSERT_NE(m.kit.AddStation(2), nullptr);
    const Kit::DOHandle absent = Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 0x345);
    int32_t team = 5;
    const DOPersona* persona = nullptr;
    const struct {
      const char* what;
      int8_t team;
      Kit::DOHandle individual;
      bool named;
      int32_t namedTeam;
    } rows[] = {
        {"team 1", 1, Kit::DOHandle(), true, 1},
        {"team 0", 0, Kit::DOHandle(), true, 0},
        {"nobody", static_cast<int8_t>(DOSession::kNoTeam), Kit::DOHandle(), true, -1},
        {"a player not here yet", static_cast<int8_t>(DOSession::kNoTeam), absent, false, -1},
    };
    for (const auto& row : rows) {
      m.session->EndRound(row.team, row.individual);
      EXPECT_EQ(MPGame::GetRoundWinnerHere(team, persona), row.named) << row.what;
      EXPECT_EQ(team, row.namedTeam) << row.what;
      EXPECT_EQ(persona, nullptr) << row.what;
    }
    // The winner's persona arrives from its station.
    Kit::DuplicatedObject* arrived = Kit::DOCore::CreateDuplicaInstance(absent, objdup_test::Station(2), 2);
    ASSERT_NE(arrived, nullptr);
    ASSERT_TRUE(arrived->StartAddDuplica(nullptr, objdup_test::Station(2)));
    EXPECT_TRUE(MPGame::GetRoundWinnerHere(team, persona));
    EXPECT_EQ(persona, arrived);
    EXPECT_EQ(team, -1);
    // A winner that is no persona is not named as one.
    m.session->EndRound(static_cast<int8_t>(DOSession::kNoTeam), objdup_test::Station(2));
    EXPECT_FALSE(MPGame::GetRoundWinnerHere(team, persona));
    EXPECT_EQ(persona, nullptr);
  });
}

// Assault: a destroyed base gives the other team the round at once; at the
// time the healthier base wins.
TEST(RoundUpkeep, AssaultBasesDecide) {
  RunOnEe([] {
    for (int destroyed = 0; destroyed < 3; ++destroyed) {
      Match m(3, 5, 20000);
      ASSERT_NE(m.session, nullptr);
      DOAssaultBase* bases[2] = {Kit::_DO_DOAssaultBase::CreateWellKnownDO(Kit::g_hAssaultBaseTeam0),
                                 Kit::_DO_DOAssaultBase::CreateWellKnownDO(Kit::g_hAssaultBaseTeam1)};
      for (DOAssaultBase* b : bases) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->Publish(0));
        b->ds_state.m_state = 1;
      }
      bases[0]->ds_state.m_healthPct = 40;
      bases[1]->ds_state.m_healthPct = 70;
      if (destroyed < 2) bases[destroyed]->ds_state.m_state = 2;
      NetObjectManager::UpdateRounds(false);
      if (destroyed < 2) {
        EXPECT_EQ(m.session->ds_map.m_roundState, 1);
        EXPECT_EQ(m.session->ds_map.m_roundWinnerTeam, destroyed ^ 1);
        EXPECT_EQ(bases[0]->ds_state.m_state, 0) << "deactivated";
        continue;
      }
      EXPECT_EQ(m.session->ds_map.m_roundState, 0);
      m.clock.now += 20000;
      NetObjectManager::UpdateRounds(false);
      EXPECT_EQ(m.session->ds_map.m_roundWinnerTeam, 1) << "the healthier base";
    }
  });
}

// The objective states the HUD asks for: the flags, the bomb, the hunter
// token and the bases; defaults while their objects are not here.
TEST(ObjectiveStates, FlagsBombTokenAndBases) {
  RunOnEe([] {
    Match m(2, 5, 60000);
    ASSERT_NE(m.session, nullptr);
    EXPECT_EQ(MPGame::GetFlagState(0), 0) << "no flag here";
    EXPECT_EQ(MPGame::GetBombState(), 0);
    EXPECT_EQ(MPGame::GetBombTeam(), -1);
    EXPECT_EQ(MPGame::GetBombTargetTeam(), -1);
    EXPECT_TRUE(MPGame::GetHunterTokenCarrier().IsNull());
    EXPECT_EQ(MPGame::GetBaseHealth(1), 100) << "not in a session";
    DOFlag* flags[2] = {Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam0),
                        Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam1)};
    DOBomb* bomb = Kit::_DO_DOBomb::CreateWellKnownDO(Kit::g_hBomb);
    DOHunterToken* token = Kit::_DO_DOHunterToken::CreateWellKnownDO(Kit::g_hHunterToken);
    ASSERT_TRUE(flags[0] && flags[1] && bomb && token);
    for (Kit::DuplicatedObject* o : {static_cast<Kit::DuplicatedObject*>(flags[0]),
                                     static_cast<Kit::DuplicatedObject*>(flags[1]),
                                     static_cast<Kit::DuplicatedObject*>(bomb),
                                     static_cast<Kit::DuplicatedObject*>(token)})
      ASSERT_TRUE(o->Publish(0));
    const Kit::DOHandle someone(Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 7));
    const struct {
      int8_t stored;
      int32_t shown;
    } flagStates[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {9, 0}};
    for (const auto& f : flagStates) {
      flags[1]->ds_state.m_state = f.stored;
      flags[1]->ds_state.m_hCarrier = f.stored == 2 ? someone : Kit::DOHandle();
      EXPECT_EQ(MPGame::GetFlagState(1), f.shown) << int(f.stored);
      EXPECT_EQ(MPGame::GetFlagState(0), 0) << "the other team's flag";
    }
    const struct {
      uint8_t stored;
      int32_t shown;
      float seconds;
    } bombStates[] = {{0, 0, 0.0f}, {1, 0, 2.5f}, {2, 1, 2.5f}, {3, 3, 2.5f}, {4, 4, 12.0f}, {5, 5, 2.5f}, {6, 0, 2.5f}};
    bomb->ds_state.m_countdown = 2500;
    bomb->ds_state.m_stateTime = m.clock.now + 12000;
    bomb->ds_state.m_nCarrierTeam = 1;
    bomb->ds_state.m_hCarrier = someone;
    for (const auto& b : bombStates) {
      bomb->ds_state.m_state = b.stored;
      EXPECT_EQ(MPGame::GetBombState(), b.shown) << int(b.stored);
      if (b.stored != 0) {
        EXPECT_FLOAT_EQ(MPGame::GetBombTime(), b.seconds) << int(b.stored);
      }
    }
    m.clock.now += 20000;
    bomb->ds_state.m_state = 4;
    EXPECT_EQ(MPGame::GetBombTime(), 0.0f) << "never below 0";
    EXPECT_EQ(MPGame::GetBombTeam(), 1);
    EXPECT_EQ(MPGame::GetBombTargetTeam(), 0);
    token->ds_state.m_hCarrier = someone;
    EXPECT_EQ(MPGame::GetHunterTokenCarrier(), someone);
    // Round clock and winners.
    m.session->ds_map.m_endTime = m.clock.now + 1500;
    EXPECT_FLOAT_EQ(MPGame::GetRoundTimeLeft(), 1.5f);
    EXPECT_TRUE(MPGame::HasTimeLimit());
    m.session->EndRound(1, Kit::DOHandle());
    EXPECT_EQ(MPGame::GetRoundState(), 1);
    EXPECT_EQ(MPGame::GetRoundWinnerTeam(), 1);
    // The HUD's loadout switches: ids 511 to 516 are bits 4, 5, 0, 1, 3, 2.
    UIDataStore::Create();
    m.session->ds_desc.m_loadouts = 0x15;
    MPGame::PublishLoadouts();
    const int32_t shown[6] = {1, 0, 1, 0, 0, 1};
    for (uint32_t i = 0; i < 6; ++i) {
      ASSERT_NE(UIDataStore::Get()->GetValue(511 + i), nullptr);
      EXPECT_EQ(UIDataStore::Get()->GetValue(511 + i)->current, shown[i]) << 511 + i;
    }
    MPGame::ClearLoadouts();
    EXPECT_EQ(UIDataStore::Get()->GetValue(511), nullptr);
    UIDataStore::Destroy();
  });
}

}  // namespace
