// Enemies that die in a blast or to a shot, and one stunned by a flash, end
// to end: campaign plays the map "blast". The player's first shot breaks the
// explosive barrel ahead of it: the blast throws "blast_trooper" through
// the air, it lands on the floor north-east of the barrel and lies dead;
// the blast also breaks the flash drum beside it, whose flash stuns
// "blast_sentry", which recovers a few seconds later; and it throws
// "blast_flyer" against the high wall west of the player, where it falls
// down along the wall and lands at its foot. The second shot kills
// "blast_rifleman" from in front: it falls on its back and its model shows
// the render animation its class names for a death. Thrown bodies fly in
// the map's "ballisticbox" collision. The player's view
// before the shot and in mid-flight is read back from screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

// Two shots once the player has landed, each a short press of the primary
// trigger (R2). The rifle's alternate trigger (R1) starts its automatic
// fire, which empties the clip.
constexpr const char* kFireTwice = "0 0 plug\n240 0 down r2\n244 0 up r2\n420 0 down r2\n424 0 up r2\n";
constexpr int kBeforeVBlank = 230;  // the trooper stands behind the barrel
constexpr int kFlightVBlank = 270;  // half a second into its flight

const MapRun& BlastRun() {
  return aitest::RunMap("blast", kFireTwice, 900, {.screenshots = {kBeforeVBlank, kFlightVBlank}});
}

struct Box {
  int x0, y0, x1, y1;
};
// The trooper's olive figure (both shades of its texture) in a box of the
// picture.
int SoldierPixels(const support::Picture& p, const Box& box) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const uint8_t* c = p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      n += c[1] >= 60 && c[1] <= 115 && c[0] <= 100 && c[2] <= 70 ? 1 : 0;
    }
  return n;
}

TEST(AIBlast, TheBarrelsBlastThrowsTheTrooperWhichLandsOnTheFloorAndLiesDead) {
  const MapRun& run = BlastRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const int fires = Find(run, "player player: weapon 4 fires");
  ASSERT_GE(fires, 0) << run.output;
  const std::string who = "AI blast_trooper: ";
  const int hit = Find(run, who + "hit for ");
  ASSERT_GE(hit, 0) << run.output;
  const int thrown = Find(run, who + "thrown at ", hit);
  ASSERT_GT(thrown, hit) << run.output;
  // The map's "ballisticbox" class is its collision in flight, registered
  // as a moving body (a static one would have no mask).
  const int box = Find(run, who + "flies in the ballistic box", hit);
  ASSERT_GT(box, hit) << run.output;
  EXPECT_LT(box, thrown) << run.output;
  unsigned category = 0, mask = 0;
  ASSERT_EQ(std::sscanf(run.lines[box].c_str(), "AI blast_trooper: flies in the ballistic box (category 0x%x, mask 0x%x)",
                        &category, &mask),
            2)
      << run.lines[box];
  EXPECT_NE(mask, 0u) << run.lines[box];
  float speed = 0.0f, facing = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[thrown].c_str(), "AI blast_trooper: thrown at %f units/s, facing %f", &speed, &facing),
            2)
      << run.lines[thrown];
  // A third of the launch, within the flight's speeds (30000 to 80000,
  // a ninetieth of that a second), facing the way it flies (north-east).
  EXPECT_GE(speed, 333.0f) << run.lines[thrown];
  EXPECT_LE(speed, 889.0f) << run.lines[thrown];
  EXPECT_NEAR(facing, 0.785f, 0.3f) << run.lines[thrown];

  const int lands = Find(run, who + "lands at ", thrown);
  ASSERT_GT(lands, thrown) << run.output;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[lands].c_str(), "AI blast_trooper: lands at %f,%f,%f", &x, &y, &z), 3)
      << run.lines[lands];
  // Well away from where it stood (30,-30), along the blast's way, and on
  // the floor: not above it, not in it.
  EXPECT_GT(x, 100.0f) << run.lines[lands];
  EXPECT_GT(y, 50.0f) << run.lines[lands];
  EXPECT_NEAR(z, 0.0f, 2.0f) << run.lines[lands];
  // Once it lies still it hands over to its death, without an animation of
  // its own (the landing pose is its last).
  const int dies = Find(run, who + "killed, dies with no animation", lands);
  EXPECT_GT(dies, lands) << run.output;
  EXPECT_EQ(Find(run, who + "killed, dies with "), dies) << "no death before the landing";
  EXPECT_GT(Find(run, who + "lies dead", dies), dies) << run.output;
  EXPECT_EQ(Find(run, who + "thrown at ", thrown + 1), -1) << "thrown once";

  // From the player's place: before the shot the trooper stands behind
  // the barrel, right of the middle; half a second after it, that place is
  // empty and the trooper tumbles high up to the right.
  const Box standing{280, 100, 370, 220};
  const Box upRight{400, 0, 512, 80};
  const support::Picture before = support::ReadPicture(run.Shot(kBeforeVBlank));
  const support::Picture flight = support::ReadPicture(run.Shot(kFlightVBlank));
  ASSERT_EQ(before.width, 512u);
  ASSERT_EQ(flight.width, 512u);
  EXPECT_GT(SoldierPixels(before, standing), 5000);
  EXPECT_EQ(SoldierPixels(before, upRight), 0);
  EXPECT_LT(SoldierPixels(flight, standing), 100) << "it has left its place";
  EXPECT_GT(SoldierPixels(flight, upRight), 3000) << "it flies up and away";
}

