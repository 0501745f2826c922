#include "tools/UIKeyboardWriter.h"

namespace tools {

void PutUIKeyboard(TuneBlockBuilder& block, const UIKeyboardDesc& desc) {
  const uint32_t base = block.Reserve(kUIKeyboardRecordSize);
  block.PutName(base, desc.package);
  block.PutName(base + 4, desc.effect);
  block.PutF32(base + 8, desc.effectWeight);
  PutUIMenu(block, base + 12, desc.rows);
  PutUIStaticText(block, base + 268, desc.textDisplay);
  PutUIItemList(block, base + 352, desc.prompt);
}

TuneRecord UIKeyboardRecord(const UIKeyboardDesc& desc) {
  TuneBlockBuilder block;
  PutUIKeyboard(block, desc);
  return block.Record();
}

}  // namespace tools
