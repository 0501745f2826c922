// The door switch passes use and hacking traffic to its door; the map
// location shows and hides its icon by message and keeps the flag in saved
// games.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GameFixture.h"
#include "game/core/GameDatabases.h"
#include "game/objects/GameMessages.h"
#include "game/objects/LevelHelpers.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace {

// A door that notes what reaches it and answers the hack query.
std::vector<uint32_t> g_doorGot;
class DoorBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    g_doorGot.push_back(m.GetId());
    if (m.GetId() == game::HackQuery::kId) m.Payload<game::HackQuery>()->hackTime = 4.0f;
    return m.GetId() != game::kHackCompleteId;
  }
};
vrk::Behavior* DoorFactory(vrk::Creature*) { return new DoorBehavior; }

class LevelHelpersTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] { MapManager::Create(); });
    g_doorGot.clear();
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    MapManager::Destroy();
    records_.clear();
  }
  vrk::Creature* Place(vrk::BehaviorFactory factory, const void* parameters, const tools::TuneRecord* record) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("helper");
    setup.mainBehavior = factory;
    setup.parameters = parameters;
    if (record != nullptr) {
      records_.push_back(gametest::LoadRecord(*record));
      setup.parameters = records_.back()->GetData();
      setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    }
    return new vrk::Creature(setup);
  }
  static bool Send(vrk::Creature* to, uint32_t id, void* payload) {
    return to->SendMessage(vrk::CreatureMessage(id, 0, payload));
  }
  static void Show(vrk::Creature* at, int32_t shown) {
    game::ShowLocation message;
    message.shown = shown;
    EXPECT_TRUE(Send(at, game::ShowLocation::kId, &message));
  }

  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(LevelHelpersTest, ADoorSwitchPassesUseAndHackingToItsDoorAndAnswersWithIt) {
  console::test::RunOnEe([this] {
    vrk::Creature* door = Place(&DoorFactory, nullptr, nullptr);
    auto* record = new game::DoorSwitchRecord;
    record->door = door;
    vrk::Creature* panel = Place(&game::DoorSwitchFactory, record, nullptr);
    float step = 0.1f;
    EXPECT_TRUE(Send(panel, vrk::kMsgProcess, &step));
    game::UseInformationQuery use;
    EXPECT_TRUE(Send(panel, game::UseInformationQuery::kId, &use));
    game::HackQuery hack;
    EXPECT_TRUE(Send(panel, game::HackQuery::kId, &hack));
    EXPECT_EQ(hack.hackTime, 4.0f) << "the door fills the reply";
    EXPECT_FALSE(Send(panel, game::kHackCompleteId, nullptr)) << "the door's answer is the switch's";
    EXPECT_FALSE(Send(panel, 0x70038, nullptr));
    EXPECT_EQ(g_doorGot, (std::vector<uint32_t>{game::UseInformationQuery::kId, game::HackQuery::kId,
                                                game::kHackCompleteId}));
    EXPECT_TRUE(game::BroadcastGroups::IsMember(game::DoorSwitch::kBroadcastGroup, panel));
    vrk::KillCreature(door);
    vrk::ProcessKillList();
    EXPECT_FALSE(Send(panel, game::UseInformationQuery::kId, &use)) << "a gone door answers nothing";
    delete record;
  });
}

TEST_F(LevelHelpersTest, ADoorSwitchFromLevelDataOperatesNoDoor) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord record = tools::MapLocationRecord(0x12345678);  // any 8 bytes read as a record
    tools::TuneRecord eight = record;
    eight.data.resize(8, 0xFF);
    vrk::Creature* panel = Place(&game::DoorSwitchFactory, nullptr, &eight);
    game::UseInformationQuery use;
    EXPECT_FALSE(Send(panel, game::UseInformationQuery::kId, &use));
    EXPECT_EQ(static_cast<game::DoorSwitch*>(panel->GetMainBehavior())->GetDoor(), nullptr);
  });
}

TEST_F(LevelHelpersTest, AMapLocationShowsItsIconOnceAndHidesIt) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord record = tools::MapLocationRecord(3);
    vrk::Creature* at = Place(&game::MapLocationFactory, nullptr, &record);
    MapManager* map = MapManager::Get();
    EXPECT_EQ(map->GetMapIconType(at), -1) << "a new location is hidden";
    struct Step {
      int32_t shown;
      int32_t icon;
    };
    for (const Step& s : {Step{1, 3}, Step{1, 3}, Step{0, -1}, Step{0, -1}, Step{7, 3}}) {
      Show(at, s.shown);
      EXPECT_EQ(map->GetMapIconType(at), s.icon);
      EXPECT_EQ(map->GetMapIconCount(), s.icon < 0 ? 0 : 1);
    }
    vrk::KillCreature(at);
    vrk::ProcessKillList();
    EXPECT_EQ(map->GetMapIconCount(), 0) << "its end removes the icon";
  });
}

TEST_F(LevelHelpersTest, AMapLocationKeepsItsShownFlagInSavedGames) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord record = tools::MapLocationRecord(5);
    for (uint8_t shown : {0, 1}) {
      vrk::Creature* at = Place(&game::MapLocationFactory, nullptr, &record);
      Show(at, shown);
      uint8_t bytes[4] = {};
      vrk::StateWriter writer(bytes, sizeof(bytes));
      at->GetMainBehavior()->SaveState(writer);
      ASSERT_EQ(writer.GetOffset(), 1u);
      EXPECT_EQ(bytes[0], shown);
      vrk::KillCreature(at);
      vrk::ProcessKillList();
      vrk::Creature* again = Place(&game::MapLocationFactory, nullptr, &record);
      vrk::StateReader reader(bytes, 1);
      again->GetMainBehavior()->RestoreState(records_.back()->GetData(), reader);
      EXPECT_EQ(MapManager::Get()->GetMapIconType(again), shown ? 5 : -1);
      vrk::KillCreature(again);
      vrk::ProcessKillList();
    }
  });
}

}  // namespace
