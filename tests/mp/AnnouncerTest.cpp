// The announcer: its texts by event and team with the players' names put
// in, the voice line a listener of each team hears, the session object's
// announcements as every station receives them, and the rounds' ends and
// starts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../net/objdup/ObjDupFixture.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOCore.h"
#include "mp/LocalPlayer.h"
#include "mp/Announcer.h"
#include "mp/MPGame.h"
#include "mp/Network.h"
#include "mp/NetObjectManager.h"
#include "mp/PlayerEvents.h"
#include "net/ddl/GameDDL.h"
#include "platform/StringTable.h"
#include "support/ResourceRead.h"
#include "tests/game/GameFixture.h"
#include "tools/MPVOWriter.h"
#include "tools/StringTableWriter.h"

namespace {

using console::test::RunOnEe;

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

TEST(Announcer, TokensAndWeaponKinds) {
  const struct {
    const char* text;
    const char* token;
    const char* value;
    const char* result;
  } cases[] = {
      {"%p1 died", "%p1", "Ann", "Ann died"},
      {"%p2 shot %p1", "%p1", "Ann", "%p2 shot Ann"},
      {"%p1 and %p1", "%p1", "Bob", "Bob and %p1"},  // the first only
      {"nobody", "%p2", "Bob", "nobody"},
      {"\xe2\x80\xa2" "A" "\xe2\x80\xa2 %p1", "%p1", "\xc3\xa9", "\xe2\x80\xa2" "A" "\xe2\x80\xa2 \xc3\xa9"},
      {"%p1", "", "x", "%p1"},
  };
  RunOnEe([&] {
    for (const auto& c : cases) {
      const vrk::UTF8String out = ReplaceToken(vrk::UTF8String(c.text), c.token, vrk::UTF8String(c.value));
      EXPECT_STREQ(out.CStr(), c.result) << c.text;
    }
  });
  const int32_t kinds[][2] = {{0, 0},  {1, 1},   {8, 8},    {9, 0},   {101, 0}, {102, 9},
                              {105, 10}, {106, 11}, {202, 12}, {-1, 0}, {103, 0}};
  for (const auto& k : kinds) EXPECT_EQ(DeathWeaponKind(k[0]), k[1]) << k[0];
}

// A match of this station with two named participants, the announcer's
// string table and voice record loaded, and the announcer made.
class AnnouncerTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      if (vrk::StringTableType::s_instance == nullptr) {
        vrk::StringTableType::Create();
        ownTables_ = true;
      }
      std::vector<std::string> locals;
      tools::ResourceWriter body;
      tools::AppendStringTable(body,
                               {{"ctf_you_hasflag", "You have the flag"},
                                {"ctf_pla_hasflag", "Planetary took the flag"},
                                {"ctf_rep_hasflag", "Republic took the flag"},
                                {"tdm_rep_lead", "Republic leads"},
                                {"death_fraggrenade_ff", "%p2 fragged team mate %p1"},
                                {"death_unknown", "%p1 was killed"},
                                {"death_carbine", "%p2 shot %p1"},
                                {"death_suicide", "%p1 gave up"},
                                {"death_unattributed", "%p1 died"},
                                {"htr_hastoken", "%p1 is the hunter"},
                                {"htr_you_hunter", "You are the hunter"},
                                {"loadout_3", "Support"}},
                               locals);
      table_ = testsupport::ReadThrough(*vrk::StringTableType::s_instance, body.Data(), locals, "mp_announce");
      tools::MPVOSource vo;
      vo.pairs[kVOFlagTaken] = {"pla_taken/0", "pla_taken/1"};
      vo.pairs[kVOFlagTaken + 1] = {"rep_taken/0", "rep_taken/1"};
      vo.pairs[kVORoundNoWinner] = {"draw", ""};
      vo.pairs[kVORoundWinner] = {"pla_won/0", "pla_won/1"};
      vo.pairs[kVORoundWinner + 1] = {"rep_won/0", "rep_won/1"};
      vo.pairs[kVOThreeMinutes] = {"3min/0", "3min/1"};
      vo.pairs[kVOTwoMinutes] = {"2min/0", "2min/1"};
      vo.pairs[kVOOneMinute] = {"1min/0", "1min/1"};
      vo.pairs[kVOThirtySeconds] = {"30s/0", "30s/1"};
      voice_ = gametest::ReadNamed("mpvo", tools::MPVORecord(vo));
      kit_ = std::make_unique<objdup_test::KitScope>(false, &RegisterGame);
      ASSERT_TRUE(kit_->IsValid() && kit_->StartSession() != nullptr);
      session_ = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
      ASSERT_NE(session_, nullptr);
      session_->ds_desc.m_gameType = 2;
      ASSERT_TRUE(session_->Publish(0));
      NetObjectManager::Create();
      ASSERT_TRUE(NetObjectManager::CreateLocalParticipant(NetProfile{"Ann", ""}));
      local_ = NetObjectManager::GetLocalPersona();
      other_ = Persona("Bob", 1);
      MPGame::CreateAnnouncer();
    });
  }
  void Clear() override {
    MPGame::DestroyAnnouncer();
    NetObjectManager::Destroy();
    kit_.reset();
    voice_ = nullptr;
    table_ = nullptr;
    if (ownTables_) vrk::StringTableType::Destroy();
  }

  Kit::DOHandle Persona(const char* name, int8_t team) {
    auto* p = static_cast<DOPersona*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPersona::s_uiClassID, 0));
    if (p == nullptr || !p->Publish(0)) return Kit::DOHandle();
    p->ds_description.m_userName = Kit::String(name);
    p->ds_team.m_value = team;
    return p->GetHandle();
  }
  void SetLocalTeam(int8_t team) {
    Kit::DORef ref(local_);
    if (DOPersona* p = ref.As<DOPersona>()) p->ds_team.m_value = team;
  }

  std::unique_ptr<objdup_test::KitScope> kit_;
  DOSession* session_ = nullptr;
  vrk::RefPtr<vrk::RefObject> table_, voice_;
  Kit::DOHandle local_, other_;
  bool ownTables_ = false;
};

