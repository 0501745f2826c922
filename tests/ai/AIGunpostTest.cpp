// The AI's world objects end to end: campaign plays the map "gunpost".
// "gunpost_gunner" sees the player, hunts it by manning the emplacement
// "gunpost_gun_1" and fires it at the player; the gun follows the player
// that steps aside as far as its arc lets it, then holds fire, and with the
// player near the gunner steps off beside the gun and fights on foot. "gunpost_driver" runs to the boarding point and gives way to
// the car the point names. "gunpost_climber" patrols across the high wall,
// over the high vault each way: every place of the vault lies on the
// vault's line, rises to the wall's top and ends on the far side.
// "gunpost_target", shot dead, leaves the marker its class names, starts
// its corpse effect and raises its script's death event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kStandStill = "0 0 plug\n";
// At 15 s the player side-steps east for 15 s, beyond the gun's arc (0.3
// either way) and nearer to the gunner than 240.
constexpr const char* kStepAside = "0 0 plug\n900 0 stick left 255 128\n1800 0 stick left 128 128\n";

TEST(AIGunpost, TheGunnerMansTheEmplacementAndFiresItAtThePlayer) {
  const MapRun& run = aitest::RunMap("gunpost", kStandStill, 2400);
  ASSERT_EQ(run.status, 0) << run.output;
  const int hunts = Find(run, "AI gunpost_gunner: hunts player");
  const int goes = Find(run, "AI gunpost_gunner: goes to man gunpost_gun_1", hunts);
  const int mans = Find(run, "AI gunpost_gunner: mans gunpost_gun_1", goes);
  const int fires = Find(run, "AI gunpost_gunner: fires gunpost_gun_1 at player", mans);
  ASSERT_GE(hunts, 0) << run.output;
  EXPECT_GT(goes, hunts) << run.output;
  EXPECT_GT(mans, goes) << run.output;
  EXPECT_GT(fires, mans) << run.output;
  // Standing still in its arc, the player keeps the gunner on the gun.
  EXPECT_EQ(Find(run, "AI gunpost_gunner: steps off"), -1) << run.output;
  EXPECT_EQ(Find(run, "AI gunpost_gunner: does not reach"), -1) << run.output;
}

// The yaw a "fires" or "holds fire" line gives the gun.
float GunYaw(const std::string& line) {
  const size_t at = line.find("the gun at yaw ");
  return at == std::string::npos ? 99.0f : std::stof(line.substr(at + 15));
}

TEST(AIGunpost, AGunnerWhoseTargetLeftTheArcHoldsFireAndStepsOffWithItNear) {
  const MapRun& run = aitest::RunMap("gunpost", kStepAside, 2400);
  ASSERT_EQ(run.status, 0) << run.output;
  const int fires = Find(run, "AI gunpost_gunner: fires gunpost_gun_1 at player");
  const int holds = Find(run, "AI gunpost_gunner: holds fire", fires);
  const int gives = Find(run, "AI gunpost_gunner: leaves gunpost_gun_1, an enemy is near", holds);
  const int off = Find(run, "AI gunpost_gunner: steps off gunpost_gun_1 to ", gives);
  const int fights = Find(run, "AI gunpost_gunner: fights player", off);
  ASSERT_GE(fires, 0) << run.output;
  ASSERT_GT(holds, fires) << run.output;
  // It fired facing the player's start and followed the player to the end
  // of its arc (0.3 from where the gun faces, -2.23).
  EXPECT_NEAR(GunYaw(run.lines[fires]), -2.23f, 0.02f) << run.lines[fires];
  EXPECT_NEAR(GunYaw(run.lines[holds]), -1.93f, 0.02f) << run.lines[holds];
  ASSERT_GT(gives, holds) << run.output;
  ASSERT_GT(off, gives) << run.output;
  ASSERT_GT(fights, off) << run.output;
  // On foot it fires its carbine at the player before it puts it away.
  const int shoots = Find(run, "AI gunpost_gunner: fires a ", fights);
  const int sheathes = Find(run, "AI gunpost_gunner: sheathes its weapon", fights);
  EXPECT_GT(shoots, fights) << run.output;
  if (sheathes >= 0) EXPECT_LT(shoots, sheathes) << run.output;
  EXPECT_EQ(Find(run, "AI gunpost_gunner: its weapon has no AI record"), -1) << run.output;
  // Off the gun, clear of its box (10 either side of 150,-40) and near it.
  float p[3] = {};
  ASSERT_EQ(std::sscanf(run.lines[off].c_str(), "AI gunpost_gunner: steps off gunpost_gun_1 to %f,%f,%f", &p[0], &p[1],
                        &p[2]),
            3);
  const float dx = p[0] - 150.0f, dy = p[1] + 40.0f;
  EXPECT_FALSE(std::fabs(dx) < 10.0f && std::fabs(dy) < 10.0f) << p[0] << "," << p[1];
  EXPECT_LT(std::sqrt(dx * dx + dy * dy), 60.0f) << p[0] << "," << p[1];
}

