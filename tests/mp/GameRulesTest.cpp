// The rules of the nine game types: how score records count, who leads,
// which spawn loadout tables and avatar classes the designer record names,
// and where a participant spawns in each game type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameFixture.h"
#include "app/ObjectListRecord.h"
#include "foundation/Matrix.h"
#include "game/objects/BroadcastGroups.h"
#include "mp/MPGame.h"
#include "mp/Announcer.h"
#include "mp/CarriedObjectives.h"
#include "mp/MPGameData.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/ScoreRules.h"
#include "tools/MPGameWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"

namespace {

// One record in every game type (and one past them).
TEST(GameRules, ScoreRecordsCountByGameType) {
  const ScoreCounters record{3, 5, 1, 2};  // deaths, kills, penalties, objectives
  const ddl::ScoreWeights weights{10, 3, 4};
  const struct {
    int32_t type;
    int16_t player;
    int16_t team;
    int32_t teamTieBreak;
  } cases[] = {
      {0, 4, 0, 0},    // dm
      {1, 4, 4, -3},   // tdm: kills less penalties; fewer deaths breaks ties
      {2, 24, 2, 4},   // ctf: captures at the flag weight
      {3, 4, 0, 0},    // at
      {4, 4, 0, 0},    // tat
      {5, 8, 0, 0},    // hnt: a point is worth the token's value less one
      {6, 12, 2, 4},   // dem: bombs at the bomb weight
      {7, 24, 2, 4},   // stf
      {8, 12, 2, 4},   // hot
      {9, 0, 0, 0},    // no such game type
      {-1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ddl::PlayerScore(record, c.type, weights), c.player) << c.type;
    EXPECT_EQ(ddl::TeamScore(record, c.type), c.team) << c.type;
    EXPECT_EQ(ddl::TeamTieBreak(record, c.type), c.teamTieBreak) << c.type;
  }
  EXPECT_EQ(ddl::PlayerTieBreak(record), -3);
  // Counters are signed, and the sum is cut to 16 bits.
  const ScoreCounters penalised{0, 1, 4, 0};
  EXPECT_EQ(ddl::PlayerScore(penalised, 0, weights), -3);
  const ScoreCounters big{0, 30000, 0, 1000};
  EXPECT_EQ(ddl::PlayerScore(big, 2, weights), static_cast<int16_t>(40000 - 65536));
}

// The bomb's countdown lines, frame by frame (r seconds left): each of 7,
// 5, 4, 3, 2 and 1 once, in the half second up to it, none for 6, and none
// for a second a frame skipped past.
TEST(GameRules, TheBombCountsDownEachSecondOnce) {
  const struct {
    const char* what;
    std::vector<double> frames;
    std::vector<int32_t> seconds;
  } cases[] = {
      {"from 7.2 s", {7.2, 7.0, 6.9, 6.0, 5.0, 4.9, 4.0, 3.0, 2.0, 1.0, 0.6, 0.5, 0.0}, {7, 5, 4, 3, 2, 1}},
      {"from 4.2 s", {4.2, 4.0, 3.0, 2.0, 1.0}, {4, 3, 2, 1}},
      {"a skip from 2.6 to 0.4", {3.0, 2.6, 0.4}, {3}},
      {"between the half seconds", {6.4, 5.6, 5.2, 4.4}, {}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> heard;
    int32_t last = IGOBomb::kNoSecond;
    for (double r : c.frames) {
      int32_t second = last;
      const int32_t event = CarriedObjectives::BombCountdownEvent(r, last, second);
      if (event < 0) continue;
      EXPECT_EQ(event, kVOBombCountdown7 + (second == 7 ? 0 : 6 - second)) << c.what;
      heard.push_back(second);
      last = second;
    }
    EXPECT_EQ(heard, c.seconds) << c.what;
  }
}

TEST(GameRules, LeadersByGameType) {
  const ScoreCounters low{0, 1, 0, 1}, high{0, 3, 0, 2};
  const struct {
    int32_t type;
    ScoreCounters team0, team1;
    int32_t leader;
  } cases[] = {
      {1, low, high, 1}, {1, high, low, 0}, {1, high, high, -1},
      {2, high, low, 0}, {6, low, high, 1}, {8, low, low, -1},
      {0, low, high, -1},  // dm: no team scores
      {3, low, high, -1}, {5, high, low, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ddl::LeadingTeam(c.type, c.team0, c.team1), c.leader) << c.type;
}

// A spawn marker, or an avatar in the broadcast group of its team, that
// answers the spawn-weight question when told to.
struct WeightAnswer {
  bool answers = false;
  float value = 0.0f;
};

class Avatar : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override {
    answer_ = static_cast<const WeightAnswer*>(parameters);
  }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != SpawnPointChooser::kSpawnWeightMessage || answer_ == nullptr || !answer_->answers) return false;
    *m.Payload<float>() = answer_->value;
    return true;
  }

