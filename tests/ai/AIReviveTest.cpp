// Enemies that come back after they died, end to end: campaign plays the
// map "revive". The player's shot kills "revive_soldier", placed to come
// back: it lies dead a second, is hidden back at its place and waits there
// while the player's view shows that place; once the player has turned
// away it revives, whole. The player turns back and its second shot kills
// the soldier again. "revive_waiter", placed to come back only on the
// revive signal, dies in a damage volume and waits: nothing signals it.
// "revive_patient", placed the same way, dies in a damage volume of its own
// in front of "revive_medic", whose script sends the revive signal to a
// fallen comrade it sees: the patient comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Count;
using aitest::Find;
using aitest::MapRun;

// A shot, a turn to the right (the soldier's place leaves the view), the
// same turn back, and a second shot.
constexpr const char* kShootTurnShoot =
    "0 0 plug\n"
    "240 0 down r2\n244 0 up r2\n"
    "480 0 stick right 255 128\n540 0 stick right 128 128\n"
    "600 0 stick right 1 128\n660 0 stick right 128 128\n"
    "720 0 down r2\n724 0 up r2\n";

TEST(AIRevive, ADeadSoldierPlacedToComeBackRevivesOnceThePlayerLooksAwayAndLivesAgain) {
  struct Case {
    const char* what;
    int vblanks;
    bool revived;
  };
  // Hidden about 130 vblanks after the shot; the turn starts at 480.
  const Case cases[] = {
      {"still in view: it waits where it was placed", 470, false},
      {"the player turned away and back", 900, true},
  };
  const std::string who = "AI revive_soldier: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MapRun& run = aitest::RunMap("revive", kShootTurnShoot, c.vblanks);
    ASSERT_EQ(run.status, 0) << run.output;
    const int killed = Find(run, who + "killed, dies with ");
    ASSERT_GE(killed, 0) << run.output;
    const int lies = Find(run, who + "lies dead", killed);
    const int waits = Find(run, who + "waits to revive", lies);
    ASSERT_GT(lies, killed) << run.output;
    ASSERT_GT(waits, lies) << run.output;
    EXPECT_EQ(run.lines[waits], who + "waits to revive") << "no signal needed";
    const int revives = Find(run, who + "revives at ", waits);
    ASSERT_EQ(revives >= 0, c.revived) << run.output;
    if (!c.revived) continue;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(run.lines[revives].c_str(), "AI revive_soldier: revives at %f,%f,%f", &x, &y, &z), 3);
    // Where it was placed, on the floor.
    EXPECT_NEAR(x, 0.0f, 0.5f) << run.lines[revives];
    EXPECT_NEAR(y, 100.0f, 0.5f) << run.lines[revives];
    EXPECT_NEAR(z, 0.0f, 0.5f) << run.lines[revives];
    // Alive again: it guards its post, the second shot finds it whole
    // (20 of 20 before the hit), and it dies and waits to come back again.
    EXPECT_GT(Find(run, who + "guards its post", revives), revives) << run.output;
    const int hit = Find(run, who + "hit for ", revives);
    ASSERT_GT(hit, revives) << run.output;
    EXPECT_EQ(run.lines[hit], who + "hit for 20.0 (health 0.0 of 20.0)");
    const int again = Find(run, who + "killed, dies with ", hit);
    EXPECT_GT(again, hit) << run.output;
    EXPECT_GT(Find(run, who + "waits to revive", again), again) << run.output;
    EXPECT_EQ(Count(run, who + "revives at "), 1) << "still in view the second time";
  }
}

const MapRun& SignalRun() {
  static const MapRun& run = aitest::RunMap("revive", kShootTurnShoot, 900);
  return run;
}

TEST(AIRevive, ADeadSoldierThatComesBackOnlyOnTheSignalWaitsForIt) {
  const MapRun& run = SignalRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI revive_waiter: ";
  const int killed = Find(run, who + "killed, dies with ");
  ASSERT_GE(killed, 0) << run.output;
  const int waits = Find(run, who + "waits to revive for the signal", killed);
  EXPECT_GT(waits, killed) << run.output;
  // Out of view while the player looks away, as the soldier that came
  // back was; without the signal it stays dead.
  EXPECT_GT(Find(run, "AI revive_soldier: revives at "), waits) << run.output;
  EXPECT_EQ(Find(run, who + "revives at "), -1) << run.output;
  EXPECT_EQ(Count(run, who + "killed"), 1) << "hidden and dead, the volume's later hits do nothing";
}

TEST(AIRevive, AComradesSignalRevivesTheSoldierThatWaitsForIt) {
  const MapRun& run = SignalRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI revive_patient: ";
  const int killed = Find(run, who + "killed, dies with ");
  ASSERT_GE(killed, 0) << run.output;
  // The medic sees it fall; its script signals the corpse before the
  // patient is hidden and waits, and the waiting patient keeps the signal.
  const int seen = Find(run, "AI revive_medic: sees revive_patient at ", killed);
  ASSERT_GT(seen, killed) << run.output;
  const int waits = Find(run, who + "waits to revive for the signal", killed);
  ASSERT_GT(waits, killed) << run.output;
  EXPECT_LT(seen, waits) << "the signal came while it still lay dead\n" << run.output;
  const int revives = Find(run, who + "revives at ", waits);
  ASSERT_GT(revives, waits) << run.output;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[revives].c_str(), "AI revive_patient: revives at %f,%f,%f", &x, &y, &z), 3);
  EXPECT_NEAR(x, -150.0f, 0.5f) << run.lines[revives];
  EXPECT_NEAR(y, 100.0f, 0.5f) << run.lines[revives];
  EXPECT_NEAR(z, 0.0f, 0.5f) << run.lines[revives];
  // Back in its damage volume, alive and whole: the volume kills it again.
  EXPECT_GT(Find(run, who + "killed, dies with ", revives), revives) << run.output;
  // The medic sees only its own patient: the waiter beyond its cone gets
  // no signal.
  EXPECT_EQ(Find(run, "AI revive_medic: sees revive_waiter"), -1) << run.output;
  EXPECT_EQ(Find(run, "AI revive_waiter: revives at "), -1) << run.output;
}

}  // namespace
