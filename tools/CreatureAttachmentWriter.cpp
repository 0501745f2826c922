#include "tools/CreatureAttachmentWriter.h"

namespace tools {

namespace {

void PutFour(TuneBlockBuilder& block, uint32_t at, const std::array<float, 4>& v) {
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 4 * i, v[i]);
}

}  // namespace

void PutCreatureAttachments(TuneBlockBuilder& block, uint32_t slot, const std::vector<CreatureAttachmentDef>& list) {
  if (list.empty()) return;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(96 * list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const CreatureAttachmentDef& a = list[i];
    const uint32_t at = table + static_cast<uint32_t>(96 * i);
    block.PutI32(at + 0, a.nodeA);
    block.PutI32(at + 4, a.nodeB);
    PutFour(block, at + 8, a.offsetA);
    PutFour(block, at + 24, a.colourA);
    PutFour(block, at + 40, a.offsetB);
    PutFour(block, at + 56, a.colourB);
    block.PutI32(at + 72, a.additive ? 1 : 0);
    block.PutF32(at + 76, a.fadeRate);
    block.PutF32(at + 80, a.smoothing);
    block.PutI32(at + 84, a.maxPoints);
  }
  block.PutPointer(slot, table);
  block.PutI32(slot + 4, static_cast<int32_t>(list.size()));
}

}  // namespace tools