TEST(AIBlast, EachShortPressOfThePrimaryTriggerFiresOneShot) {
  const MapRun& run = BlastRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const int first = Find(run, "player player: weapon 4 fires, clip 7");
  ASSERT_GE(first, 0) << run.output;
  const int second = Find(run, "player player: weapon 4 fires, clip 6", first);
  ASSERT_GT(second, first) << run.output;
  EXPECT_EQ(Find(run, "player player: weapon 4 fires", second + 1), -1) << "two presses, two shots: " << run.output;
  EXPECT_EQ(Find(run, "player player: weapon 4 reloads"), -1) << run.output;
  // The second shot is the one that kills the rifleman.
  const int killed = Find(run, "AI blast_rifleman: killed");
  EXPECT_GT(killed, first) << run.output;
  EXPECT_LT(killed, second) << run.output;
}

TEST(AIBlast, AFlightThatMeetsAWallFallsDownAlongItAndLandsAtItsFoot) {
  const MapRun& run = BlastRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI blast_flyer: ";
  const int thrown = Find(run, who + "thrown at ");
  ASSERT_GE(thrown, 0) << run.output;
  const int wall = Find(run, who + "hits a wall at ", thrown);
  ASSERT_GT(wall, thrown) << run.output;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[wall].c_str(), "AI blast_flyer: hits a wall at %f,%f,%f", &x, &y, &z), 3);
  // The wall's face is at x = -195 (it stands from y = -300 to -100): the
  // flight stops just off it, in the air.
  EXPECT_GE(x, -195.0f) << run.lines[wall];
  EXPECT_LE(x, -190.0f) << run.lines[wall];
  EXPECT_GT(z, 20.0f) << "in the air: " << run.lines[wall];
  const int lands = Find(run, who + "lands at ", wall);
  ASSERT_GT(lands, wall) << run.output;
  ASSERT_EQ(std::sscanf(run.lines[lands].c_str(), "AI blast_flyer: lands at %f,%f,%f", &x, &y, &z), 3);
  EXPECT_NEAR(z, 0.0f, 2.0f) << "on the floor, not up the wall: " << run.lines[lands];
  EXPECT_GE(x, -195.0f) << "not through the wall: " << run.lines[lands];
  EXPECT_LE(x, -185.0f) << "at its foot: " << run.lines[lands];
  EXPECT_GT(Find(run, who + "lies dead", lands), lands) << run.output;
}

TEST(AIBlast, TheRiflemanShotFromInFrontFallsOnItsBackAndShowsItsDeathRenderAnimation) {
  const MapRun& run = BlastRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI blast_rifleman: ";
  const int killed = Find(run, who + "killed, dies with death_fall_backward");
  ASSERT_GE(killed, 0) << run.output;
  EXPECT_GT(Find(run, who + "shows frame 1 of render animation 0", killed), killed) << run.output;
  EXPECT_GT(Find(run, who + "lies dead", killed), killed) << run.output;
  // The trooper's class names no render animation for its death.
  EXPECT_EQ(Find(run, "AI blast_trooper: shows frame"), -1) << run.output;
}

TEST(AIBlast, TheFlashStunsTheSentryOutsideTheBlastAndItRecovers) {
  const MapRun& run = BlastRun();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI blast_sentry: ";
  const int stunned = Find(run, who + "stunned by a flash for ");
  ASSERT_GE(stunned, 0) << run.output;
  float seconds = 0.0f;
  ASSERT_EQ(std::sscanf(run.lines[stunned].c_str(), "AI blast_sentry: stunned by a flash for %f s", &seconds), 1);
  // The flash's 2 to 4 s (under the class's longest, 6) and 0.5 to 1 more.
  EXPECT_GE(seconds, 2.4f) << run.lines[stunned];
  EXPECT_LE(seconds, 5.1f) << run.lines[stunned];
  EXPECT_GT(Find(run, who + "recovers from the stun", stunned), stunned) << run.output;
  EXPECT_EQ(Find(run, who + "hit for "), -1) << "outside the blast";
  EXPECT_EQ(Find(run, who + "killed"), -1) << run.output;
}

}  // namespace