 private:
  const WeightAnswer* answer_ = nullptr;
};

vrk::Behavior* MakeAvatar(vrk::Creature*) { return new Avatar; }

class SpawnRules : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      SpawnPointChooser::Create();
      tools::MPGameSource source;
      source.flagWeight = 10;
      source.hunterTokenValue = 3;
      source.bombWeight = 4;
      source.flagClass = "flag_pole";
      source.flagReturnSeconds = 20.0f;
      source.hunterTokenClass = "token";
      source.hunterTokenReturnSeconds = 12.5f;
      source.bombClass = "bomb_case";
      source.bombFuseSeconds = 3.0f;
      source.bombExplodedReturnSeconds = 4.0f;
      source.bombDroppedReturnSeconds = 25.0f;
      source.bombDisarmSeconds = 2.0f;
      source.bombDisarmSecondsHot = 1.5f;
      source.bombHotCountdown = 30;
      source.loadoutTables = {"assault", "sniper", "heavy", "scout", "medic", "engineer"};
      source.commonLoadout = "common";
      source.avatarClasses[0] = {"a0", "a1", "a2", "a3", "a4", "a5"};
      source.avatarClasses[1] = {"b0", "b1", "b2", "b3", "b4", "b5"};
      source.freeSpawnClearance = 4.0f;
      source.teamSpawnSurvey = 30.0f;
      source.teamMateWeight = -1.0f;
      source.opponentWeight = -1.0f;
      source.lowestSpawnWeight = 0.0f;
      record_ = gametest::ReadNamed("mpgame", tools::MPGameRecord(source));
      MPGame::LoadGameData();
    });
  }
  void Clear() override {
    MPGame::UnloadGameData();
    SpawnPointChooser::Destroy();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    record_ = nullptr;
  }
  vrk::Creature* Place(const char* name, float x, float y, const WeightAnswer* answer = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = vrk::Vector4(x, y, 0, 1);
    setup.mainBehavior = &MakeAvatar;
    setup.parameters = answer;
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  // The marker a choice's transform stands at (null: none of ours).
  vrk::Creature* Chosen(int32_t type, int32_t team, bool* ok = nullptr) {
    vrk::Matrix m;
    ObjectListRecord* map = reinterpret_cast<ObjectListRecord*>(1);
    const bool chosen = SpawnPointChooser::ChooseFor(type, m, map, team);
    if (ok != nullptr) *ok = chosen;
    EXPECT_EQ(map, nullptr) << "no map is loaded";
    if (!chosen) {
      EXPECT_EQ(m.m[3][0], 0.0f);
      return nullptr;
    }
    for (vrk::Creature* c : creatures_) {
      if (c->GetPosition().x == m.m[3][0] && c->GetPosition().y == m.m[3][1]) return c;
    }
    return nullptr;
  }

  vrk::RefPtr<vrk::RefObject> record_;
  std::vector<vrk::Creature*> creatures_;
};

