// The name tags: when a player near the centre of the view gets one, how
// long it lingers out of view or out of sight, how far it rates; and the
// spectator view's cameras and switching.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "mp/MPGameData.h"
#include "mp/PlayerTags.h"
#include "mp/SpectatorCamera.h"
#include "tests/game/GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "world/creatures/Creature.h"

namespace {

using console::test::RunOnEe;

TEST(PlayerTagAngles, AngleToTheNearestEdgeOfTheSphere) {
  PlayerTagView view;
  view.axis = vrk::Vector3(1, 0, 0);
  const float kHalfPi = 1.5707964f;
  const struct {
    vrk::Vector3 centre;
    float radius;
    float angle;
  } cases[] = {
      {{10, 0, 0}, 1, 0.0f},                        // on the axis
      {{10, 0.5f, 0}, 1, 0.0f},                     // the axis passes through it
      {{0.5f, 0, 0}, 1, 0.0f},                      // the view inside it
      {{0, 10, 0}, 0, kHalfPi},                     // a point square to the axis
      {{0, 10, 0}, 5, kHalfPi - std::asin(0.5f)},  // its edge nearer
      {{-10, 0, 0}, 0, 2 * kHalfPi},                // behind
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ViewAngleToSphere(view, c.centre, c.radius), c.angle, 1e-5f) << c.centre.x << "," << c.centre.y;
}

// What the world answers about each member this frame.
struct Sense {
  float angle = 0.0f;
  bool sight = true;
  float distance = 104.0f;
};
class ScriptedSenses : public PlayerTagSenses {
 public:
  std::map<vrk::Creature*, Sense> senses;
  int sightTests = 0;
  float ViewAngle(vrk::Creature* member) override { return senses[member].angle; }
  bool InSight(vrk::Creature* member, float& distance) override {
    ++sightTests;
    const Sense& s = senses[member];
    if (s.sight) distance = s.distance;
    return s.sight;
  }
};

// Inner circle 60 and outer 120 pixels with a half field of view of 45
// degrees: angles below 0.1853 are in view, above 0.3588 leaving.
constexpr float kInView = 0.1f, kBetween = 0.25f, kOut = 0.5f;

class PlayerTagsTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      PlayerTags::Create();
      PlayerTags::Get()->SetTuning(&tuning_);
      view_.axis = vrk::Vector3(1, 0, 0);
      view_.halfFov = 0.7853982f;
      // Ann is a player (group 0), Bob another tagged object (group 8)
      // who stays out of view.
      for (int i = 0; i < 2; ++i) {
        vrk::CreatureSetup setup;
        setup.name = vrk::Symbol(i == 0 ? "ann" : "bob");
        creatures_.push_back(new vrk::Creature(setup));
        game::BroadcastGroups::Join(PlayerTags::kGroups[i], creatures_.back());
      }
      senses_.senses[creatures_[1]].angle = kOut;
    });
  }
  void Clear() override {
    PlayerTags::Destroy();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
  }
  // Steps of dt with the members as the senses say; the tag of member 0
  // afterwards (timer 0, range -1 when it has none).
  PlayerTag Run(int steps, float dt = 0.125f) {
    for (int i = 0; i < steps; ++i) PlayerTags::Get()->Step(dt, view_, senses_);
    const PlayerTags::Table& table = PlayerTags::Get()->GetTable();
    const auto at = table.find(creatures_[0]);
    PlayerTag none;
    none.range = -1.0f;
    return at != table.end() ? at->second : none;
  }
  Sense& Ann() { return senses_.senses[creatures_[0]]; }

  PlayerTagsTuning tuning_{60.0f, 120.0f, 0.25f, 1.5f, 200.0f, 8.0f};
  PlayerTagView view_;
  ScriptedSenses senses_;
  std::vector<vrk::Creature*> creatures_;
};

TEST_F(PlayerTagsTest, ATagAppearsAfterItsDelayAndRatesTheDistance) {
  RunOnEe([this] {
    Ann().angle = kInView;
    PlayerTag tag = Run(1);
    EXPECT_FLOAT_EQ(tag.timer, -0.25f) << "waiting";
    tag = Run(1);
    EXPECT_FLOAT_EQ(tag.timer, -0.125f);
    tag = Run(1);
    EXPECT_FLOAT_EQ(tag.timer, 1.5f) << "shown at the linger time";
    EXPECT_FLOAT_EQ(tag.range, 0.5f) << "(104 - 8) / (200 - 8)";
    float timer = 0.0f;
    EXPECT_EQ(PlayerTags::Get()->GetTag(0, timer), creatures_[0]);
    EXPECT_EQ(PlayerTags::Get()->GetTable().count(creatures_[1]), 0u) << "never in view";
    Ann().distance = 500.0f;
    EXPECT_FLOAT_EQ(Run(1).range, 1.0f) << "clamped";
  });
}

