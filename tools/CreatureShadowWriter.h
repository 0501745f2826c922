// Writers of two small records of game objects' tune data: the shadow record
// (88 bytes: requested kind at 4, texture name at 16, radius at 20, fade
// start at 28, angle at 44, centre node at 84) and the feedback cue
// (12 bytes: the sound-name list, its count and the rumble name).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"

namespace tools {

struct ShadowRecordDesc {
  int32_t kind = 0;  // 3 blob, 4 projected, else none
  std::string texture;  // empty: none (the default texture)
  float radius = 0.0f;
  float fadeStart = 0.0f;
  float angle = 0.0f;  // degrees
  int32_t centreNode = 2;
};
inline constexpr uint32_t kShadowRecordSize = 88;

void PutShadowRecord(TuneBlockBuilder& block, uint32_t at, const ShadowRecordDesc& shadow);

struct FeedbackCueDesc {
  std::vector<std::string> sounds;  // an empty name leaves its entry null
  std::string rumble;               // empty: none
};
inline constexpr uint32_t kFeedbackCueSize = 12;

void PutFeedbackCue(TuneBlockBuilder& block, uint32_t at, const FeedbackCueDesc& cue);

}  // namespace tools
