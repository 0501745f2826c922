#include "tools/ScreenSetWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

void PutSection(TuneBlockBuilder& block, uint32_t at, const ScreenSectionDesc& section, uint32_t itemsAt) {
  block.PutName(at, section.package);
  block.PutName(at + 4, section.effect);
  block.PutF32(at + 8, section.effectWeight);
  PutUIMenu(block, at + 12, section.menu);
  PutUIItemList(block, at + itemsAt, section.items);
}

}  // namespace

TuneRecord SharedScreensRecord(const SharedScreensDesc& desc) {
  TuneBlockBuilder block;
  block.Reserve(kSharedScreensSize);
  PutSection(block, 0, desc.options, 268);
  block.PutName(400, desc.rumble);
  PutSection(block, 404, desc.controls, 284);
  PutUIColour(block, 404 + 268, desc.unusedColour);
  return block.Record();
}

TuneRecord NetSharedScreensRecord(const std::string& package) {
  TuneBlockBuilder block;
  block.Reserve(4);
  block.PutName(0, package);
  return block.Record();
}

TuneRecord InGameNetScreensRecord(const std::string& first, const std::string& second) {
  TuneBlockBuilder block;
  block.Reserve(kInGameNetScreensSize);
  block.PutName(0, first);
  block.PutName(2776, second);
  return block.Record();
}

}  // namespace tools
