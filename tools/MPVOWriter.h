// Writers of two designer records of the multiplayer game (both "tunedata"
// records, laid out as src/mp reads them): "mpvo", the voice-over lines (50
// pairs of sound names: for a listener on team 0 or none, and on team 1),
// and "player_tags", the name tags' six numbers.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

inline constexpr uint32_t kMPVOPairs = 50;
inline constexpr uint32_t kMPVOSize = kMPVOPairs * 8;

struct MPVOSource {
  // Pair i: the names (empty: none).
  std::array<std::array<std::string, 2>, kMPVOPairs> pairs;
};

TuneRecord MPVORecord(const MPVOSource& source);
ChunkFileResource MPVOResource(const MPVOSource& source);

struct PlayerTagsSource {
  // Pixels from the screen centre (640 wide) within which a tag appears
  // and beyond which it fades.
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  // Seconds before a tag appears and that it lingers.
  float appearDelay = 0.0f;
  float lingerTime = 0.0f;
  float farDistance = 0.0f;
  float nearDistance = 0.0f;
};

TuneRecord PlayerTagsRecord(const PlayerTagsSource& source);
ChunkFileResource PlayerTagsResource(const PlayerTagsSource& source);

}  // namespace tools
