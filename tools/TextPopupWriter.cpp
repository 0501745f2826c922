#include "tools/TextPopupWriter.h"

namespace tools {

uint32_t AddTextPopup(TuneBlockBuilder& block, const TextPopupDesc& p) {
  const uint32_t at = block.Reserve(kTextPopupSize);
  block.PutU32(at, p.pausesGame);
  block.PutName(at + 4, p.effect);
  block.PutF32(at + 8, p.effectWeight);
  block.PutF32(at + 12, p.autoAdvance);
  block.PutName(at + 16, p.name);
  block.PutI32(at + 20, p.hAnchor);
  block.PutI32(at + 24, p.vAnchor);
  block.PutI32(at + 28, p.alignment);
  block.PutName(at + 32, p.font);
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 36 + 4 * i, p.colour[i]);
  block.PutF32(at + 52, p.wrapWidth);
  block.PutI32(at + 56, p.maxLines);
  block.PutU32(at + 60, p.keepHistory);
  PutUIItemList(block, at + 64, p.frame);
  // No scroll bar (196, 200) and no animation definition (204).
  block.PutName(at + 208, p.animationStyle);
  return at;
}

}  // namespace tools
