// Writer of the designer record "mpgame" (a "tunedata" record, its block
// laid out as src/mp/MPGameData.h reads it): the data rates, the map-list
// names, the push-to-talk timings and the team tints; every other field
// zero or unset.
#pragma once
#include <array>
#include <cstdint>
#include <string>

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
  // Push-to-talk, in seconds: press delay, longest talk, cool-down after a
  // release, cool-down after the longest talk.
  std::array<float, 4> talk = {0, 0, 0, 0};
  // Neutral, clan 0, clan 1, clan 2 (red, green, blue, alpha).
  std::array<std::array<float, 4>, 4> tints = {{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
};

inline constexpr uint32_t kMPGameSize = 432;

TuneRecord MPGameRecord(const MPGameSource& source);
ChunkFileResource MPGameResource(const MPGameSource& source);

}  // namespace tools
