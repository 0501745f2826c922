// The match on screen: the HUD's multiplayer segment built from the
// writer's record (what each game type shows, the displays' values, the
// turns the displays take without networking, announcements), the score
// boards' rows and order, the departed participants, and the end of a
// round's winner line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../net/objdup/ObjDupFixture.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "mp/VOIPController.h"
#include "mp/ui/MPEndOfMatchScreen.h"
#include "mp/ui/MPHUDSegment.h"
#include "mp/ui/MPPlayerLists.h"
#include "support/EeRunner.h"
#include "support/ResourceRead.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIFixtures.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/MPScreensWriter.h"
#include "tools/PlayerHUDWriter.h"
#include "tools/UIPackageWriter.h"
#include "net/ddl/GameDDL.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"

namespace {

using console::test::RunOnEe;

// The locators the sample segment and the sample rows place their
// widgets at, each showing the stage's knob.
const char* const kLocators[] = {"mp_badge", "mp_clock", "mp_score0", "mp_score1", "mp_rank", "mp_rival_label",
                                 "mp_flag0", "mp_flag1", "mp_carried0", "mp_carried1", "mp_base0", "mp_base1",
                                 "mp_bomb", "mp_bomb_clock", "board0_name", "board0_score", "board0_kills",
                                 "board0_deaths", "board0_loadout", "board0_relation", "board0_voice",
                                 // the end of a round's
                                 "corner_a", "corner_b", "match_name_text", "match_winner_text",
                                 "match_center_text", "match_team1_score", "match_team2_score", "leave",
                                 "team1_name", "team2_name", "total_name", "total_score", "total_kills",
                                 "total_deaths", "board1_name", "board1_score", "board1_kills", "board1_deaths",
                                 "board1_loadout", "board1_relation", "board1_voice"};

class MatchScreens : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      stage_ = std::make_unique<uitest::WidgetStage>();
      UIPackageType::Create();
      for (const char* name : kLocators) stage_->desc.locators.push_back({name, 0, {}, {0.0f, 0.0f, 0.0f}});
      for (int i = 0; i < 3; ++i)
        stage_->desc.locators.push_back({"mp_point" + std::to_string(i), 0, {}, {100.0f + 50.0f * i, 10.0f, 0.0f}});
      std::vector<std::string> locals;
      const std::vector<uint8_t> body = tools::UIPackageBody(stage_->desc, locals);
      art_ = vrk::RefPtr<vrk::RefObject>(testsupport::ReadThrough(*UIPackageType::Get(), body, locals, "ui/playerhud"));
      screens_ = uitest::ReadStringTable("ui/mp_igscreens", {{"title_team1", "Team 1"}});
      table_ = uitest::ReadStringTable("ui/hud", {{"rank_01", "1ST"}, {"rank_03", "3RD"}, {"dm_leader", "LEADER"}, {"dm_next", "NEXT"}});
    });
  }
  void Clear() override {
    segment_.reset();
    record_.Reset();
    art_.Reset();
    table_.Reset();
    screens_.Reset();
    UIPackageType::Destroy();
    stage_.reset();
  }

  // The sample segment on the stage's art; null when it does not load.
  MPHUDSegment* Load(const tools::MultiplayerSegmentDesc& mp) {
    record_ = uitest::ReadTuneRecord(tools::PlayerHUDRecordMP(tools::SamplePlayerHUD("ui/playerhud"), mp));
    const UIRecord block = UIRecord::Of(record_.Get());
    segment_ = std::make_unique<MPHUDSegment>(block.Element(1, tools::kPlayerHUDMultiplayerAt));
    return segment_->LoadSegment() ? segment_.get() : nullptr;
  }
  MPHUDSegment* Load() { return Load(tools::SampleMultiplayerSegment("ui/playerhud")); }

  static MPHUDValues Match(int32_t gameType) {
    MPHUDValues v;
    v.networked = v.typeKnown = v.joined = true;
    v.gameType = gameType;
    return v;
  }

  std::unique_ptr<uitest::WidgetStage> stage_;
  vrk::RefPtr<vrk::RefObject> art_, table_, screens_;
  vrk::RefPtr<vrk::TuneData> record_;
  std::unique_ptr<MPHUDSegment> segment_;
};

