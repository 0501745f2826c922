#include "tools/VisionTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

constexpr uint32_t kRecordBytes = 92;
constexpr uint32_t kOverlayBytes = 68;
constexpr uint32_t kListOffsets[6] = {20, 28, 36, 60, 68, 76};

void PutText(TuneBlockBuilder& block, uint32_t slot, const std::string& text) {
  if (!text.empty()) block.PutPointer(slot, block.AddString(text));
}

void PutOverlay(TuneBlockBuilder& block, uint32_t at, const VisionOverlayEntry& e) {
  block.PutF32(at + 0, e.r);
  block.PutF32(at + 4, e.g);
  block.PutF32(at + 8, e.b);
  block.PutU32(at + 12, e.blendType);
  block.PutF32(at + 16, e.x);
  block.PutF32(at + 20, e.y);
  block.PutF32(at + 24, e.z);
  block.PutF32(at + 28, e.phase);
  block.PutF32(at + 32, e.width);
  block.PutF32(at + 36, e.height);
  PutText(block, at + 40, e.graph);
  block.PutU32(at + 44, e.flagA);
  block.PutU32(at + 48, e.flagB);
  block.PutF32(at + 52, e.uExtent);
  block.PutF32(at + 56, e.vExtent);
  PutText(block, at + 60, e.texture);
  PutText(block, at + 64, e.model);
}

}  // namespace

TuneRecord VisionRecord(const VisionTune& tune) {
  TuneBlockBuilder block;
  const uint32_t head = block.Reserve(kRecordBytes);
  const uint32_t names = static_cast<uint32_t>(tune.effects.size());
  if (names > 0) {
    const uint32_t table = block.Reserve(4 * names);
    block.PutPointer(head, table);
    for (uint32_t i = 0; i < names; ++i) PutText(block, table + 4 * i, tune.effects[i]);
  }
  block.PutU32(head + 4, names);
  PutText(block, head + 8, tune.weightGraph);
  block.PutU32(head + 12, tune.keepAmbient);
  PutText(block, head + 16, tune.texture);
  for (int l = 0; l < 6; ++l) {
    const uint32_t count = static_cast<uint32_t>(tune.lists[l].size());
    if (count > 0) {
      const uint32_t array = block.Reserve(kOverlayBytes * count);
      block.PutPointer(head + kListOffsets[l], array);
      for (uint32_t i = 0; i < count; ++i) PutOverlay(block, array + kOverlayBytes * i, tune.lists[l][i]);
    }
    block.PutU32(head + kListOffsets[l] + 4, count);
  }
  for (int c = 0; c < 3; ++c) block.PutF32(head + 44 + 4 * c, tune.colour[c]);
  PutText(block, head + 56, tune.colourGraph);
  block.PutF32(head + 84, tune.visionRange);
  block.PutF32(head + 88, tune.worldIntensity);
  return block.Record();
}

ChunkFileResource VisionResource(const VisionTune& tune) {
  return TuneRecordResource("tunedata", "vision", VisionRecord(tune));
}

}  // namespace tools
