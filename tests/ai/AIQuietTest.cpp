// The decision rules of the quiet and last states that need no world: where
// a guard walks next and how long a phase lasts, which cover a hiding
// creature runs to and how it holds there, and how a death's animation
// gives the corpse's posture, which death animation a fatal hit chooses and
// how long the corpse lies.
#include <gtest/gtest.h>

#include <string>

#include "sp/ai/AICore.h"
#include "sp/ai/Death.h"
#include "sp/ai/GuardHide.h"
#include "support/EeRunner.h"

namespace {

constexpr float kPi = 3.1415927f;

TEST(AIGuard, TheNextNodeIsTheStraightestWhenPreferredAndTheDrawnOneOtherwise) {
  using sp::Guard;
  // Headings of the candidate nodes from the guard; it faces east (0).
  const float headings[] = {kPi * 0.5f, 0.2f, -kPi * 0.75f, kPi};
  struct Case {
    const char* what;
    float preference, r, r2;
    float heading;
    int32_t want;
  };
  const Case cases[] = {
      {"preference 1 always takes the straightest", 1.0f, 0.99f, 0.0f, 0.0f, 1},
      {"preference 0 never does", 0.0f, 0.0f, 0.0f, 0.0f, 0},
      {"preference 0, the draw picks the third", 0.0f, 0.0f, 0.6f, 0.0f, 2},
      {"draw at the top end stays in range", 0.0f, 0.5f, 0.9999999f, 0.0f, 3},
      {"r above the preference draws", 0.5f, 0.7f, 0.6f, 0.0f, 2},
      // Facing west, pi and -3pi/4 are near: the wrapped difference counts.
      {"heading wraps round", 1.0f, 0.0f, 0.0f, -kPi + 0.1f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Guard::ChooseCandidate(headings, 4, c.heading, c.preference, c.r, c.r2), c.want);
  }
  EXPECT_EQ(Guard::ChooseCandidate(headings, 0, 0.0f, 1.0f, 0.0f, 0.0f), -1) << "no candidates, no node";
}

TEST(AIGuard, PhaseLengthsAreDrawnFromTheInclusiveRange) {
  using sp::Guard;
  struct Case {
    int32_t lo, hi;
    float r;
    int32_t want;
  };
  const Case cases[] = {
      {2, 4, 0.0f, 2}, {2, 4, 0.34f, 3}, {2, 4, 0.9999999f, 4},
      {3, 3, 0.7f, 3},  // one value
      {5, 1, 0.5f, 5},  // a reversed range counts as its minimum
      {0, 0, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + " r " + std::to_string(c.r));
    EXPECT_EQ(Guard::Draw(c.lo, c.hi, c.r), c.want);
  }
}

TEST(AIHide, CoverWorthRunningToAndTheHoldPoseFollowTheCoverClass) {
  using sp::Hide;
  struct Case {
    int32_t cover;
    float cost;
    bool qualifies;
    float score;
    const char* pose;
  };
  const Case cases[] = {
      {3, 300.0f, true, 200.0f, "ready"},
      {2, 300.0f, true, 250.0f, "kneel_hold"},
      {1, 10.0f, false, 0.0f, "duck_hold"},  // ducking cover is not run to
      {0, 10.0f, false, 0.0f, "duck_hold"},  // nor none (no node holds ducking)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cover);
    float score = -1.0f;
    EXPECT_EQ(Hide::CoverScore(c.cover, c.cost, score), c.qualifies);
    if (c.qualifies) EXPECT_FLOAT_EQ(score, c.score);
    EXPECT_STREQ(Hide::HoldPose(c.cover), c.pose);
  }
  // Full cover farther away beats kneeling cover nearer by less than 50.
  float full = 0, kneel = 0;
  ASSERT_TRUE(Hide::CoverScore(3, 340.0f, full));
  ASSERT_TRUE(Hide::CoverScore(2, 300.0f, kneel));
  EXPECT_LT(full, kneel);
}

TEST(AIDeath, TheDeathAnimationGivesThePostureOfTheCorpse) {
  struct Case {
    const char* animation;
    bool known, onFront;
  };
  const Case cases[] = {
      {"death_fall_backward", true, false},      {"death_writhing_on_back", true, false},
      {"death_during_crawl", true, true},        {"death_fall_forward", true, true},
      {"death_twitching_on_front", true, true},  {"unknown_death", false, false},
      {"death_kneel_forward", false, false},     {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.animation);
    bool onFront = false;
    EXPECT_EQ(sp::Death::PostureOf(c.animation, onFront), c.known);
    if (c.known) EXPECT_EQ(onFront, c.onFront);
  }
  bool untouched = true;
  EXPECT_FALSE(sp::Death::PostureOf(nullptr, untouched));
  EXPECT_TRUE(untouched) << "an unknown posture leaves the side as it was";
}

TEST(AIDeath, TheFatalHitChoosesTheDeathAnimationByStanceHeadShotAndSide) {
  console::test::RunOnEe([] {
    struct Case {
      int32_t aiState, stance;
      bool fromFront;
      int32_t deathParameter;
      const char* want;
    };
    const Case cases[] = {
        {0, 0, true, 1, "death_head_fall_backward"},  {0, 0, false, 1, "death_head_fall_forward"},
        {0, 0, true, 0, "death_fall_backward"},       {0, 0, false, 3, "death_fall_forward"},
        {0, 1, true, 1, "death_kneel_head_backward"}, {0, 2, false, 1, "death_kneel_head_forward"},
        {0, 1, true, 0, "death_kneel_backward"},      {0, 2, false, 0, "death_kneel_forward"},
        {0, 7, false, 1, "death_fall_backward"},      {0, -1, true, 0, "death_fall_backward"},
        // A dormant or disabled creature collapses whatever its stance.
        {1, 0, true, 1, "dormant_disable"},           {2, 2, false, 0, "dormant_disable"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.want) + " (state " + std::to_string(c.aiState) + ", stance " +
                   std::to_string(c.stance) + ")");
      sp::AICore core;
      core.aiState = c.aiState;
      core.stance = c.stance;
      // The damage type takes no part.
      for (int32_t type : {3, 7, 9}) {
        EXPECT_STREQ(sp::AICore::ChooseDeathAnimation(core, type, c.fromFront, c.deathParameter).GetText(), c.want);
      }
    }
  });
}

TEST(AIDeath, ACorpseLiesShorterFarFromThePlayerOffScreenAndWhenSpawnedAtRunTime) {
  struct Case {
    const char* what;
    bool far, drawn, placed;
    float want;
  };
  const Case cases[] = {
      {"near, seen, placed", false, true, true, 30.0f},
      {"far", true, true, true, 15.0f},
      {"off screen", false, false, true, 10.0f},
      {"far and off screen", true, false, true, 5.0f},
      {"far, off screen, spawned", true, false, false, 1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(sp::Death::CorpseLimit(30.0f, c.far, c.drawn, c.placed), c.want, 1e-4f);
  }
}

}  // namespace
