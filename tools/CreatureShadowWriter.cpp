#include "tools/CreatureShadowWriter.h"

namespace tools {

void PutShadowRecord(TuneBlockBuilder& block, uint32_t at, const ShadowRecordDesc& shadow) {
  block.PutI32(at + 4, shadow.kind);
  block.PutName(at + 16, shadow.texture);
  block.PutF32(at + 20, shadow.radius);
  block.PutF32(at + 28, shadow.fadeStart);
  block.PutF32(at + 36, shadow.opacity);
  block.PutF32(at + 40, shadow.sizeHeightScale);
  block.PutF32(at + 44, shadow.angle);
  block.PutF32(at + 52, shadow.opacityHeightScale);
  block.PutF32(at + 56, shadow.widthBase);
  block.PutF32(at + 60, shadow.widthFactor);
  block.PutF32(at + 64, shadow.lengthBase);
  block.PutF32(at + 68, shadow.lengthFactor);
  block.PutF32(at + 72, shadow.opacityTolerance);
  block.PutF32(at + 76, shadow.sizeTolerance);
  block.PutF32(at + 80, shadow.headingTolerance);
  block.PutI32(at + 84, shadow.centreNode);
}

void PutFeedbackCue(TuneBlockBuilder& block, uint32_t at, const FeedbackCueDesc& cue) {
  const auto count = static_cast<uint32_t>(cue.sounds.size());
  if (count > 0) {
    const uint32_t list = block.Reserve(4 * count);
    for (uint32_t i = 0; i < count; ++i) block.PutName(list + 4 * i, cue.sounds[i]);
    block.PutPointer(at, list);
  }
  block.PutI32(at + 4, static_cast<int32_t>(count));
  block.PutName(at + 8, cue.rumble);
}

}  // namespace tools