TEST_F(SpawnRules, TheRecordNamesWeightsLoadoutTablesAndAvatarClasses) {
  console::test::RunOnEe([] {
    const ddl::ScoreWeights w = MPGame::GetScoreWeights();
    EXPECT_EQ(w.flag, 10);
    EXPECT_EQ(w.hunterToken, 3);
    EXPECT_EQ(w.bomb, 4);
    EXPECT_EQ(MPGame::GetPlayerScore(ScoreCounters{3, 5, 1, 2}, 2), 24);
    EXPECT_EQ(MPGame::GetPlayerScore(ScoreCounters{3, 5, 1, 2}, 5), 8);
    const char* tables[] = {"assault", "sniper", "heavy", "scout", "medic", "engineer"};
    for (int32_t type = 0; type < 6; ++type) EXPECT_STREQ(MPGame::GetSpawnLoadoutName(type), tables[type]) << type;
    EXPECT_EQ(MPGame::GetSpawnLoadoutName(6), nullptr);
    EXPECT_EQ(MPGame::GetSpawnLoadoutName(-1), nullptr);
    EXPECT_STREQ(MPGame::GetAvatarClassName(0, 5), "a5");
    EXPECT_STREQ(MPGame::GetAvatarClassName(1, 0), "b0");
    EXPECT_EQ(MPGame::GetAvatarClassName(2, 0), nullptr);
    EXPECT_EQ(MPGame::GetAvatarClassName(0, 6), nullptr);
    const MPGameData* data = MPGame::GetGameData();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(MPGame::GetGameDataText(data->flagClass), "flag_pole");
    EXPECT_EQ(data->flagReturnSeconds, 20.0f);
    EXPECT_STREQ(MPGame::GetGameDataText(data->hunterTokenClass), "token");
    EXPECT_EQ(data->hunterTokenReturnSeconds, 12.5f);
    EXPECT_STREQ(MPGame::GetGameDataText(data->bombClass), "bomb_case");
    EXPECT_EQ(data->bombFuseSeconds, 3.0f);
    EXPECT_EQ(data->bombExplodedReturnSeconds, 4.0f);
    EXPECT_EQ(data->bombDroppedReturnSeconds, 25.0f);
    EXPECT_EQ(data->bombDisarmSeconds, 2.0f);
    EXPECT_EQ(data->bombDisarmSecondsHot, 1.5f);
    EXPECT_EQ(data->bombHotCountdown, 30);
    MPColour out;
    MPGame::GetColour(out, nullptr, 1);
    EXPECT_EQ(out.r, 1.0f) << "white without a table";
    const MPColour table[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    MPGame::GetColour(out, table, -1);
    EXPECT_EQ(out.a, 1.0f);
    EXPECT_EQ(out.r, 0.0f) << "neutral";
    MPGame::GetColour(out, table, 1);
    EXPECT_EQ(out.g, 1.0f);
  });
}

// Each game type's spawn rule: the team lists, the free markers away from
// others, and game types outside the nine.
TEST_F(SpawnRules, EachGameTypeSpawnsFromItsList) {
  console::test::RunOnEe([this] {
    bool ok = true;
    EXPECT_EQ(Chosen(0, 0, &ok), nullptr);
    EXPECT_FALSE(ok) << "no markers";
    vrk::Creature* red = Place("red", 100, 0);
    vrk::Creature* blue = Place("blue", 200, 0);
    vrk::Creature* freeA = Place("freeA", 300, 0);
    vrk::Creature* freeB = Place("freeB", 400, 0);
    SpawnPointChooser::AddSpawnPoint(red, SpawnPointChooser::kTeam0);
    SpawnPointChooser::AddSpawnPoint(blue, SpawnPointChooser::kTeam1);
    SpawnPointChooser::AddSpawnPoint(freeA, SpawnPointChooser::kFree);
    SpawnPointChooser::AddSpawnPoint(freeB, SpawnPointChooser::kFree);
    SpawnPointChooser::AddSpawnPoint(freeB, 3);  // no such list
    // Someone stands at freeA: the free rule keeps away.
    vrk::Creature* someone = Place("someone", 302, 0);
    game::BroadcastGroups::Join(0, someone);
    for (int32_t type : {2, 3, 4, 6, 7, 8}) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Chosen(type, 0), red) << type;
        EXPECT_EQ(Chosen(type, 1), blue) << type;
      }
      EXPECT_EQ(Chosen(type, 5, &ok), nullptr) << "no such team";
      EXPECT_FALSE(ok);
    }
    for (int32_t type : {-1, 0}) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Chosen(type, 0), freeB) << type;
    }
    EXPECT_EQ(Chosen(9, 0, &ok), nullptr);
    EXPECT_FALSE(ok) << "game type 9";
    // Both crowded (someone within the clearance of each): the marker
    // nobody stands on.
    vrk::Creature* other = Place("other", 403, 0);
    game::BroadcastGroups::Join(0, other);
    for (int32_t type : {-1, 0, 1}) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Chosen(type, 0), freeB) << type;
    }
    // Both stood on: the choice falls back to a random free marker, and
    // over a few draws each of them comes up.
    game::BroadcastGroups::Join(0, Place("another", 401, 0));
    for (int32_t type : {-1, 0}) {
      bool sawA = false, sawB = false;
      for (int i = 0; i < 40; ++i) {
        vrk::Creature* c = Chosen(type, 0, &ok);
        EXPECT_TRUE(ok) << type;
        EXPECT_TRUE(c == freeA || c == freeB) << type;
        sawA |= c == freeA;
        sawB |= c == freeB;
      }
      EXPECT_TRUE(sawA && sawB) << type;
    }
    SpawnPointChooser::RemoveSpawnPoint(SpawnPointChooser::kTeam1, blue);
    EXPECT_EQ(Chosen(2, 1, &ok), nullptr);
    EXPECT_FALSE(ok) << "team 1's list is empty";
  });
}

