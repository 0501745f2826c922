#include "tools/UIKeyboardWriter.h"

#include <memory>

#include "tools/StringTableWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIPackageWriter.h"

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

namespace {

UIStaticTextDesc SampleLabel(const char* locator, const char* key) {
  UIStaticTextDesc t;
  t.name = locator;
  t.style.font = "sample_font";
  t.key = key;
  t.table = "ui/keyboard";
  return t;
}

UIMenuItemDesc SampleKey(const char* type, const char* lower, const char* upper = nullptr) {
  UIMenuItemDesc key;
  key.typeName = type;
  key.normal.texts.push_back(SampleLabel("title", lower));
  if (upper) key.normal.texts.push_back(SampleLabel("title", upper));
  return key;
}

UIMenuItemDesc SampleRow(std::vector<UIMenuItemDesc> keys) {
  auto row = std::make_shared<UIMenuDesc>();
  row->typeName = "uikeyrow";
  BindSampleMenuPad(*row);
  row->items = std::move(keys);
  UIMenuItemDesc item;
  item.submenu = row;
  return item;
}

}  // namespace

std::vector<ChunkFileResource> SampleUIKeyboard(const std::string& package) {
  UIKeyboardDesc desc;
  desc.package = package;
  desc.rows.typeName = "uikeyrowmenu";
  BindSampleMenuPad(desc.rows);
  desc.rows.items.push_back(SampleRow({SampleKey("uikeyitem", "a", "A"), SampleKey("uikeyitem", "b", "B"),
                                       SampleKey("uikeyitem", "c", "C"), SampleKey("uishiftkeyitem", "shift")}));
  desc.rows.items.push_back(SampleRow({SampleKey("uispacekeyitem", "space"), SampleKey("uidelkeyitem", "delete"),
                                       SampleKey("uiendkeyitem", "end")}));
  desc.textDisplay = SampleLabel("panel", "a");
  desc.prompt.texts.push_back(SampleLabel("title", "a"));
  desc.prompt.texts.back().name = "title";
  std::vector<ChunkFileResource> out = SampleUIPackage(package);
  out.push_back(TuneRecordResource("tunedata", "uikeyboard", UIKeyboardRecord(desc)));
  out.push_back(StringTableResource("ui/keyboard", {{"a", "a"}, {"A", "A"}, {"b", "b"}, {"B", "B"}, {"c", "c"},
                                                    {"C", "C"}, {"shift", "Shift"}, {"space", "Space"},
                                                    {"delete", "Del"}, {"end", "End"}}));
  return out;
}

}  // namespace tools