bool Hidden(const UIElement* e) { return e == nullptr || e->HasFlag(UIElement::kHidden); }

TEST_F(MatchScreens, EachGameTypeShowsItsDisplayBadgeAndClock) {
  RunOnEe([this] {
    MPHUDSegment* s = Load();
    ASSERT_NE(s, nullptr);
    const struct {
      int32_t type;
      int32_t team;
      int32_t roundState;
      bool timeLimit;
      int32_t mode;
      int32_t badge;
      bool teamShown;
      bool digits;
    } cases[] = {
        {0, 1, 0, true, 0, 0, false, true},   // dm: no team badge
        {1, 0, 0, true, 1, 0, true, true},    // tdm, team 0
        {1, 1, 0, false, 1, 1, true, false},  // no time limit: no digits
        {2, 1, 1, true, 2, 1, true, false},   // ctf; round over: no digits
        {3, 0, 0, true, 3, 0, true, true},    // at
        {4, 1, 0, true, 4, 1, true, true},    // tat
        {5, 1, 0, true, 5, 2, true, true},    // hnt: team 1 has the hunters' badge
        {5, 0, 0, true, 5, 0, true, true},
        {6, 1, 0, true, 6, 1, true, true},    // dem
        {7, 0, 0, true, 2, 0, true, true},    // stf: the flag display
        {8, 1, 0, true, 6, 1, true, true},    // hot: the bomb display
    };
    for (const auto& c : cases) {
      MPHUDValues v = Match(c.type);
      v.localTeam = c.team;
      v.roundState = c.roundState;
      v.hasTimeLimit = c.timeLimit;
      s->Apply(v, 0.016f);
      EXPECT_EQ(s->GetMode(), c.mode) << c.type;
      EXPECT_EQ(s->GetBadge(), c.badge) << c.type;
      EXPECT_EQ(!Hidden(s->GetBadgeWidget()), c.teamShown) << c.type;
      EXPECT_EQ(!Hidden(s->GetTeamFrame()), c.teamShown) << c.type;
      EXPECT_EQ(!s->GetClock()->AreDigitsHidden(), c.digits) << c.type;
    }
    EXPECT_EQ(s->GetDisplay(0), s->GetDisplay(5)) << "dm and hnt share a display";
    // An unknown game type shows no display; one past the nine keeps the last.
    MPHUDValues unknown = Match(0);
    unknown.typeKnown = false;
    s->Apply(unknown, 0.016f);
    EXPECT_EQ(s->GetMode(), -1);
    EXPECT_FALSE(Hidden(s->GetBadgeWidget())) << "an unknown game type counts as a team game";
    s->Apply(Match(1), 0.016f);
    s->Apply(Match(9), 0.016f);
    EXPECT_EQ(s->GetMode(), 1);
  });
}

TEST_F(MatchScreens, WithoutNetworkingTheDisplaysTakeTurnsOfFiveSeconds) {
  RunOnEe([this] {
    MPHUDSegment* s = Load();
    ASSERT_NE(s, nullptr);
    MPHUDValues off;
    s->Apply(off, 4.9f);
    EXPECT_EQ(s->GetMode(), -1);
    std::vector<int32_t> modes;
    for (int i = 0; i < 8; ++i) {
      s->Apply(off, 5.0f);
      modes.push_back(s->GetMode());
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 0}));
  });
}

TEST_F(MatchScreens, TheDMDisplayShowsTheRivalAndTheRank) {
  RunOnEe([this] {
    MPHUDSegment* s = Load();
    ASSERT_NE(s, nullptr);
    const struct {
      int32_t rank, players;
      int32_t rival;
      const char* rankKey;
      const char* label;
      bool rivalShown;
    } cases[] = {
        {0, 1, 3, "rank_01", "dm_next", false},   // alone: own score and rank only
        {0, 3, 3, "rank_01", "dm_next", true},    // the leader sees the runner-up
        {2, 3, 9, "rank_03", "dm_leader", true},  // the others see the leader
    };
    for (const auto& c : cases) {
      MPHUDValues v = Match(0);
      v.rank = c.rank;
      v.players = c.players;
      v.scoreAtRank[0] = 9;
      v.scoreAtRank[1] = 3;
      v.local = ScoreCounters{1, 5, 1, 0};
      s->Apply(v, 0.016f);
      auto* dm = static_cast<DMScoreDisplay*>(s->GetDisplay(0));
      EXPECT_EQ(dm->GetOwnScore(), 4) << c.rank;  // kills less penalties
      EXPECT_EQ(dm->GetRivalScore(), c.rival) << c.rank;
      EXPECT_EQ(std::string(dm->GetRankKey().GetText()), c.rankKey) << c.rank;
      EXPECT_EQ(std::string(dm->GetRivalKey().GetText()), c.label) << c.rank;
      EXPECT_EQ(!Hidden(dm->GetRivalWidget()), c.rivalShown) << c.rank;
      EXPECT_EQ(!Hidden(dm->GetTextChild(2)), c.rivalShown) << c.rank;
    }
  });
}

