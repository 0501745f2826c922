#include "tools/RopeDefinitionWriter.h"

namespace tools {

void WriteRopeDefinition(ResourceWriter& out, const RopeDefinitionDesc& rope) {
  out.WriteI32(rope.firstBone);
  out.WriteI32(rope.lastBone);
  for (int32_t bone : rope.anchorBones) out.WriteI32(bone);
  for (int32_t bone : rope.anchorOffsetBones) out.WriteI32(bone);
  out.WriteU32(0);
  out.WriteFloat(rope.stiffness);
  out.WriteFloat(rope.springDamping);
  out.WriteFloat(rope.anchorDrag);
  out.WriteFloat(rope.drag);
}

std::vector<uint8_t> RopeDefinitionBytes(const std::vector<RopeDefinitionDesc>& ropes) {
  ResourceWriter out;
  for (const RopeDefinitionDesc& rope : ropes) WriteRopeDefinition(out, rope);
  return out.Data();
}

}  // namespace tools
