// Feedback cues: a list of sounds and a rumble effect that tune data names
// together, played in one call (a vehicle taking damage).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

// 12 bytes of tune data: the sound names (entries may be null), their
// count and the rumble name (null: no rumble).
struct FeedbackCue {
  console::Ptr32<const console::Ptr32<const char>> sounds;
  int32_t soundCount = 0;
  console::Ptr32<const char> rumble;
};
static_assert(sizeof(FeedbackCue) == 12);

// The cue at p when it, its name list and every name lie in the extent;
// null (reported) otherwise.
const FeedbackCue* CheckFeedbackCue(const void* p, const vrk::RecordExtent& extent);

// Plays every named sound that exists (no parent, not paused, volume 1) in
// list order, then the rumble on controller 0. The cue must have passed
// CheckFeedbackCue. The number of sounds found and played.
int32_t PlayFeedbackCue(const FeedbackCue& cue);

}  // namespace game
