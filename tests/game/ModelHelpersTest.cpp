// The change-model helper: it asks the player for its models until the
// player takes them, and for the default when it goes.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ModelHelpers.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

struct PlayerScript {
  std::vector<const void*> asked;
  int refuse = 0;  // requests refused before one is taken
};
PlayerScript g_player;

class PlayerStandIn : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::AttachedModels::kId) return false;
    g_player.asked.push_back(m.Payload<game::AttachedModels>()->models.get());
    return g_player.refuse-- <= 0;
  }
};
vrk::Behavior* PlayerFactory(vrk::Creature*) { return new PlayerStandIn; }

class ModelHelpersTest : public gametest::GameTest {
 protected:
  void Clear() override {
    if (player_ != nullptr) vrk::RemovePlayerCreature(player_);
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
  }
  vrk::Creature* Place(vrk::BehaviorFactory factory, const void* parameters) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("placed");
    setup.mainBehavior = factory;
    setup.parameters = parameters;
    return new vrk::Creature(setup);
  }
  // A new frame: a creature is processed once a frame.
  void Tick(vrk::Creature* c) {
    ++frame_;
    float dt = 1.0f / 30;
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt)));
  }

  vrk::Creature* player_ = nullptr;
};

TEST_F(ModelHelpersTest, AsksEveryFrameUntilThePlayerTakesTheModelsAndForTheDefaultWhenItGoes) {
  console::test::RunOnEe([this] {
    g_player = PlayerScript{};
    g_player.refuse = 1;
    const int* costume = new int(7);  // the models' record lies in EE memory
    vrk::Creature* helper = Place(&game::ChangeModelHelperFactory, costume);
    auto* behavior = static_cast<game::ChangeModelHelper*>(helper->GetMainBehavior());
    Tick(helper);
    EXPECT_FALSE(behavior->WasRequested()) << "no player yet";
    player_ = Place(&PlayerFactory, nullptr);
    vrk::AddPlayerCreature(player_);
    Tick(helper);
    EXPECT_FALSE(behavior->WasRequested()) << "the player refused";
    Tick(helper);
    EXPECT_TRUE(behavior->WasRequested());
    Tick(helper);
    EXPECT_EQ(g_player.asked, (std::vector<const void*>{costume, costume}));
    vrk::KillCreature(helper);
    vrk::ProcessKillList();
    EXPECT_EQ(g_player.asked.size(), 3u);
    EXPECT_EQ(g_player.asked.back(), nullptr) << "back to the default";
    delete costume;
  });
}

TEST_F(ModelHelpersTest, AHelperWithoutModelsOrThatWasNeverTakenAsksNothing) {
  console::test::RunOnEe([this] {
    g_player = PlayerScript{};
    g_player.refuse = 100;
    player_ = Place(&PlayerFactory, nullptr);
    vrk::AddPlayerCreature(player_);
    const int* costume = new int(7);
    vrk::Creature* none = Place(&game::ChangeModelHelperFactory, nullptr);
    vrk::Creature* refused = Place(&game::ChangeModelHelperFactory, costume);
    Tick(none);
    Tick(refused);
    vrk::KillCreature(none);
    vrk::KillCreature(refused);
    vrk::ProcessKillList();
    EXPECT_EQ(g_player.asked, (std::vector<const void*>{costume})) << "no default asked for after a refusal";
    delete costume;
  });
}

}  // namespace
