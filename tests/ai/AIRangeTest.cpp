// The AI range end to end: campaign plays the map "range" with scripted
// pad input. The player runs north into the view cone of "range_guard",
// which sees it (within its sight range and cone), barks, turns and aims
// with its spring-damped aim; the player stops and fires three sniper shots,
// which the guard hears; each hit flinches it and takes the shot's damage
// from its health, and the third kills it with the death animation a
// standing creature shot from the front falls with; its corpse lies for
// the class's corpse time and is then removed. "range_sleeper" (the
// player behind its back, its footsteps out of earshot) and "range_walled"
// (a wall between them) never see the player. "range_dozer" sleeps until
// the first shot wakes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AIRun.h"

namespace {

using aitest::Find;
using RangeRun = aitest::MapRun;

// Run north for three seconds, stop, fire a single shot every second (the
// primary trigger, R2: the rifle's alternate trigger would fire on until
// the clip is empty).
constexpr const char* kPadScript =
    "0 0 plug\n"
    "150 0 stick left 128 0\n"
    "330 0 stick left 128 128\n"
    "400 0 down r2\n404 0 up r2\n"
    "460 0 down r2\n464 0 up r2\n"
    "520 0 down r2\n524 0 up r2\n";

TEST(AIRange, TheGuardSeesHearsAimsFlinchesAndDiesWhileTheOthersSeeNothing) {
  const RangeRun& run = aitest::RunMap("range", kPadScript, 900);
  ASSERT_EQ(run.status, 0) << run.output;

  // Its senses as its tune gives them.
  ASSERT_GE(Find(run, "AI range_guard: senses to 30, sees 30 within 0.60 rad"), 0) << run.output;

  // Sight: inside the range and the cone, once the player has run.
  const int sees = Find(run, "AI range_guard: sees player at ");
  ASSERT_GE(sees, 0) << run.output;
  EXPECT_GT(sees, Find(run, "player player: Idle -> Run")) << run.output;
  float distance = 0.0f, angle = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[sees].c_str(), "AI range_guard: sees player at %f, %f rad", &distance, &angle), 2);
  EXPECT_LT(distance, 30.0f);
  EXPECT_GT(distance, 20.0f) << "seen as soon as it came into range";
  EXPECT_LT(std::fabs(angle), 0.6f);
  // Behind the sleeper's back, behind the wall: never seen. The running
  // player's footsteps (event 17) carry less far than the sleeper stands.
  EXPECT_EQ(Find(run, "AI range_sleeper: hears event 17 "), -1) << run.output;
  EXPECT_EQ(Find(run, "AI range_sleeper: sees"), -1) << run.output;
  EXPECT_EQ(Find(run, "AI range_walled: sees"), -1) << run.output;

  // It barks, turns to the player and aims; the aim's error shrinks to
  // nothing while the player stands, until a hit's flinch, which moves the
  // hand it aims from, throws it off again.
  const int bark = Find(run, "voice: range_guard barks \"see_a\"", sees);
  const int turns = Find(run, "AI range_guard: turns to player (sight)", sees);
  const int faces = Find(run, "AI range_guard: faces player, aims", turns);
  ASSERT_GE(bark, 0) << run.output;
  ASSERT_GE(turns, 0) << run.output;
  ASSERT_GE(faces, 0) << run.output;
  const int firstHit = Find(run, "AI range_guard: hit for ", faces);
  std::vector<float> errors;
  for (int i = faces; (i = Find(run, "AI range_guard: aims at player, error ", i)) >= 0 && (firstHit < 0 || i < firstHit);
       ++i)
    errors.push_back(std::strtof(run.lines[i].c_str() + std::strlen("AI range_guard: aims at player, error "), nullptr));
  ASSERT_GE(errors.size(), 4u) << run.output;
  EXPECT_LT(errors.front(), 0.2f);
  EXPECT_LT(errors.back(), 0.005f) << run.output;

  // The shots are heard (the player's log of a shot follows the shot's
  // effects); each hit flinches it and takes 20 of its 50.
  const int fires = Find(run, "player player: weapon 4 fires");
  ASSERT_GE(fires, 0) << run.output;
  EXPECT_GT(fires, faces);
  EXPECT_GE(Find(run, "AI range_guard: hears event 7 of player", faces), 0) << run.output;
  const char* hits[] = {"AI range_guard: hit for 20.0 (health 30.0 of 50.0)",
                        "AI range_guard: hit for 20.0 (health 10.0 of 50.0)",
                        "AI range_guard: hit for 20.0 (health -10.0 of 50.0)"};
  int at = faces;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    at = Find(run, hits[i], at);
    ASSERT_GE(at, 0) << run.output;
    if (i < 2) {
      EXPECT_EQ(Find(run, "voice: range_guard barks \"gethit\"", at - 1), at - 1) << run.output;
      EXPECT_EQ(Find(run, "AI range_guard: flinches, gethit_", at), at + 1) << run.output;
    }
  }
  // Standing, shot in the body from the front: it falls backwards, barks its
  // death and lies dead once the animation has played.
  const int killed = Find(run, "AI range_guard: killed, dies with death_fall_backward", at);
  ASSERT_EQ(killed, at + 1) << run.output;
  EXPECT_GE(Find(run, "voice: range_guard barks \"deth\"", killed), 0) << run.output;
  const int dead = Find(run, "AI range_guard: lies dead", killed);
  ASSERT_GE(dead, 0) << run.output;
  EXPECT_EQ(Find(run, "AI range_guard: aims", dead), -1) << "a corpse does not aim";
  EXPECT_EQ(Find(run, "AI range_guard: hit for", dead), -1) << "a corpse is not hurt again";
}