// Which text each event shows, with whose names and in whose colour.
TEST_F(AnnouncerTest, EventsShowTheirTextsInTheirColours) {
  RunOnEe([this] {
    ASSERT_NE(MPAnnouncer::Get(), nullptr);
    const Kit::DOHandle none;
    const struct {
      const char* what;
      std::function<void()> event;
      const char* text;
      int32_t colour;
    } cases[] = {
        {"kill, friendly fire, frag grenade", [&] { MPGame::OnDeath(local_, 0, other_, 0, true, 102); },
         "Bob fragged team mate Ann", 0},
        {"kill of weapon 9: the unknown weapon's text, without the killer's token",
         [&] { MPGame::OnDeath(local_, 0, other_, 1, false, 9); }, "Ann was killed", 1},
        {"kill in dm", [&] { MPGame::OnDeath(other_, -1, local_, -1, false, 1); }, "Ann shot Bob", -1},
        {"suicide", [&] { MPGame::OnDeath(other_, 1, other_, 1, true, 3); }, "Bob gave up", 1},
        {"the world's kill", [&] { MPGame::OnDeath(other_, 1, none, -1, false, 0); }, "Bob died", 1},
        {"the local player takes the flag", [&] { MPGame::OnFlagTaken(local_, 1); }, "You have the flag", -1},
        {"another takes it", [&] { MPGame::OnFlagTaken(other_, 1); }, "Republic took the flag", 1},
        {"another hunter", [&] { MPGame::OnHunterTokenTaken(other_); }, "Bob is the hunter", -1},
        {"the local hunter", [&] { MPGame::OnHunterTokenTaken(local_); }, "You are the hunter", -1},
        {"team 1 leads", [&] { MPGame::OnTeamLead(1); }, "Republic leads", 1},
        {"a loadout the player object gained in the arms race",
         [&] {
           PlayerEvents::Install();
           session_->ds_desc.m_gameModFlags = 0x02;
           auto* p = static_cast<DOPlayer*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPlayer::s_uiClassID, 0));
           ASSERT_TRUE(p != nullptr && p->Publish(0));
           p->ds_state.m_state = DOPlayer::kOnFoot;
           Kit::DOHandle persona = local_;
           p->RMCAcquireLoadout(3, persona);
           PlayerEvents::Remove();
         },
         "Support", -1},
        {"a loadout", [&] { MPGame::OnLoadoutAcquired(3); }, "Support", -1},
        {"a text the table lacks", [&] { MPGame::OnBombDropped(0); }, "", 0},
    };
    for (const auto& c : cases) {
      c.event();
      EXPECT_STREQ(MPAnnouncer::Get()->GetLastText().CStr(), c.text) << c.what;
      EXPECT_EQ(MPAnnouncer::Get()->GetLastColour(), c.colour) << c.what;
    }
    // Level teams name no leader, and a team outside 0-1 has no text.
    MPGame::OnTeamLead(-1);
    MPGame::OnFlagDropped(7);
    EXPECT_STREQ(MPAnnouncer::Get()->GetLastText().CStr(), "") << "unchanged";
  });
}

