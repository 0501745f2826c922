// Springs and motion keys: the spring's sub-steps and limits, and the
// motion record made from a tune table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "game/core/Springs.h"
#include "tools/MotionKeyWriter.h"
#include "world/creatures/Creature.h"

namespace {

using game::SpringOffsetState;
using game::SpringParams;
using vrk::Vector3;

TEST(Springs, SubStepsAreAtMostAHundredTwentiethOfASecond) {
  const struct {
    float dt;
    int32_t steps;
  } cases[] = {{1.0f / 60.0f, 2}, {0.0f, 1}, {1.0f / 121.0f, 1}, {0.1f, 12}, {-1.0f, 1}, {NAN, 1}, {INFINITY, 1}};
  for (const auto& c : cases) EXPECT_EQ(game::SpringStepCount(c.dt), c.steps) << c.dt;

  // Two steps of 1/120 s pushed by 1 from rest: v = 2h, x = 3h^2.
  const float h = (1.0f / 60.0f) / 2.0f;
  SpringOffsetState s;
  game::IntegrateSpring(s, Vector3(1, 0, 0), SpringParams{}, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(s.velocity.x, 2.0f * h);
  EXPECT_FLOAT_EQ(s.offset.x, 3.0f * h * h);
}

TEST(Springs, LimitsClampOnlyWhenSetAndAZeroStepStillClamps) {
  struct Case {
    const char* what;
    SpringParams params;
    SpringOffsetState start;
    float dt;
    Vector3 offset;
    Vector3 velocity;
  };
  const Case cases[] = {
      // No time: one step of length 0 leaves everything within the limits.
      {"no time", {5, 1, 10, 10}, {Vector3(1, 2, 0), Vector3(3, 0, 0)}, 0.0f, Vector3(1, 2, 0), Vector3(3, 0, 0)},
      // An offset past the limit lands on it, pointing the same way, at rest.
      {"past the offset limit", {0, 0, 5, 0}, {Vector3(6, 8, 0), Vector3(1, 1, 1)}, 0.0f, Vector3(3, 4, 0),
       Vector3(0, 0, 0)},
      {"negative limit is a length", {0, 0, -5, 0}, {Vector3(0, 0, 10), Vector3()}, 0.0f, Vector3(0, 0, 5),
       Vector3()},
      {"no offset limit", {0, 0, 0, 0}, {Vector3(600, 800, 0), Vector3()}, 0.0f, Vector3(600, 800, 0), Vector3()},
      // A speed past the limit is scaled down to it; 0 or below means none.
      {"past the speed limit", {0, 0, 0, 5}, {Vector3(), Vector3(0, 30, 40)}, 0.0f, Vector3(), Vector3(0, 3, 4)},
      {"no speed limit", {0, 0, 0, -1}, {Vector3(), Vector3(0, 30, 40)}, 0.0f, Vector3(), Vector3(0, 30, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpringOffsetState s = c.start;
    game::IntegrateSpring(s, Vector3(0, 0, 0), c.params, c.dt);
    EXPECT_FLOAT_EQ(s.offset.x, c.offset.x);
    EXPECT_FLOAT_EQ(s.offset.y, c.offset.y);
    EXPECT_FLOAT_EQ(s.offset.z, c.offset.z);
    EXPECT_FLOAT_EQ(s.velocity.x, c.velocity.x);
    EXPECT_FLOAT_EQ(s.velocity.y, c.velocity.y);
    EXPECT_FLOAT_EQ(s.velocity.z, c.velocity.z);
  }
  // Pushed hard for a second, the offset rests on its limit.
  SpringOffsetState s;
  for (int i = 0; i < 60; ++i) game::IntegrateSpring(s, Vector3(0, 1000, 0), {1, 1, 2, 0}, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(s.offset.y, 2.0f);
  EXPECT_FLOAT_EQ(s.velocity.y, 0.0f);
  // A stiff, damped spring settles at force / stiffness.
  s = SpringOffsetState{};
  for (int i = 0; i < 600; ++i) game::IntegrateSpring(s, Vector3(0, 50, 0), {100, 20, 0, 0}, 1.0f / 60.0f);
  EXPECT_NEAR(s.offset.y, 0.5f, 1e-4f);
}

class MotionKeysTest : public gametest::GameTest {};

TEST_F(MotionKeysTest, TheTableBecomesFourKeysInOrderWithTheDefaults) {
  console::test::RunOnEe([] {
    tools::TuneBlockBuilder block;
    block.Reserve(8 + 64);
    tools::PutMotionKeyTable(block, 8, {{{3, 1, 2, 3}, {7, -1, 0, 0.5f}, {0, 0, 0, 0}, {-2, 9, 8, 7}}});
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(block.Record());
    game::MotionKeyTable table;
    EXPECT_FALSE(game::ReadMotionKeyTable(*record, 12, table)) << "the table would run past the record";
    EXPECT_FALSE(game::ReadMotionKeyTable(*record, 0xFFFFFFF0u, table));
    ASSERT_TRUE(game::ReadMotionKeyTable(*record, 8, table));

    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("jeep");
    vrk::Creature* creature = new vrk::Creature(setup);
    vrk::MotionParams* old = creature->GetMotionParams();
    old->baseInterval = 9.0f;
    old->points.Add(vrk::MotionParams::SensePoint{});
    game::SetCreatureMotionKeys(creature, table);
    vrk::MotionParams* params = creature->GetMotionParams();
    ASSERT_EQ(params->points.GetCount(), 4);
    EXPECT_EQ(params->baseInterval, 0.5f);
    EXPECT_EQ(params->farFactor, 4.0f);
    const int32_t words[] = {3, 7, 0, -2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(params->points[i].node, words[i]) << i;
    EXPECT_EQ(params->points[1].offset.x, -1.0f);
    EXPECT_EQ(params->points[1].offset.z, 0.5f);
    EXPECT_EQ(params->points[3].offset.y, 8.0f);
    delete creature;
  });
}

}  // namespace
