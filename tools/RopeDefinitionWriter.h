// Writer of rope definitions (44 bytes each, in the held gun's tune data):
// first and last chain bone, the two carrying bones, the two offset bones,
// then a 20-byte physics block {unused, stiffness, spring damping, anchor
// drag, drag}.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/ResourceWriter.h"

namespace tools {

struct RopeDefinitionDesc {
  int32_t firstBone = 0;
  int32_t lastBone = 0;
  int32_t anchorBones[2] = {0, 0};
  int32_t anchorOffsetBones[2] = {0, 0};
  float stiffness = 1.0f;
  float springDamping = 0.0f;
  float anchorDrag = 0.0f;
  float drag = 0.0f;
};

void WriteRopeDefinition(ResourceWriter& out, const RopeDefinitionDesc& rope);
// The definitions back to back.
std::vector<uint8_t> RopeDefinitionBytes(const std::vector<RopeDefinitionDesc>& ropes);

}  // namespace tools
