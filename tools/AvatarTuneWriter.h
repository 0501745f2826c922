// Writer of the "playeravatar" class record (a "tunedata" record named by
// the avatar's class, laid out as src/mp/AvatarMarker.h reads it): the
// marker's model, the animation node it rides, its height above the node
// and its pulse curve's text.
#pragma once
#include <cstdint>
#include <string>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct AvatarTuneDef {
  std::string markerModel;  // empty: no marker
  int32_t markerNode = -1;
  float markerHeight = 0.0f;
  std::string markerPulse;  // empty: steady
};

inline constexpr uint32_t kAvatarTuneSize = 16;

TuneRecord AvatarTuneRecord(const AvatarTuneDef& def);

}  // namespace tools