TEST_F(MatchScreens, TheObjectiveDisplaysFollowFlagsBasesAndTheBomb) {
  RunOnEe([this] {
    MPHUDSegment* s = Load();
    ASSERT_NE(s, nullptr);
    MPHUDValues ctf = Match(2);
    ctf.teams[0].objectives = 2;
    ctf.teams[1].objectives = 1;
    ctf.flagState[0] = 2;
    ctf.flagState[1] = 3;
    s->Apply(ctf, 0.016f);
    auto* flags = static_cast<FlagScoreDisplay*>(s->GetDisplay(2));
    EXPECT_EQ(flags->GetScore(0), 2);
    EXPECT_EQ(flags->GetScore(1), 1);
    EXPECT_EQ(flags->GetFlagState(0), 2);
    EXPECT_EQ(flags->GetFlagState(1), 3);
    EXPECT_FALSE(Hidden(flags->GetCarriedMark(0))) << "the flag in the local player's hands";
    EXPECT_TRUE(Hidden(flags->GetCarriedMark(1)));

    MPHUDValues at = Match(3);
    at.baseHealth[0] = 40;
    s->Apply(at, 0.016f);
    auto* bases = static_cast<BaseHealthDisplay*>(s->GetDisplay(3));
    EXPECT_EQ(bases->GetPercent(0), 40);
    EXPECT_FLOAT_EQ(bases->GetFraction(0), 0.4f);
    EXPECT_EQ(bases->GetPercent(1), 100);

    // The bomb: its badge, and its clock by game type and state.
    const struct {
      int32_t type, state;
      int32_t badge;
      bool badgeShown, clockShown;
    } bombs[] = {
        {6, 2, 1, true, false}, {6, 4, 0, true, true}, {6, 5, 0, false, false},
        {8, 0, 0, true, true},  {8, 5, 0, false, false},
    };
    for (const auto& b : bombs) {
      MPHUDValues v = Match(b.type);
      v.bombState = b.state;
      s->Apply(v, 0.016f);
      auto* bomb = static_cast<BombScoreDisplay*>(s->GetDisplay(6));
      EXPECT_EQ(bomb->GetBadge(), b.badge) << b.type << " " << b.state;
      EXPECT_EQ(!Hidden(bomb->GetBadgeWidget()), b.badgeShown) << b.type << " " << b.state;
      EXPECT_EQ(!Hidden(bomb->GetClock()), b.clockShown) << b.type << " " << b.state;
    }
  });
}