TEST(AIGunpost, TheDriverGivesWayToTheCarItsBoardingPointNames) {
  const MapRun& run = aitest::RunMap("gunpost", kStandStill, 1200);
  ASSERT_EQ(run.status, 0) << run.output;
  const int runs = Find(run, "AI gunpost_driver: runs to board at gunpost_board");
  ASSERT_GE(runs, 0) << run.output;
  EXPECT_GT(Find(run, "AI gunpost_driver: boards gunpost_car at gunpost_board", runs), runs) << run.output;
  EXPECT_EQ(Find(run, "AI gunpost_driver: boards gunpost_car at gunpost_board, which is not made"), -1) << run.output;
  // The gunner fights from its gun and boards nothing.
  EXPECT_EQ(Find(run, "AI gunpost_gunner: runs to board"), -1) << run.output;
}

// One single shot (the primary trigger, R2) once the player has landed.
constexpr const char* kFireOnce = "0 0 plug\n240 0 down r2\n244 0 up r2\n";

TEST(AIGunpost, AKilledTargetLeavesItsMarkerStartsItsCorpseEffectAndTellsItsScriptOnce) {
  const MapRun& run = aitest::RunMap("gunpost", kFireOnce, 900);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(aitest::Shots(run), 1) << run.output;
  const int killed = Find(run, "AI gunpost_target: killed");
  ASSERT_GE(killed, 0) << run.output;
  const int leaves = Find(run, "AI gunpost_target: leaves gunpost_marker where it died", killed);
  const int effect = Find(run, "AI gunpost_target: corpse effect gunpost_sparks", leaves);
  const int event = Find(run, "AI gunpost_target: death event raised", effect);
  const int lies = Find(run, "AI gunpost_target: lies dead", event);
  EXPECT_GT(leaves, killed) << run.output;
  EXPECT_GT(effect, leaves) << run.output;
  EXPECT_GT(event, effect) << run.output;
  EXPECT_GT(lies, event) << run.output;
  EXPECT_EQ(Find(run, "AI gunpost_target: leaves gunpost_marker", leaves + 1), -1) << "once";
  EXPECT_EQ(Find(run, "AI gunpost_target: death event raised", event + 1), -1) << "once";
}

TEST(AIGunpost, TheClimberVaultsTheHighWallBothWays) {
  const MapRun& run = aitest::RunMap("gunpost", kStandStill, 2400);
  ASSERT_EQ(run.status, 0) << run.output;
  int crossings = 0;
  for (int i = 0; (i = Find(run, "AI gunpost_climber: crosses vault_high by highvault", i)) >= 0; ++i) ++crossings;
  EXPECT_GE(crossings, 4) << run.output;
  // Each vault: on the line x = -150, over the wall's top, from one side
  // of the wall (y = 0) to the other.
  struct Vault {
    float top = 0.0f, firstY = 0.0f, lastY = 0.0f;
    int places = 0;
  };
  std::vector<Vault> vaults;
  bool inVault = false;
  for (const std::string& line : run.lines) {
    float p[3];
    if (std::sscanf(line.c_str(), "AI gunpost_climber: highvault at %f,%f,%f", &p[0], &p[1], &p[2]) == 3) {
      if (!inVault) vaults.emplace_back(), vaults.back().firstY = p[1];
      inVault = true;
      Vault& v = vaults.back();
      EXPECT_NEAR(p[0], -150.0f, 0.5f) << line;
      EXPECT_GT(p[2], -0.5f) << line;
      v.top = std::fmax(v.top, p[2]);
      v.lastY = p[1];
      ++v.places;
    } else if (line.rfind("AI gunpost_climber: ", 0) == 0) {
      inVault = false;
    }
  }
  ASSERT_GE(vaults.size(), 4u) << run.output;
  for (size_t i = 0; i < vaults.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(vaults[i].places, 5);
    EXPECT_GT(vaults[i].top, 75.0f) << "over the wall (80 high, the top point lowered by 24 from 104)";
    EXPECT_LT(vaults[i].firstY * vaults[i].lastY, 0.0f) << "from one side of the wall to the other";
  }
  // Crossed from both sides: the first two vaults go opposite ways.
  EXPECT_LT(vaults[0].firstY * vaults[1].firstY, 0.0f);
}

}  // namespace
