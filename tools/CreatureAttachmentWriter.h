// Writer of the attachment lists that class records point to (96-byte
// records; layout in game/objects/CreatureAttachments.h): each a trail
// between two node points with its colours, blending, fade, smoothing and
// length.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/TuneBlockBuilder.h"

namespace tools {

struct CreatureAttachmentDef {
  int32_t nodeA = -1;
  int32_t nodeB = -1;
  std::array<float, 4> offsetA{0.0f, 0.0f, 1.0f, 0.0f};
  std::array<float, 4> colourA{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 4> offsetB{0.0f, 0.0f, -1.0f, 0.0f};
  std::array<float, 4> colourB{1.0f, 1.0f, 1.0f, 1.0f};
  bool additive = true;
  float fadeRate = 1.0f;
  float smoothing = 0.0f;
  int32_t maxPoints = 8;
};

// Appends the list and points the {pointer, count} pair at `slot` to it;
// an empty list leaves the pair zero.
void PutCreatureAttachments(TuneBlockBuilder& block, uint32_t slot, const std::vector<CreatureAttachmentDef>& list);

}  // namespace tools
