// The AI among its own end to end: campaign plays the map "social". Two
// soldiers hold a conversation of three lines and do not start it again;
// a follower is born, runs after the patrolling leader, idles near it and
// runs after it again as it walks on; a medic tends a wounded soldier
// until it is whole and then leaves it be; a shot the player fires north
// passes the sentry close: it hides from it, while the
// creatures the shot passed far from have no near miss. Apart, the sentry
// hears the player running up behind it and watches it, and a bystander
// the player runs into steps aside.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Count;
using aitest::Find;
using aitest::MapRun;

// A single shot late in the run (the primary trigger, R2).
constexpr const char* kFireLate = "0 0 plug\n900 0 down r2\n904 0 up r2\n";

class AISocial : public testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = new MapRun(aitest::RunMap("social", kFireLate, 1500)); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static MapRun* run_;
};
MapRun* AISocial::run_ = nullptr;

TEST_F(AISocial, TwoSoldiersTalkLineByLineAndEndTheirConversation) {
  const MapRun& run = *run_;
  ASSERT_EQ(run.status, 0) << run.output;
  const int begins = Find(run, "conversation 1: social_talker_");
  ASSERT_GE(begins, 0) << run.output;
  EXPECT_GT(Find(run, "AI social_talker_a: talks to social_talker_b"), begins) << run.output;
  EXPECT_GT(Find(run, "AI social_talker_b: talks to social_talker_a"), begins) << run.output;
  int previous = begins;
  for (int line = 0; line < 3; ++line) {
    const int says = Find(run, "conversation 1: social_talker_", previous + 1);
    ASSERT_GT(says, previous) << "line " << line << "\n" << run.output;
    EXPECT_NE(run.lines[says].find(" says line " + std::to_string(line)), std::string::npos) << run.lines[says];
    previous = says;
  }
  const int over = Find(run, "conversation 1: over", previous);
  ASSERT_GT(over, previous) << run.output;
  // The first line's speaker played its two entries, two passes then one.
  EXPECT_GT(Find(run, "AI social_talker_", begins), begins);
  EXPECT_GE(Count(run, "AI social_talker_a: plays ") + Count(run, "AI social_talker_b: plays "), 4) << run.output;
  // Over is over: neither starts it again, and no other conversation began.
  EXPECT_EQ(Count(run, "AI social_talker_a: starts conversation with social_talker_b"), 1) << run.output;
  EXPECT_EQ(Count(run, "AI social_talker_b: starts conversation with social_talker_a"), 1) << run.output;
  EXPECT_EQ(Find(run, "conversation 2:"), -1) << run.output;
}

TEST_F(AISocial, TheFollowerKeepsNearTheLeaderAsItWalks) {
  const MapRun& run = *run_;
  ASSERT_EQ(run.status, 0) << run.output;
  const int birth = Find(run, "AI social_follower: follow BIRTH");
  const int chase = Find(run, "AI social_follower: follow CHASE", birth);
  const int idle = Find(run, "AI social_follower: follow IDLE at ", chase);
  ASSERT_GE(birth, 0) << run.output;
  ASSERT_GT(chase, birth) << run.output;
  ASSERT_GT(idle, chase) << run.output;
  float d = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[idle].c_str(), "AI social_follower: follow IDLE at %f", &d), 1) << run.lines[idle];
  EXPECT_LE(d, 110.0f) << run.lines[idle];
  // The leader walks on: the follower runs after it again and idles near it.
  const int again = Find(run, "AI social_follower: follow CHASE at ", idle);
  ASSERT_GT(again, idle) << run.output;
  ASSERT_EQ(std::sscanf(run.lines[again].c_str(), "AI social_follower: follow CHASE at %f", &d), 1);
  EXPECT_GT(d, 100.0f) << run.lines[again];
  const int near = Find(run, "AI social_follower: follow IDLE at ", again);
  ASSERT_GT(near, again) << run.output;
  ASSERT_EQ(std::sscanf(run.lines[near].c_str(), "AI social_follower: follow IDLE at %f", &d), 1);
  EXPECT_LE(d, 110.0f) << run.lines[near];
  EXPECT_EQ(Find(run, "AI social_follower: follow IDLE_ERROR"), -1) << run.output;
}

