#include "tools/ScreenSetWriter.h"

#include "tools/MPScreensWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIPackageWriter.h"
#include "tools/UIWidgetWriter.h"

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

namespace {

UIStaticTextDesc SampleTitle(const char* table, const char* key) {
  UIStaticTextDesc title;
  title.name = "title";
  title.table = table;
  title.key = key;
  title.style.font = "sample_font";
  return title;
}

UIMenuItemDesc SampleItem(uint32_t id) {
  UIMenuItemDesc item;
  item.id = id;
  return item;
}

}  // namespace

std::vector<ChunkFileResource> SampleScreenSets(const std::string& package) {
  SharedScreensDesc shared;
  shared.options.package = package;
  BindSampleMenuPad(shared.options.menu);
  UIMenuItemDesc music = SampleItem(10);
  UIFloatItemDesc volume;
  volume.valueId = 5;  // the music volume
  volume.style.font = "sample_font";
  volume.locator = "title";
  music.normal.floats.push_back(volume);
  shared.options.menu.items = {music, SampleItem(3)};
  shared.options.items.texts.push_back(SampleTitle("ui/shared", "options_title"));
  shared.controls.package = package;
  BindSampleMenuPad(shared.controls.menu);
  shared.controls.menu.items = {SampleItem(10), SampleItem(11)};
  shared.controls.items.texts.push_back(SampleTitle("ui/shared", "controls_title"));
  std::vector<ChunkFileResource> out = SampleUIPackage(package);
  out.push_back(TuneRecordResource("tunedata", "sharedscreens", SharedScreensRecord(shared)));
  out.push_back(TuneRecordResource("tunedata", "netsharedscreens", NetSharedScreensRecord(package)));
  // The match's screens draw on a package of their own.
  const std::string rounds = "ui/mp_screens";
  out.push_back(TuneRecordResource("tunedata", "ingamenetscreens",
                                   InGameNetScreensRecord(SampleDeathPause(rounds), SampleEndOfMatch(rounds))));
  for (ChunkFileResource& r : SampleMPScreenResources(rounds)) out.push_back(std::move(r));
  out.push_back(StringTableResource("ui/shared", {{"options_title", "Options"},
                                                  {"controls_title", "Controls"},
                                                  {"wait_for_disc", "Please wait."}}));
  out.push_back(StringTableResource("ui/netshared", {{"friends_title", "Friends"}}));
  return out;
}

}  // namespace tools