// "tdm" and "hnt": the free markers weighed by who is around them; team
// mates within 12 units do not count, and avatars may answer with their
// own weight.
TEST_F(SpawnRules, TeamSpawnsWeighWhoIsAround) {
  console::test::RunOnEe([this] {
    vrk::Creature* a = Place("a", 0, 0);
    vrk::Creature* b = Place("b", 1000, 0);
    SpawnPointChooser::AddSpawnPoint(a, SpawnPointChooser::kFree);
    SpawnPointChooser::AddSpawnPoint(b, SpawnPointChooser::kFree);
    // An opponent near b takes its weight to 0: a is the only candidate.
    game::BroadcastGroups::Join(SpawnPointChooser::kTeamGroup0 + 1, Place("opponent", 1010, 0));
    // A team mate 5 units from a does not count.
    game::BroadcastGroups::Join(SpawnPointChooser::kTeamGroup0, Place("near mate", 5, 0));
    for (int32_t type : {1, 5})
      for (int i = 0; i < 6; ++i) EXPECT_EQ(Chosen(type, 0), a) << type;
    // A team mate 20 units from a does: both dropped, any free marker.
    game::BroadcastGroups::Join(SpawnPointChooser::kTeamGroup0, Place("mate", 20, 0));
    bool sawA = false, sawB = false;
    for (int i = 0; i < 40; ++i) {
      vrk::Creature* c = Chosen(1, 0);
      sawA |= c == a;
      sawB |= c == b;
    }
    EXPECT_TRUE(sawA && sawB) << "random over the free markers";
    // From team 1's side the opponent is a team mate near b (not counted)
    // and the two at a are opponents, which drop a.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Chosen(1, 1), b);
    // An avatar that answers with its own weight lifts a back up.
    WeightAnswer lift{true, 3.0f};
    game::BroadcastGroups::Join(SpawnPointChooser::kTeamGroup0, Place("lifter", -20, 0, &lift));
    sawA = false;
    for (int i = 0; i < 40; ++i) sawA |= Chosen(1, 1) == a;
    EXPECT_TRUE(sawA) << "a weighs 1 - 1 - 1 + 3";
  });
}

// The team rules pass over a marker another player stands on while one
// is free ("tdm" on a map whose two free markers are both within the
// survey: both weigh the same, and half the draws would put the second
// player onto the first); with every marker taken the rule still picks one.
TEST_F(SpawnRules, TeamSpawnsKeepOffOtherPlayers) {
  console::test::RunOnEe([this] {
    vrk::Creature* west = Place("west", -8, 0);
    vrk::Creature* east = Place("east", 8, 0);
    vrk::Creature* red = Place("red", -8, 50);
    vrk::Creature* red2 = Place("red2", 8, 50);
    SpawnPointChooser::AddSpawnPoint(west, SpawnPointChooser::kFree);
    SpawnPointChooser::AddSpawnPoint(east, SpawnPointChooser::kFree);
    SpawnPointChooser::AddSpawnPoint(red, SpawnPointChooser::kTeam0);
    SpawnPointChooser::AddSpawnPoint(red2, SpawnPointChooser::kTeam0);
    // An opponent at east (its avatar in group 0 and its team's group).
    vrk::Creature* opponent = Place("opponent", 8, 0);
    game::BroadcastGroups::Join(0, opponent);
    game::BroadcastGroups::Join(SpawnPointChooser::kTeamGroup0 + 1, opponent);
    // A team mate on red.
    game::BroadcastGroups::Join(0, Place("mate", -8, 50));
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(Chosen(1, 0), west);
      EXPECT_EQ(Chosen(5, 0), west);
      EXPECT_EQ(Chosen(2, 0), red2);
    }
    // Everyone crowded: still a marker of the rule's list.
    game::BroadcastGroups::Join(0, Place("west player", -8, 0));
    game::BroadcastGroups::Join(0, Place("red2 player", 8, 50));
    bool ok = false;
    for (int i = 0; i < 20; ++i) {
      vrk::Creature* c = Chosen(1, 0, &ok);
      EXPECT_TRUE(ok && (c == west || c == east));
      c = Chosen(2, 0, &ok);
      EXPECT_TRUE(ok && (c == red || c == red2));
    }
  });
}

}  // namespace
