// The level screen effect: the entry of the session's game type becomes the
// level's screen effect, and the object's end clears it.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "foundation/Symbol.h"
#include "game/objects/LevelScreenEffect.h"
#include "render/screen/FullScreenEffect.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/environment/LevelScreenEffect.h"

namespace {

int32_t g_type = 0;
int32_t GameType() { return g_type; }

class LevelScreenEffectTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] { vrk::FullScreenEffectManager::Create(); });
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    game::InstallGameTypeQuery(nullptr);
    vrk::SetLevelScreenEffect(nullptr, 0.0f);
    vrk::FullScreenEffectManager::ClearActive();
    vrk::FullScreenEffectManager::Destroy();
    records_.clear();
  }
  vrk::Creature* Place(const std::vector<tools::ScreenEffectEntryDefinition>& entries) {
    records_.push_back(gametest::LoadRecord(tools::LevelScreenEffectRecord(entries)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("grade");
    setup.mainBehavior = &game::LevelScreenEffectFactory;
    setup.parameters = records_.back()->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    return new vrk::Creature(setup);
  }
  static void Remove(vrk::Creature* creature) {
    vrk::KillCreature(creature);
    vrk::ProcessKillList();
  }
  static vrk::FullScreenEffect* Effect(const char* path) {
    return vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(path));
  }

  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

const std::vector<tools::ScreenEffectEntryDefinition> kTable = {
    {"fsfx/dm", 0.5f}, {"", 0.0f}, {"fsfx/ctf", 0.8f}, {}, {}, {}, {}, {}, {"fsfx/hot", 1.0f}};

TEST_F(LevelScreenEffectTest, TheEntryOfTheGameTypeBecomesTheLevelsEffect) {
  console::test::RunOnEe([this] {
    struct Case {
      bool networked;
      int32_t type;
      const char* path;
      float weight;
    };
    for (const Case& c : {Case{false, 2, "fsfx/dm", 0.5f}, Case{true, 0, "fsfx/dm", 0.5f},
                          Case{true, 2, "fsfx/ctf", 0.8f}, Case{true, 8, "fsfx/hot", 1.0f}}) {
      SCOPED_TRACE(c.type);
      g_type = c.type;
      game::InstallGameTypeQuery(c.networked ? &GameType : nullptr);
      vrk::Creature* creature = Place(kTable);
      EXPECT_EQ(vrk::GetLevelScreenEffect(), Effect(c.path));
      EXPECT_EQ(vrk::GetLevelScreenEffectWeight(), c.weight);
      vrk::FullScreenEffectManager::ClearActive();
      vrk::RequestLevelScreenEffect();
      EXPECT_FLOAT_EQ(vrk::FullScreenEffectManager::Get()->GetActiveWeight(Effect(c.path)), c.weight);
      Remove(creature);
      EXPECT_EQ(vrk::GetLevelScreenEffect(), nullptr);
      EXPECT_EQ(vrk::GetLevelScreenEffectWeight(), 0.0f);
    }
  });
}

TEST_F(LevelScreenEffectTest, AnEntryWithoutAPathOrOutsideTheRecordLeavesThePreviousEffect) {
  console::test::RunOnEe([this] {
    game::InstallGameTypeQuery(&GameType);
    struct Case {
      int32_t type;
      size_t entries;
    };
    for (const Case& c : {Case{1, 9}, Case{5, 3}, Case{9, 9}, Case{-1, 9}}) {
      SCOPED_TRACE(c.type);
      vrk::SetLevelScreenEffect(Effect("fsfx/before"), 0.3f);
      g_type = c.type;
      vrk::Creature* creature = Place({kTable.begin(), kTable.begin() + static_cast<long>(c.entries)});
      EXPECT_EQ(vrk::GetLevelScreenEffect(), Effect("fsfx/before"));
      EXPECT_EQ(vrk::GetLevelScreenEffectWeight(), 0.3f);
      Remove(creature);
      EXPECT_EQ(vrk::GetLevelScreenEffect(), nullptr) << "its end clears the effect even when it set none";
    }
  });
}

}  // namespace
