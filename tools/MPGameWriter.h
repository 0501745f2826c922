// Writer of the designer record "mpgame" (a "tunedata" record, its block
// laid out as src/mp/MPGameData.h reads it): the data rates, the map-list
// names, the push-to-talk timings, the team tints, the avatar classes, the
// scoring weights, the spawn loadout tables, the spawn tuning and the
// spectator cameras; every other field zero or unset.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct MPGameSource {
  // {tolerance, rate}: positions, three-axis rotations, one-axis rotations.
  std::array<std::array<int32_t, 2>, 3> onlineRates = {{{4, 10}, {8, 10}, {8, 10}}};
  std::array<std::array<int32_t, 2>, 3> lanRates = {{{2, 20}, {4, 20}, {4, 20}}};
  std::string mapList;
  std::string mapListClosedBeta;
  std::string mapListPressDemo;
  // The spectator cameras' creature class and the seconds between them.
  std::string spectatorCameraClass;
  float spectatorSwitchSeconds = 0.0f;
  // Push-to-talk, in seconds: press delay, longest talk, cool-down after a
  // release, cool-down after the longest talk.
  std::array<float, 4> talk = {0, 0, 0, 0};
  // Neutral, clan 0, clan 1, clan 2 (red, green, blue, alpha).
  std::array<std::array<float, 4>, 4> tints = {{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
  // Avatar classes of clan 0 and 1 by loadout type, and the clans' names.
  std::array<std::array<std::string, 6>, 2> avatarClasses;
  std::array<std::string, 3> clanNames;
  // The local player's puppet body class of clan 0 and 1 (empty: none).
  std::array<std::string, 2> puppetClasses;
  // Objective points: the flag's weight, the hunter token's value, the
  // bomb's weight.
  int32_t flagWeight = 0;
  int32_t hunterTokenValue = 0;
  int32_t bombWeight = 0;
  // The carried objectives' avatar classes and how long each lies dropped
  // before it goes home (seconds): the flag and the hunter token.
  std::string flagClass;
  float flagReturnSeconds = 0.0f;
  std::string hunterTokenClass;
  float hunterTokenReturnSeconds = 0.0f;
  // The bomb's avatar class; its fuse, the wait after it went off, how long
  // it lies dropped before it goes home, the defuse times ("dem" and the
  // rest, then "hot"), all in seconds; and the fuse "hot" starts a bomb at
  // home with, in whole seconds.
  std::string bombClass;
  float bombFuseSeconds = 0.0f;
  float bombExplodedReturnSeconds = 0.0f;
  float bombDroppedReturnSeconds = 0.0f;
  float bombDisarmSeconds = 0.0f;
  float bombDisarmSecondsHot = 0.0f;
  int32_t bombHotCountdown = 0;
  // Spawn loadout tables by loadout type 0 to 5 (the record keeps 4 and 5
  // first), and the table every spawn gets.
  std::array<std::string, 6> loadoutTables;
  std::string commonLoadout;
  // The avatar classes of another station's attack drones, riot walls,
  // mines and herf barbs.
  std::string droneClass;
  std::string riotWallClass;
  std::string mineClass;
  std::string herfBarbClass;
  // The projectile table: a projectile type and the avatar class that
  // shows another station's projectile of it.
  std::vector<std::pair<int32_t, std::string>> projectiles;
  // Spawn choice: the free spawns' clearance, the team spawns' survey
  // radius, the weights of a team mate and of an opponent, the lowest
  // weight.
  float freeSpawnClearance = 0.0f;
  float teamSpawnSurvey = 0.0f;
  float teamMateWeight = 0.0f;
  float opponentWeight = 0.0f;
  float lowestSpawnWeight = 0.0f;
};

inline constexpr uint32_t kMPGameSize = 432;

TuneRecord MPGameRecord(const MPGameSource& source);
ChunkFileResource MPGameResource(const MPGameSource& source);

}  // namespace tools