TEST_F(MatchScreens, CapturePointMarkersSpreadOverTheRowAndTheRestHide) {
  RunOnEe([this] {
    MPHUDSegment* s = Load();
    ASSERT_NE(s, nullptr);
    auto* points = static_cast<AssaultPointsDisplay*>(s->GetDisplay(4));
    ASSERT_EQ(points->GetMarkerCount(), 3);
    MPHUDValues v = Match(4);
    v.hasPoints = true;
    v.points = {{1, 0}, {0, 1}};
    s->Apply(v, 0.016f);
    EXPECT_FLOAT_EQ(points->GetMarker(0)->GetPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(points->GetMarker(1)->GetPosition().x, 200.0f) << "two markers span the row";
    EXPECT_TRUE(Hidden(points->GetMarker(2)));
    EXPECT_EQ(points->GetMarkerValue(0), 1);
    v.points = {{2, 1}};
    s->Apply(v, 0.016f);
    EXPECT_FLOAT_EQ(points->GetMarker(0)->GetPosition().x, 100.0f) << "one marker stands at the left";
    EXPECT_TRUE(Hidden(points->GetMarker(1)));
    v.hasPoints = false;
    s->Apply(v, 0.016f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Hidden(points->GetMarker(i))) << i;
  });
}

TEST_F(MatchScreens, AnnouncementsKeepTheBoxsTimeBelowAThousandthOfASecond) {
  RunOnEe([this] {
    MPHUDSegment* s = Load();
    ASSERT_NE(s, nullptr);
    vrk::Vector4 colour;
    float seconds = -1.0f;
    s->ShowAnnouncement(vrk::WString("GO", 2), -1, 2.5f);
    ASSERT_TRUE(s->GetMessages()->GetLastQueued(colour, seconds));
    EXPECT_FLOAT_EQ(seconds, 2.5f);
    EXPECT_FLOAT_EQ(colour.x, 1.0f) << "white without a colour table";
    s->ShowAnnouncement(vrk::WString("GO", 2), 0, 0.0005f);
    ASSERT_TRUE(s->GetMessages()->GetLastQueued(colour, seconds));
    EXPECT_FLOAT_EQ(seconds, s->GetMessages()->GetDisplayTime()) << "the box's own time";
    EXPECT_FLOAT_EQ(seconds, 4.0f);
  });
}

TEST_F(MatchScreens, ASegmentRecordThatIsShortOrNamesNoArtDoesNotLoad) {
  RunOnEe([this] {
    tools::MultiplayerSegmentDesc mp = tools::SampleMultiplayerSegment("ui/playerhud");
    mp.art.clear();
    EXPECT_EQ(Load(mp), nullptr);
    mp = tools::SampleMultiplayerSegment("ui/playerhud");
    mp.tat.markers.resize(MPHUDSegment::kDisplays * 10);  // more markers than a row takes
    EXPECT_EQ(Load(mp), nullptr);
    // The record cut short of its end.
    tools::TuneRecord cut = tools::PlayerHUDRecordMP(tools::SamplePlayerHUD("ui/playerhud"),
                                                     tools::SampleMultiplayerSegment("ui/playerhud"));
    record_ = uitest::ReadTuneRecord(cut);
    const UIRecord block = UIRecord::Of(record_.Get());
    MPHUDSegment late(block.Element(1, block.GetRemaining() - 100));
    EXPECT_FALSE(late.LoadSegment());
  });
}

TEST_F(MatchScreens, TheEndOfARoundLoadsItsPartsAndKeepsItsDataStoreEntriesWhileItLives) {
  RunOnEe([this] {
    UIDataStore* store = UIDataStore::Get();
    ASSERT_NE(store, nullptr);
    {
      const vrk::RefPtr<vrk::TuneData> block =
          uitest::ReadTuneRecord(tools::InGameNetScreensRecord("", tools::SampleEndOfMatch("ui/playerhud")));
      MPEndOfMatchScreen screen(UIRecord::Of(block.Get()));
      ASSERT_TRUE(screen.Load(nullptr));
      ASSERT_NE(store->GetValue(700), nullptr);
      ASSERT_NE(store->GetValue(701), nullptr);
      ASSERT_NE(store->GetValue(501), nullptr);
      EXPECT_EQ(store->GetValue(501)->current, 0) << "no session: game type 0";
      ASSERT_NE(screen.GetMenu(), nullptr);
      ASSERT_NE(screen.GetPanel(), nullptr);
      EXPECT_EQ(screen.GetTotals(), nullptr) << "no team totals without a session";
      // dm: the team scores and the centre text give way to the winner.
      for (const char* item : {"match_center_text", "match_team1_score", "match_team2_score"})
        EXPECT_TRUE(Hidden(screen.GetFrame()->FindChild(item, true))) << item;
      EXPECT_FALSE(Hidden(screen.GetFrame()->FindChild("match_winner_text", true)));
      // Opened, the menu is open; closing it ends the screen.
      screen.Activate(false);
      for (int i = 0; i < 4 && !screen.IsActive(); ++i) screen.Update(0.5f);
      ASSERT_TRUE(screen.IsActive());
      EXPECT_TRUE(screen.GetMenu()->IsOpen());
      screen.GetMenu()->Close(false);
      screen.Update(0.016f);
      EXPECT_NE(screen.GetState(), UIScreen::kActive);
    }
    EXPECT_EQ(store->GetValue(700), nullptr);
    EXPECT_EQ(store->GetValue(701), nullptr);
    EXPECT_EQ(store->GetValue(501), nullptr);
    // Without its art's name it does not load.
    tools::MPEndOfMatchDesc bare = tools::SampleEndOfMatch("");
    const vrk::RefPtr<vrk::TuneData> block = uitest::ReadTuneRecord(tools::InGameNetScreensRecord("", bare));
    MPEndOfMatchScreen screen(UIRecord::Of(block.Get()));
    EXPECT_FALSE(screen.Load(nullptr));
  });
}

// ---- score boards ----

PlayerListEntry Entry(uint32_t persona, const char* name, uint8_t team, int16_t kills, const char* tag = "") {
  PlayerListEntry e;
  e.persona = Kit::DOHandle(persona);
  e.userName = vrk::String(name);
  e.clanTag = vrk::UTF8String(tag);
  e.team = team;
  e.scores.kills = static_cast<uint16_t>(kills);
  e.scores.deaths = 1;
  return e;
}

std::vector<std::string> Names(const std::vector<PlayerListEntry>& entries) {
  std::vector<std::string> out;
  for (const PlayerListEntry& e : entries) out.push_back(e.userName.CStr());
  return out;
}

TEST(MatchBoards, TeamListsSortByScoreAndTeamOneShowsItsLowestFirst) {
  RunOnEe([] {
    std::vector<PlayerListEntry> list = {Entry(1, "a", 0, 2), Entry(2, "b", 0, 7), Entry(3, "c", 0, 4),
                                         Entry(4, "d", 0, 7)};
    MPTeamPlayerList::Sort(list, 1, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "d", "c", "a"}));
    // An exchange sort: equal scores may change places.
    MPTeamPlayerList::Sort(list, 1, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_STREQ(PlayerDisplayName(vrk::String("ann"), vrk::UTF8String("XY")).CStr(), "\xE2\x80\xA2XY\xE2\x80\xA2" "ann");
    EXPECT_STREQ(PlayerDisplayName(vrk::String("ann"), vrk::UTF8String("")).CStr(), "ann");
  });
}

