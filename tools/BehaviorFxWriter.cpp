#include "tools/BehaviorFxWriter.h"

namespace tools {

namespace {

constexpr uint32_t kDescSize = 88;

void PutName(TuneBlockBuilder& block, uint32_t slot, const std::string& name) {
  if (!name.empty()) block.PutPointer(slot, block.AddString(name));
}

template <class T>
void PutWords(TuneBlockBuilder& block, uint32_t slot, const std::vector<T>& values) {
  block.PutU32(slot + 4, static_cast<uint32_t>(values.size()));
  if (values.empty()) return;
  const uint32_t list = block.Reserve(4 * static_cast<uint32_t>(values.size()));
  block.PutPointer(slot, list);
  for (size_t i = 0; i < values.size(); ++i) block.PutU32(list + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(values[i]));
}

void PutDesc(TuneBlockBuilder& block, uint32_t at, const BehaviorFxDescDef& d) {
  block.PutU32(at + 4, static_cast<uint32_t>(d.beams.size()));
  if (!d.beams.empty()) {
    const uint32_t names = block.Reserve(4 * static_cast<uint32_t>(d.beams.size()));
    block.PutPointer(at + 0, names);
    for (size_t i = 0; i < d.beams.size(); ++i) PutName(block, names + 4 * static_cast<uint32_t>(i), d.beams[i]);
  }
  PutName(block, at + 8, d.creatureEffect);
  PutName(block, at + 16, d.launchEffect);
  PutName(block, at + 20, d.impactEffect);
  PutName(block, at + 24, d.launchSound);
  PutName(block, at + 28, d.impactSound);
  PutWords(block, at + 32, d.targetMarkers);
  block.PutI32(at + 40, d.targetSurface);
  PutWords(block, at + 44, d.sourceMarkers);
  block.PutI32(at + 52, d.sourceSurface);
  PutWords(block, at + 56, d.nodes);
  PutWords(block, at + 64, d.alternateNodes);
  block.PutF32(at + 72, d.ambientChance);
  block.PutF32(at + 76, d.lifetime);
  block.PutF32(at + 84, d.speed);
}

}  // namespace

uint32_t PutBehaviorFxDescs(TuneBlockBuilder& block, const std::vector<BehaviorFxDescDef>& descs) {
  if (descs.empty()) return 0;
  const uint32_t first = block.Reserve(kDescSize * static_cast<uint32_t>(descs.size()));
  for (size_t i = 0; i < descs.size(); ++i) PutDesc(block, first + kDescSize * static_cast<uint32_t>(i), descs[i]);
  return first;
}

TuneRecord BehaviorFxListRecord(const std::vector<BehaviorFxDescDef>& descs) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(8);
  block.PutU32(at + 4, static_cast<uint32_t>(descs.size()));
  if (!descs.empty()) block.PutPointer(at, PutBehaviorFxDescs(block, descs));
  return block.Record();
}

}  // namespace tools