// Crossing the centre for less than the appear delay leaves no tag.
TEST_F(PlayerTagsTest, CrossingTheCentreQuicklyGetsNoTag) {
  RunOnEe([this] {
    Ann().angle = kInView;
    EXPECT_FLOAT_EQ(Run(2).timer, -0.125f);
    Ann().angle = kBetween;
    EXPECT_EQ(Run(1).range, -1.0f) << "a waiting tag needs the inner circle";
    Ann().angle = kInView;
    Ann().sight = false;
    EXPECT_EQ(Run(1).range, -1.0f) << "and the sight line";
  });
}

// Behind a wall a shown tag lingers, hidden (range 0), and goes when the
// linger time is out; coming back into sight restores it.
TEST_F(PlayerTagsTest, OutOfSightATagLingersHiddenThenGoes) {
  RunOnEe([this] {
    Ann().angle = kInView;
    ASSERT_GT(Run(3).timer, 0.0f);
    Ann().sight = false;
    PlayerTag tag = Run(4);
    EXPECT_FLOAT_EQ(tag.timer, 1.0f);
    EXPECT_FLOAT_EQ(tag.range, 0.0f);
    float timer = 0.0f;
    EXPECT_EQ(PlayerTags::Get()->GetTag(0, timer), nullptr) << "the HUD does not draw it";
    EXPECT_FLOAT_EQ(timer, 1.0f);
    Ann().sight = true;
    tag = Run(1);
    EXPECT_FLOAT_EQ(tag.timer, 1.5f) << "seen again: the linger time anew";
    EXPECT_FLOAT_EQ(tag.range, 0.5f);
    Ann().sight = false;
    EXPECT_GT(Run(11).timer, 0.0f);
    EXPECT_EQ(Run(1).range, -1.0f) << "gone after 1.5 s";
  });
}

// Between the circles an existing tag is kept (while in sight) and a new
// one never starts; beyond the outer circle it counts down even in sight.
TEST_F(PlayerTagsTest, BetweenTheCirclesATagIsKeptButNotStarted) {
  RunOnEe([this] {
    Ann().angle = kBetween;
    EXPECT_EQ(Run(10).range, -1.0f);
    Ann().angle = kInView;
    ASSERT_GT(Run(3).timer, 0.0f);
    Ann().angle = kBetween;
    EXPECT_FLOAT_EQ(Run(20).timer, 1.5f);
    Ann().angle = kOut;
    const int before = senses_.sightTests;
    const PlayerTag tag = Run(4);
    EXPECT_FLOAT_EQ(tag.timer, 1.0f);
    EXPECT_FLOAT_EQ(tag.range, 0.0f);
    EXPECT_EQ(senses_.sightTests, before + 0) << "a leaving tag needs no sight line";
  });
}

// Without the record nothing is tagged.
TEST_F(PlayerTagsTest, WithoutItsRecordNothingIsTagged) {
  RunOnEe([this] {
    PlayerTags::Get()->SetTuning(nullptr);
    Ann().angle = kInView;
    PlayerTags::Get()->Step(0.1f, view_, senses_);
    EXPECT_TRUE(PlayerTags::Get()->GetTable().empty());
  });
}

// The game camera as the spectator drives it.
class FakeView : public SpectatorView {
 public:
  int32_t mode = 0;
  std::vector<std::string> calls;
  int32_t GetMode() const override { return mode; }
  void SetMode(int32_t m) override {
    mode = m;
    calls.push_back("mode " + std::to_string(m));
  }
  void SetViewSource(vrk::Creature* c) override { calls.push_back(c != nullptr ? "source" : "no source"); }
};

// Without spectator markers the view turns on with no camera, and the
// switch only restarts its timer; off it clears the view.
TEST(SpectatorCamera, WithoutMarkersOnlyTheTimerRuns) {
  RunOnEe([] {
    MPGameData settings{};
    settings.spectatorSwitchSeconds = 4.0f;
    FakeView view;
    SpectatorCamera camera(&settings, view);
    camera.BuildCameras(nullptr);
    EXPECT_EQ(camera.GetCameraCount(), 0);
    camera.SetActive(true);
    camera.SetActive(true);
    EXPECT_TRUE(camera.IsActive());
    EXPECT_EQ(camera.GetIndex(), -1);
    EXPECT_TRUE(view.calls.empty()) << "no camera to show";
    camera.Next();
    EXPECT_FLOAT_EQ(camera.GetTimer(), 4.0f);
    camera.Update(3.0f);
    EXPECT_FLOAT_EQ(camera.GetTimer(), 1.0f);
    camera.Update(1.0f);
    EXPECT_FLOAT_EQ(camera.GetTimer(), 4.0f) << "run out: the next camera's time";
    camera.SetActive(false);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"no source"}));
    camera.Update(10.0f);
    EXPECT_FLOAT_EQ(camera.GetTimer(), 4.0f) << "off: no switching";
  });
}

}  // namespace