TEST(MatchBoards, DepartedParticipantsAreTenAtMostOncePerNameAndGoWhenTheyReturn) {
  RunOnEe([] {
    MPDepartedPlayers::Clear();
    for (int i = 0; i < 11; ++i) MPDepartedPlayers::Remember(vrk::String(("p" + std::to_string(i)).c_str()), vrk::UTF8String(""));
    ASSERT_EQ(MPDepartedPlayers::Entries().size(), 10u);
    EXPECT_STREQ(MPDepartedPlayers::Entries().front().userName.CStr(), "p1") << "the eleventh pushes out the oldest";
    MPDepartedPlayers::Remember(vrk::String("p5"), vrk::UTF8String(""));
    EXPECT_EQ(MPDepartedPlayers::Entries().size(), 10u) << "a second departure adds nothing";
    MPDepartedPlayers::Forget(vrk::String("p5"));
    EXPECT_EQ(MPDepartedPlayers::Entries().size(), 9u);
    const PlayerListEntry& e = MPDepartedPlayers::Entries().back();
    EXPECT_TRUE(e.persona.IsNull());
    EXPECT_EQ(e.team, 255);
    // Outside a session the list empties.
    MPDepartedPlayers::Watch();
    EXPECT_TRUE(MPDepartedPlayers::Entries().empty());
  });
}