// A listener hears the first name of a pair on team 0 and the second on
// team 1; an event about team 1 uses the next pair.
TEST_F(AnnouncerTest, ListenersHearTheirTeamsLine) {
  RunOnEe([this] {
    const MPVOManager* vo = MPVOManager::Get();
    ASSERT_NE(vo, nullptr);
    ASSERT_NE(vo->GetRecord(), nullptr);
    SetLocalTeam(0);
    EXPECT_STREQ(vo->SelectName(kVOFlagTaken), "pla_taken/0");
    EXPECT_STREQ(vo->SelectName(kVOFlagTaken + 1), "rep_taken/0");
    SetLocalTeam(1);
    EXPECT_STREQ(vo->SelectName(kVOFlagTaken + 1), "rep_taken/1");
    EXPECT_STREQ(vo->SelectName(kVORoundWinner), "pla_won/1");
    EXPECT_EQ(vo->SelectName(kVORoundNoWinner), nullptr) << "no name";
    EXPECT_EQ(vo->SelectName(kVOOther), nullptr);
    EXPECT_EQ(vo->SelectName(kVOPairCount), nullptr);
    EXPECT_EQ(vo->SelectName(-1), nullptr);
    // dm announces no round winner; the other types do.
    session_->ds_desc.m_gameType = 0;
    EXPECT_EQ(MPGame::AnnounceRoundWinner(1), -1);
    session_->ds_desc.m_gameType = 1;
    EXPECT_EQ(MPGame::AnnounceRoundWinner(1), 1);
    EXPECT_EQ(MPGame::AnnounceRoundWinner(-1), -1);
    // Without a sound of the name nothing plays.
    EXPECT_EQ(vo->GetPlaying(), nullptr);
  });
}

// A record too short for its 50 pairs is refused: nothing is said.
TEST_F(AnnouncerTest, ARecordTooShortIsNotTaken) {
  RunOnEe([this] {
    MPGame::DestroyAnnouncer();
    tools::TuneRecord shortRecord;
    shortRecord.data.assign(40, 0);
    voice_ = nullptr;  // the first record goes
    voice_ = gametest::ReadNamed("mpvo", shortRecord);
    MPGame::CreateAnnouncer();
    ASSERT_NE(MPVOManager::Get(), nullptr);
    EXPECT_EQ(MPVOManager::Get()->GetRecord(), nullptr);
    EXPECT_EQ(MPVOManager::Get()->SelectName(kVOFlagTaken), nullptr);
  });
}

// What each station's receivers make of the announcements: nothing while no
// map runs; teams as -1 in dm and for 255; the penalty flag; personas that
// are not here as 0.
struct Heard {
  std::vector<std::string> lines;
};
Heard* s_heard = nullptr;
bool s_mapRunning = true;

void HeardDeath(Kit::DOHandle victim, int32_t victimTeam, Kit::DOHandle killer, int32_t killerTeam, bool penalty,
                uint32_t detail) {
  s_heard->lines.push_back("death " + std::to_string(victim.IsNull() ? 0 : 1) + " " + std::to_string(victimTeam) +
                           " " + std::to_string(killer.IsNull() ? 0 : 1) + " " + std::to_string(killerTeam) + " " +
                           std::to_string(penalty) + " " + std::to_string(detail));
}
void HeardLead(int32_t team) { s_heard->lines.push_back("lead " + std::to_string(team)); }
void HeardFlag(uint8_t event, int32_t flagTeam, Kit::DOHandle persona, int32_t team) {
  s_heard->lines.push_back("flag " + std::to_string(event) + " " + std::to_string(flagTeam) + " " +
                           std::to_string(persona.IsNull() ? 0 : 1) + " " + std::to_string(team));
}

TEST(SessionAnnouncements, ReceiversPassWhatArrived) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid() && kit.StartSession() != nullptr);
    DOSession* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->Publish(0));
    auto* a = static_cast<DOPersona*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPersona::s_uiClassID, 0));
    auto* b = static_cast<DOPersona*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPersona::s_uiClassID, 0));
    ASSERT_TRUE(a->Publish(0) && b->Publish(0));
    Heard heard;
    s_heard = &heard;
    DOSession::SetAnnounceHooks({[] { return s_mapRunning; }, &HeardDeath, &HeardLead, &HeardFlag, nullptr, nullptr});
    Kit::DOHandle va = a->GetHandle(), vb = b->GetHandle(), none, gone = Kit::DOHandle::Make(
                                                                       Kit::_DO_DOPersona::s_uiClassID, 999);
    session->ds_desc.m_gameType = 0;
    session->RMCAnnounceDeath(va, 0, vb, 0, 4);   // dm: equal bytes are no penalty
    session->ds_desc.m_gameType = 1;
    session->RMCAnnounceDeath(va, 0, vb, 0, 4);   // a team kill
    session->RMCAnnounceDeath(va, 1, va, 1, 5);   // suicide
    session->RMCAnnounceDeath(va, 1, none, 255, 6);  // the world's
    session->RMCAnnounceDeath(gone, 0, vb, 1, 7);    // a victim not here
    session->RMCAnnounceTDMLeadChange(255);
    session->RMCAnnounceFlagEvent(2, 1, gone, 0);
    session->RMCAnnounceBombEvent(0, va, 1);  // no hook: nothing
    s_mapRunning = false;
    session->RMCAnnounceTDMLeadChange(1);
    s_mapRunning = true;
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"death 1 -1 1 -1 0 4", "death 1 0 1 0 1 4", "death 1 1 1 1 1 5",
                                                     "death 1 1 0 -1 0 6", "death 0 0 1 1 0 7", "lead -1",
                                                     "flag 2 1 0 0"}));
    DOSession::SetAnnounceHooks({});
    session->RMCAnnounceTDMLeadChange(0);
    EXPECT_EQ(heard.lines.size(), 7u) << "no hooks: dropped";
    s_heard = nullptr;
  });
}

