// The change-model helper: it asks the player for its models until the
// player takes them, and for the default when it goes. The texture
// scroller: its channel entries and the named track it fires when the
// camera crosses its distance.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ModelHelpers.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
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

  vrk::Creature* Scroller(const tools::TextureAnimScrollDefinition& def) {
    record_ = gametest::LoadRecord(tools::TextureAnimScrollRecord(def));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("scroller");
    setup.mainBehavior = &game::TextureAnimScrollFactory;
    setup.classData = record_->GetData();
    setup.classDataExtent = vrk::RecordExtent(record_.Get());
    return new vrk::Creature(setup);
  }
  static game::TextureAnimScroll* Of(vrk::Creature* c) {
    return static_cast<game::TextureAnimScroll*>(c->GetMainBehavior());
  }
  // One step with the camera x units along the x axis from the scroller;
  // whether the named track was attached.
  static bool StepFiresTrack(vrk::Creature* c, float x) {
    c->DeleteTimedTracks();
    const vrk::Vector4 camera(x, 0.0f, 0.0f, 1.0f);
    Of(c)->Step(1.0f / 30, &camera);
    return c->FindTimedTrack(vrk::kPathTrackId) != nullptr;
  }

  vrk::Creature* player_ = nullptr;
  vrk::RefPtr<vrk::TuneData> record_;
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

TEST_F(ModelHelpersTest, TheScrollerFiresItsTrackWhenTheCameraCrossesEitherThreshold) {
  console::test::RunOnEe([this] {
    tools::TextureAnimScrollDefinition def;
    // A scrolling channel, and a flip-book asking for a random start on a
    // model without frames (the start frame is then left alone).
    def.entries = {{2, 0, 0, 0, 0, 1, 5, {0.5f, 0.25f, 0.0f}}, {3, 1, 2, 12, -1, 0, 0, {}}};
    def.triggerMode = game::TextureAnimScroll::kApproach;
    def.triggerDistance = 10.0f;
    def.trackName = "fadein";
    vrk::Creature* c = Scroller(def);
    ASSERT_NE(Of(c)->GetQueue(), nullptr);
    const vrk::KeyedOverrideList::Entry* scroll = Of(c)->GetQueue()->Overrides().Find(5, 2);
    ASSERT_NE(scroll, nullptr) << "the channel scrolls";
    EXPECT_EQ(scroll->x, 0.5f);
    EXPECT_EQ(Of(c)->GetQueue()->GetScheduledCount(), 1) << "the flip-book is queued";
    EXPECT_FLOAT_EQ(Of(c)->GetFirstThreshold(), 105.0f);
    EXPECT_FLOAT_EQ(Of(c)->GetSecondThreshold(), 95.0f);
    EXPECT_FALSE(c->IsOutOfWorld());

    EXPECT_FALSE(StepFiresTrack(c, 20.0f));
    EXPECT_TRUE(c->IsOutOfWorld()) << "far away on the first frame: out of the world";
    struct Case {
      float x;
      bool fires;
    };
    // In past 9.75 (squared 95), out past 10.25 (squared 105); nothing
    // between or without a crossing.
    for (const Case& k : {Case{20.0f, false}, Case{9.8f, false}, Case{9.7f, true}, Case{9.0f, false},
                          Case{10.2f, false}, Case{10.3f, true}, Case{30.0f, false}, Case{9.7f, true}})
      EXPECT_EQ(StepFiresTrack(c, k.x), k.fires) << k.x;
    EXPECT_FALSE(c->IsOutOfWorld()) << "the track brings the model back at full colour";
    const auto* track = static_cast<const vrk::TimedPathTrack*>(
        (StepFiresTrack(c, 10.3f), c->FindTimedTrack(vrk::kPathTrackId)));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetValue().w, 1.0f);
    delete c;

    // Leaving mode swaps the thresholds; a record whose entries run past
    // its end sets up nothing.
    def.triggerMode = game::TextureAnimScroll::kLeave;
    c = Scroller(def);
    EXPECT_FLOAT_EQ(Of(c)->GetFirstThreshold(), 95.0f);
    EXPECT_FLOAT_EQ(Of(c)->GetSecondThreshold(), 105.0f);
    EXPECT_FALSE(StepFiresTrack(c, 5.0f));
    EXPECT_TRUE(c->IsOutOfWorld()) << "near on the first frame: out of the world";
    EXPECT_TRUE(StepFiresTrack(c, 10.3f));
    delete c;
    tools::TuneRecord cut = tools::TextureAnimScrollRecord(def);
    cut.data[4] = 5;  // five entries where the record holds one
    record_ = gametest::LoadRecord(cut);
    vrk::CreatureSetup setup;
    setup.mainBehavior = &game::TextureAnimScrollFactory;
    setup.classData = record_->GetData();
    setup.classDataExtent = vrk::RecordExtent(record_.Get());
    c = new vrk::Creature(setup);
    EXPECT_EQ(Of(c)->GetQueue(), nullptr);
    EXPECT_FALSE(StepFiresTrack(c, 10.3f)) << "no trigger";
    delete c;
    record_ = nullptr;
  });
}

}  // namespace