TEST_F(MatchScreens, ARowShowsNameScoreKillsDeathsAndADepartedOneOnlyItsName) {
  RunOnEe([this] {
    tools::TuneBlockBuilder block;
    tools::MPEndOfMatchDesc sample = tools::SampleEndOfMatch("ui/playerhud");
    const uint32_t at = tools::AddMPPlayerList(block, sample.panel.lists[0]);
    stage_->desc.records = block;
    const UIRecord listRecord = stage_->Read(at);
    ASSERT_TRUE(listRecord.IsValid());
    PlayerList players;
    players.entries = {Entry(0x40000001, "low", 1, 1, "XY"), Entry(0x40000002, "high", 1, 6), Entry(0, "gone", 1, 0)};
    players.entries[2].team = 1;
    MPTeamPlayerList list(listRecord, players, 1, 1);
    ASSERT_TRUE(list.Load(stage_->package.Get()));
    ASSERT_EQ(list.GetRowCount(), 3);
    EXPECT_EQ(Names(list.GetShown()), (std::vector<std::string>{"gone", "low", "high"}));
    auto* departed = static_cast<MPPlayerRow*>(list.GetRow(0));
    auto* low = static_cast<MPPlayerRow*>(list.GetRow(1));
    EXPECT_TRUE(departed->IsDeparted());
    EXPECT_STREQ(departed->GetColumnText(0).CStr(), "gone");
    EXPECT_STREQ(departed->GetColumnText(1).CStr(), "");
    EXPECT_EQ(departed->GetColourIndex(), 1);
    EXPECT_STREQ(low->GetColumnText(0).CStr(), "\xE2\x80\xA2XY\xE2\x80\xA2low");
    EXPECT_STREQ(low->GetColumnText(1).CStr(), "1");
    EXPECT_STREQ(low->GetColumnText(2).CStr(), "1");
    EXPECT_STREQ(low->GetColumnText(3).CStr(), "1");
    EXPECT_EQ(low->GetVoiceIcon(), 4) << "no voice chat here";
    EXPECT_EQ(low->GetRelationIcon(), 8) << "no lobby relation";
  });
}

// ---- the team lists' layout ----

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

// Where a list's rows show their names (the height of the name column)
// and their scores, in row order.
struct Shown {
  std::vector<float> y;
  std::vector<int32_t> score;
};
Shown RowsOf(const UIListBox* list, const char* column) {
  Shown out;
  for (int32_t i = 0; list != nullptr && i < list->GetRowCount(); ++i) {
    const UIElement* name = list->GetRow(i)->FindChild(column, false);
    const auto* row = static_cast<const MPPlayerRow*>(list->GetRow(i));
    out.y.push_back(name != nullptr ? name->GetPosition().y : 1.0e6f);
    out.score.push_back(std::atoi(row->GetColumnText(1).CStr()));
  }
  return out;
}

float TitleY(const UIElement* frame, const char* title) {
  const UIElement* text = frame != nullptr ? static_cast<const UIContainer*>(frame)->FindChild(title, true) : nullptr;
  return text != nullptr ? text->GetPosition().y : 1.0e6f;
}

