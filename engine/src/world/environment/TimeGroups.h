// Time-group scales: one factor per time group (10 groups, all 1.0 until
// changed). Group 0 scales the game's update; value graphs and rumble scale
// their time steps by their group's entry.
#pragma once
#include <cstdint>

namespace vrk {

inline constexpr int32_t kNumTimeGroups = 10;

// Sets one entry; a group outside the table is ignored. Value graphs follow
// the table from the first change on (until then every entry is 1.0).
void SetTimeGroupScale(int32_t group, float scale);
// The entry of group; 1.0 for a group outside the table.
float GetTimeGroupScale(int32_t group);
// Puts every entry back to 1.0.
void ResetTimeGroupScales();

}  // namespace vrk