// The rounds as a station sees them: the first look notes, the end of a
// round and the next round's start are announced once each.
TEST_F(AnnouncerTest, RoundsAreAnnouncedOnceAtTheirEndAndStart) {
  RunOnEe([this] {
    RoundAnnouncements::Reset();
    session_->ds_map.m_loadNonce = 3;
    session_->ds_map.m_roundState = 0;
    RoundAnnouncements::Update();
    session_->ds_map.m_roundState = 1;
    session_->ds_map.m_roundWinnerTeam = 1;
    testing::internal::CaptureStdout();
    RoundAnnouncements::Update();
    RoundAnnouncements::Update();
    session_->ds_map.m_loadNonce = 4;
    session_->ds_map.m_roundState = 0;
    RoundAnnouncements::Update();
    RoundAnnouncements::Update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "RoundAnnouncements: round 3 over, won by team 1\nRoundAnnouncements: round 4 starts\n");
  });
}

// The round clock as the local player hears it, a frame every 50 ms: each
// mark's line once, in the listener's team's voice; nothing once the round
// is over or without a time limit; a new round calls its marks again.
TEST_F(AnnouncerTest, TheRoundClockCallsEachMarkOnce) {
  struct Clock : Kit::ClockSource {
    Kit::Time GetTime() override { return Kit::Time(now); }
    int64_t now = 0;
  } clock;
  const struct {
    const char* what;
    int32_t team, timeLimit, roundOverAt, nonce;
    int64_t from, to;  // ms left
    const char* heard;
  } cases[] = {
      {"a whole round", 0, 600, -1, 1, 200000, 0,
       "MPVOManager: 180 seconds left: \"3min/0\"\nMPVOManager: 120 seconds left: \"2min/0\"\n"
       "MPVOManager: 60 seconds left: \"1min/0\"\nMPVOManager: 30 seconds left: \"30s/0\"\n"},
      {"the same round again", 0, 600, -1, 1, 200000, 0, ""},
      {"the next round, on team 1", 1, 600, -1, 2, 70000, 20000,
       "MPVOManager: 60 seconds left: \"1min/1\"\nMPVOManager: 30 seconds left: \"30s/1\"\n"},
      {"joined with 100 s left", 0, 600, -1, 3, 100000, 0,
       "MPVOManager: 60 seconds left: \"1min/0\"\nMPVOManager: 30 seconds left: \"30s/0\"\n"},
      {"over with 45 s left", 0, 600, 45000, 4, 70000, 0, "MPVOManager: 60 seconds left: \"1min/0\"\n"},
      {"no time limit", 0, 0, -1, 5, 200000, 0, ""},
  };
  RunOnEe([&] {
    Kit::InstallClock(&clock);
    IGOLocalPlayer::Create(Kit::DOHandle());
    IGOLocalPlayer* local = IGOLocalPlayer::Get();
    ASSERT_NE(local, nullptr);
    for (const auto& c : cases) {
      SetLocalTeam(static_cast<int8_t>(c.team));
      session_->ds_desc.m_nTimeLimit = c.timeLimit;
      session_->ds_map.m_loadNonce = c.nonce;
      session_->ds_map.m_roundState = 0;
      const int64_t end = 1000000;
      session_->ds_map.m_endTime = end;
      testing::internal::CaptureStdout();
      for (int64_t left = c.from; left >= c.to; left -= 50) {
        clock.now = end - left;
        if (left == c.roundOverAt) session_->ds_map.m_roundState = 1;
        local->Update(0.05f);
      }
      const std::string out = testing::internal::GetCapturedStdout();
      std::string heard;
      for (size_t at = 0; (at = out.find("MPVOManager: ", at)) != std::string::npos;) {
        const size_t stop = out.find('\n', at);
        heard += out.substr(at, stop - at + 1);
        at = stop;
      }
      EXPECT_EQ(heard, c.heard) << c.what;
    }
    IGOLocalPlayer::Destroy();
    Kit::InstallClock(nullptr);
  });
}

}  // namespace