// The sample's end of a round in a tdm match of a members of team 0 and b
// of team 1: each title shows over its own rows (the best on top, the
// next ones under it), and team 0's last row stays clear of team 1's
// title.
TEST_F(MatchScreens, EachTeamsRowsSitUnderItsOwnTitleAndTheListsNeverMeet) {
  RunOnEe([this] {
    // The sample's places (its model 0 is the stage's knob).
    stage_->desc.locators = tools::SampleMPScreenPackage("ui/knob").locators;
    tools::TuneBlockBuilder block;
    const uint32_t at = block.Reserve(MPPlayerListPanel::kRecordSize);
    tools::PutMPPlayerListPanel(block, at, tools::SampleEndOfMatch("ui/stage").panel);
    stage_->desc.records = block;
    const UIRecord record = stage_->Read(at);
    ASSERT_TRUE(record.IsValid());
    constexpr float kTextHeight = 14.0f;  // a title's
    const struct {
      int a, b;
    } cases[] = {{1, 1}, {2, 3}, {1, 4}, {8, 8}, {5, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
      objdup_test::KitScope kit(false, &RegisterGame);
      ASSERT_TRUE(kit.IsValid());
      ASSERT_NE(kit.StartSession(), nullptr);
      DOSession* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
      ASSERT_NE(session, nullptr);
      session->ds_desc.m_gameType = 1;
      ASSERT_TRUE(session->Publish(0));
      for (int i = 0; i < c.a + c.b; ++i) {
        auto* p = static_cast<DOPersona*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPersona::s_uiClassID, 0));
        ASSERT_NE(p, nullptr);
        p->ds_team.m_value = i < c.a ? 0 : 1;
        p->ds_description.m_userName = Kit::String(("p" + std::to_string(i)).c_str());
        ASSERT_TRUE(p->Publish(0));
        ScoreCounters scores;
        scores.kills = static_cast<uint16_t>((i * 7) % 5);  // mixed, not in order
        session->ds_scores.m_players[p->GetHandle()] = scores;
      }
      MPTeamListPanel panel(record);
      ASSERT_TRUE(panel.LoadForGame(stage_->package.Get(), 1));
      const float title0 = TitleY(panel.GetFrame(0), "team1_name"), title1 = TitleY(panel.GetFrame(1), "team2_name");
      const Shown rows0 = RowsOf(panel.GetList(0), "board0_name"), rows1 = RowsOf(panel.GetList(1), "board1_name");
      ASSERT_EQ(rows0.y.size(), static_cast<size_t>(c.a));
      ASSERT_EQ(rows1.y.size(), static_cast<size_t>(c.b));
      EXPECT_GT(title0, title1);
      for (const auto& [rows, title, next] : {std::tuple{rows0, title0, title1}, std::tuple{rows1, title1, -1.0e6f}}) {
        // Top to bottom on screen.
        std::vector<size_t> order(rows.y.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        const std::vector<float>& ys = rows.y;  // a lambda may not capture a structured binding (clang)
        std::sort(order.begin(), order.end(), [&ys](size_t i, size_t j) { return ys[i] > ys[j]; });
        for (size_t k = 0; k < order.size(); ++k) {
          const float y = rows.y[order[k]];
          EXPECT_LT(y, title - kTextHeight) << "row " << order[k] << " under its title";
          EXPECT_GT(y, next + kTextHeight) << "row " << order[k] << " over the next title";
          if (k == 0) {
            EXPECT_LE(title - y, 2.0f * kTextHeight) << "the first row right under the title";
          } else {
            EXPECT_GE(rows.y[order[k - 1]] - y, 10.0f) << "rows apart";
            EXPECT_GE(rows.score[order[k - 1]], rows.score[order[k]]) << "the best on top";
          }
        }
      }
      EXPECT_FALSE(panel.GetFrame(0)->HasFlag(UIElement::kHidden));
      EXPECT_FALSE(panel.GetFrame(1)->HasFlag(UIElement::kHidden));
    }
  });
}

TEST(MatchBoards, TheWinnerLineTakesTheNameAtItsFirstPlaceholderOnly) {
  RunOnEe([] {
    const vrk::UTF8String name("\xE2\x80\xA2XY\xE2\x80\xA2" "ann");
    EXPECT_STREQ(MPEndOfMatchScreen::FormatWinner(vrk::UTF8String("%s wins"), name).CStr(),
                 "\xE2\x80\xA2XY\xE2\x80\xA2" "ann wins");
    EXPECT_STREQ(MPEndOfMatchScreen::FormatWinner(vrk::UTF8String("Winner"), name).CStr(), "Winner");
    EXPECT_STREQ(MPEndOfMatchScreen::FormatWinner(vrk::UTF8String("%n %s %s %d"), vrk::UTF8String("a")).CStr(),
                 "%n a %s %d");
  });
}


// ---- the management list ----

