// Writers of two small records of game objects' tune data: the shadow record
// (88 bytes: requested kind at 4, texture name at 16, radius at 20, fade
// start at 28, opacity at 36, size height scale at 40, angle at 44, opacity
// height scale at 52, width base and factor at 56 and 60, length base and
// factor at 64 and 68, the opacity, size and heading tolerances at 72, 76
// and 80, centre node at 84) and the feedback cue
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
  // The blob's look: full strength, fading and shrinking over 100 units of
  // height, sized by the stance alone unless a base is given (hundredths
  // of the shadow model).
  float opacity = 1.0f;
  float sizeHeightScale = 100.0f;
  float opacityHeightScale = 100.0f;
  float widthBase = 0.0f;
  float widthFactor = 100.0f;
  float lengthBase = 0.0f;
  float lengthFactor = 100.0f;
  float opacityTolerance = 0.01f;
  float sizeTolerance = 0.01f;
  float headingTolerance = 1.0f;  // degrees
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