// A longer run: the dozer sleeps through the player's running and wakes at
// the first shot; the guard's corpse stays for its 30 seconds, then goes.
TEST(AIRange, TheDozerWakesAtTheShotAndTheGuardsCorpseLiesItsTimeThenGoes) {
  const RangeRun& run = aitest::RunMap("range", kPadScript, 2500);
  ASSERT_EQ(run.status, 0) << run.output;
  const int asleep = Find(run, "AI range_dozer: goes dormant");
  const int fires = Find(run, "player player: weapon 4 fires");
  const int hears = Find(run, "AI range_dozer: hears event 7 of player");
  const int wakes = Find(run, "AI range_dozer: wakes up", hears);
  const int awake = Find(run, "AI range_dozer: is awake", wakes);
  const int turns = Find(run, "AI range_dozer: turns to player (waking)", awake);
  ASSERT_GE(asleep, 0) << run.output;
  ASSERT_GT(fires, asleep) << run.output;
  ASSERT_GT(hears, asleep) << run.output;
  ASSERT_GT(wakes, hears) << run.output;
  ASSERT_GT(awake, wakes) << run.output;
  EXPECT_GT(turns, awake) << run.output;
  // Nothing woke it before the shot: not the player's running, not sight.
  EXPECT_EQ(Find(run, "AI range_dozer: wakes up"), wakes) << run.output;
  EXPECT_EQ(Find(run, "AI range_dozer: turns to"), turns) << run.output;

  const int killed = Find(run, "AI range_guard: killed, dies with death_fall_backward");
  const int dead = Find(run, "AI range_guard: lies dead", killed);
  const int removed = Find(run, "AI range_guard: corpse removed after ", dead);
  ASSERT_GE(killed, 0) << run.output;
  ASSERT_GT(dead, killed) << run.output;
  ASSERT_GT(removed, dead) << run.output;
  float lay = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[removed].c_str(), "AI range_guard: corpse removed after %f", &lay), 1);
  // Near the player and in view, a placed creature lies the whole 30 s.
  EXPECT_NEAR(lay, 30.0f, 0.1f);
  EXPECT_EQ(Find(run, "AI range_guard: ", removed + 1), -1) << "nothing is left of it";
}

}  // namespace