// A voice chat session of the local participant "mid", two others with
// their players and one who left: the list shows everybody by name, the
// one who left last. Picking a row for the mute action toggles that
// participant's voice in the controller's mute list and ends the choice;
// the local participant's own row cannot be picked for it, and one who
// left has no voice to mute.
TEST_F(MatchScreens, TheManagementListMutesAndUnmutesTheParticipantItsPickNames) {
  RunOnEe([this] {
    const tools::MPPlayerListDesc desc = tools::SampleDeathPause("ui/playerhud").manageList;
    for (const tools::UIStaticTextDesc& c : desc.row.columns) stage_->desc.locators.push_back({c.name, 0, {}, {0.0f, 0.0f, 0.0f}});
    for (const tools::UIModelItemDesc& i : desc.row.icons) stage_->desc.locators.push_back({i.model, 0, {}, {0.0f, 0.0f, 0.0f}});
    tools::TuneBlockBuilder block;
    const uint32_t at = tools::AddMPPlayerList(block, desc);
    stage_->desc.records = block;
    const UIRecord record = stage_->Read(at);
    ASSERT_TRUE(record.IsValid());

    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    struct Teardown {
      ~Teardown() {
        VOIPController::Destroy();
        NetObjectManager::Destroy();
        MPDepartedPlayers::Clear();
      }
    } teardown;
    DOSession* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    ASSERT_NE(session, nullptr);
    session->ds_desc.m_gameType = 1;
    session->ds_desc.m_gameModFlags = VOIPController::kVoiceChatFlag;
    ASSERT_TRUE(session->Publish(0));
    NetObjectManager::Create();
    ASSERT_TRUE(NetObjectManager::CreateLocalParticipant(NetProfile{"mid", ""}));
    Kit::DOHandle zed, amy;
    for (auto [name, handle] : {std::pair{"zed", &zed}, std::pair{"amy", &amy}}) {
      auto* persona = static_cast<DOPersona*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPersona::s_uiClassID, 0));
      ASSERT_NE(persona, nullptr);
      persona->ds_description.m_userName = Kit::String(name);
      ASSERT_TRUE(persona->Publish(0));
      auto* player = static_cast<DOPlayer*>(Kit::DuplicatedObject::Create(Kit::_DO_DOPlayer::s_uiClassID, 0));
      ASSERT_NE(player, nullptr);
      player->ds_persona.m_hPersona = persona->GetHandle();
      ASSERT_TRUE(player->Publish(0));
      *handle = persona->GetHandle();
    }
    MPDepartedPlayers::Remember(vrk::String("gone"), vrk::UTF8String(""));
    VOIPController::Create();
    VOIPController* voip = VOIPController::Get();
    ASSERT_NE(voip, nullptr);

    MPManagePlayerList list(record, 1);
    ASSERT_TRUE(list.Load(stage_->package.Get()));
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.GetRowCount(); ++i)
      names.push_back(static_cast<MPPlayerRow*>(list.GetRow(i))->GetEntry().userName.CStr());
    ASSERT_EQ(names, (std::vector<std::string>{"amy", "mid", "zed", "gone"}));
    const auto* own = static_cast<MPPlayerRow*>(list.GetRow(1));
    const auto* zedRow = static_cast<MPPlayerRow*>(list.GetRow(2));
    ASSERT_TRUE(own->IsLocal());
    EXPECT_TRUE(list.HasOtherRow());

    // Each pick: the row picked, then who is muted after it.
    const struct {
      const char* pick;
      bool zedMuted, amyMuted;
    } picks[] = {{"zed", true, false}, {"amy", true, true}, {"zed", false, true},
                 {"mid", false, true},  {"gone", false, true}, {"amy", false, false}};
    for (const auto& p : picks) {
      SCOPED_TRACE(p.pick);
      ASSERT_TRUE(list.SetAction(MPManagePlayerList::kMute)) << "the list takes the pad";
      EXPECT_EQ(list.GetSelected(), 0) << "the cursor starts on the first row that can be picked";
      EXPECT_TRUE(own->HasFlag(UIElement::kDisabled)) << "the own row is out of the choice";
      EXPECT_FALSE(zedRow->HasFlag(UIElement::kDisabled));
      list.SelectByName(vrk::String(p.pick));
      EXPECT_STREQ(list.GetSelectedName().CStr(), p.pick);
      list.OnSelect();
      EXPECT_EQ(voip->IsPersonaMuted(zed), p.zedMuted);
      EXPECT_EQ(voip->IsPersonaMuted(amy), p.amyMuted);
      EXPECT_FALSE(voip->IsPersonaMuted(NetObjectManager::GetLocalPersona()));
      EXPECT_EQ(list.GetAction(), MPManagePlayerList::kNoAction) << "the pick ends the choice";
      EXPECT_FALSE(list.HasFocus());
      EXPECT_FALSE(own->HasFlag(UIElement::kDisabled));
    }
    // Backing out ends the choice too, muting nobody.
    ASSERT_TRUE(list.SetAction(MPManagePlayerList::kMute));
    list.Back();
    EXPECT_EQ(list.GetAction(), MPManagePlayerList::kNoAction);
    EXPECT_FALSE(list.HasFocus());
    EXPECT_FALSE(voip->IsPersonaMuted(zed));
  });
}

}  // namespace