TEST_F(AISocial, TheMedicTendsTheWoundedUntilItIsWhole) {
  const MapRun& run = *run_;
  ASSERT_EQ(run.status, 0) << run.output;
  const int start = Find(run, "AI social_medic: service START for social_wounded");
  const int starts = Find(run, "AI social_medic: starts service with social_wounded", start);
  const int serving = Find(run, "AI social_medic: service SERVICE for social_wounded", start);
  const int complete = Find(run, "AI social_medic: service COMPLETE for social_wounded", serving);
  const int finish = Find(run, "AI social_medic: service FINISH for social_wounded", complete);
  ASSERT_GE(start, 0) << run.output;
  ASSERT_GT(starts, start) << run.output;
  ASSERT_GT(serving, starts) << run.output;
  ASSERT_GT(complete, serving) << run.output;
  ASSERT_GT(finish, complete) << run.output;
  EXPECT_EQ(Find(run, "voice: social_medic barks \"start\""), start - 1) << run.output;
  EXPECT_GT(Find(run, "voice: social_medic barks \"complete\""), serving) << run.output;
  EXPECT_EQ(Find(run, "AI social_medic: service ABORT"), -1) << run.output;
  // Whole again, the wounded needs nothing more.
  EXPECT_EQ(Count(run, "AI social_medic: starts service"), 1) << run.output;
}

TEST_F(AISocial, AShotPastTheSentryIsANearMissAndNoOneElses) {
  const MapRun& run = *run_;
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(aitest::Shots(run), 1) << run.output;
  const int passes = Find(run, "AI social_sentry: a shot of player passes ");
  ASSERT_GE(passes, 0) << run.output;
  float d = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[passes].c_str(), "AI social_sentry: a shot of player passes %f", &d), 1);
  EXPECT_LT(d, 60.0f);  // within its height (its sight point, 60 up)
  // A soldier's side flag is set: it hides rather than looking round.
  const int bark = Find(run, "voice: social_sentry barks \"bullet\"", passes);
  const int hides = Find(run, "AI social_sentry: hides from the near miss", passes);
  const int over = Find(run, "AI social_sentry: near miss over", hides);
  EXPECT_GT(bark, passes) << run.output;
  ASSERT_GT(hides, passes) << run.output;
  ASSERT_GT(over, hides) << run.output;
  EXPECT_EQ(Find(run, "AI social_sentry: looks round after the near miss"), -1) << run.output;
  // The others stood far from the line of that first shot (later, hunting
  // the player, they may come nearer).
  for (const char* far : {"social_talker_a", "social_talker_b"}) {
    const int theirs = Find(run, std::string("AI ") + far + ": a shot of player passes");
    EXPECT_TRUE(theirs < 0 || theirs > over) << run.lines[theirs];
  }
}

// The player runs north from its start, up behind the sentry, which faces
// north and sees only 60 ahead: it hears the steps before it can see who
// makes them, watches where they came from and looks at the player.
TEST(AISocialWatch, ASentryThatHearsRunningStepsBehindItWatchesAndLooksAtTheRunner) {
  const MapRun& run = aitest::RunMap("social", "0 0 plug\n60 0 stick left 128 0\n", 900);
  ASSERT_EQ(run.status, 0) << run.output;
  const int hears = Find(run, "AI social_sentry: hears event 17 of player at ");
  ASSERT_GE(hears, 0) << run.output;
  EXPECT_EQ(Find(run, "AI social_sentry: watches "), Find(run, "AI social_sentry: watches player (mode 1)", hears))
      << "it watches only once it hears the player\n" << run.output;
  const int watches = Find(run, "AI social_sentry: watches player (mode 1)", hears);
  ASSERT_GT(watches, hears) << run.output;
  EXPECT_GT(Find(run, "AI social_sentry: looks at player", watches), watches) << run.output;
}

// The player runs west from its start into the bystander, which has no
// side and does not take it for a threat: it steps aside to a node away
// from the player (further west), turns back and, with no home to keep
// to, shrugs and takes up its post again.
TEST(AISocialPush, ABystanderThePlayerRunsIntoStepsAsideAwayFromIt) {
  const MapRun& run = aitest::RunMap("social", "0 0 plug\n60 0 stick left 0 128\n", 1200);
  ASSERT_EQ(run.status, 0) << run.output;
  const int pushed = Find(run, "AI social_bystander: pushed by player, steps aside");
  ASSERT_GE(pushed, 0) << run.output;
  const int walks = Find(run, "AI social_bystander: walks at ", pushed);
  ASSERT_GT(walks, pushed) << run.output;
  float x = 0.0f, y = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[walks].c_str(), "AI social_bystander: walks at %f,%f", &x, &y), 2);
  EXPECT_LT(x, -100.0f) << "away from the player, who came from the east";
  EXPECT_GT(Find(run, "AI social_bystander: guards its post", walks), walks) << run.output;
  EXPECT_EQ(Find(run, "AI social_bystander: walks back home"), -1) << "it has no home";
  EXPECT_EQ(Find(run, "AI social_bystander: walks at "), walks) << "it stood still until pushed";
}

}  // namespace
