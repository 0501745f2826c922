#include "tools/UIMenuWriter.h"

#include "tools/RenderModelWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TerrainModelWriter.h"

namespace tools {

namespace {

// An array of the entries, each written by put, with its {pointer, count}
// pair at slot.
template <class T, class Put>
void PutArray(TuneBlockBuilder& block, uint32_t slot, const std::vector<T>& entries, uint32_t size, Put put) {
  block.PutU32(slot + 4, static_cast<uint32_t>(entries.size()));
  if (entries.empty()) return;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(entries.size()) * size);
  block.PutPointer(slot, at);
  for (size_t i = 0; i < entries.size(); ++i) put(block, at + static_cast<uint32_t>(i) * size, entries[i]);
}

void PutOffset(TuneBlockBuilder& block, uint32_t at, const uint32_t& target) { block.PutPointer(at, target); }

void PutStyleReference(TuneBlockBuilder& block, uint32_t at, const UIStyleReferenceDesc& r) {
  block.PutName(at, r.modelOverride);
  block.PutName(at + 4, r.style);
  block.PutName(at + 8, r.animationOverride);
}

void PutQuad(TuneBlockBuilder& block, uint32_t at, const UIQuadDesc& q) {
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 4 * i, q.colour[i]);
  block.PutU32(at + 12, q.blendMode);
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 16 + 4 * i, q.position[i]);
  block.PutF32(at + 28, q.width);
  block.PutF32(at + 32, q.height);
  block.PutName(at + 36, q.graph);
}

template <class T, class Put>
uint32_t AddOne(TuneBlockBuilder& block, uint32_t size, const T& item, Put put) {
  const uint32_t at = block.Reserve(size);
  put(block, at, item);
  return at;
}

}  // namespace

void PutUIHUDInteger(TuneBlockBuilder& block, uint32_t at, const UIHUDIntegerDesc& n) {
  PutUIColour(block, at + 4, n.colour);
  block.PutI32(at + 20, n.hAlign);
  block.PutI32(at + 24, n.vAnchor);
  block.PutName(at + 28, n.name);
  block.PutName(at + 32, n.format);
  block.PutName(at + 36, n.font);
  block.PutF32(at + 40, n.scaleX);
  block.PutF32(at + 44, n.scaleY);
  block.PutU32(at + 48, n.colourable);
  block.PutU32(at + 52, n.noOverlay);
  PutUIAnimation(block, at + 56, n.animation);
  block.PutName(at + 60, n.animationName);
}

void PutUIEditInt(TuneBlockBuilder& block, uint32_t at, const UIEditIntDesc& e) {
  PutUIHUDInteger(block, at, e.number);
  block.PutU32(at + 64, e.valueId);
  block.PutI32(at + 68, e.step);
  block.PutI32(at + 72, e.minimum);
  block.PutI32(at + 76, e.maximum);
  block.PutName(at + 80, e.stepSound);
  block.PutU32(at + 84, e.unitSelector);
  PutArray(block, at + 88, e.units, 8, [](TuneBlockBuilder& b, uint32_t u, const std::pair<int32_t, int32_t>& unit) {
    b.PutI32(u, unit.first);
    b.PutI32(u + 4, unit.second);
  });
}

void PutUIFloatItem(TuneBlockBuilder& block, uint32_t at, const UIFloatItemDesc& f) {
  block.PutU32(at + 4, f.valueId);
  const float floats[] = {f.displayScale, f.step, f.minimum, f.maximum, f.xOffset, f.yOffset};
  for (uint32_t i = 0; i < 6; ++i) block.PutF32(at + 8 + 4 * i, floats[i]);
  PutUITextStyle(block, at + 32, f.style);
  block.PutName(at + 68, f.locator);
  block.PutName(at + 72, f.format);
  block.PutU32(at + 76, f.colourable);
  block.PutU32(at + 80, f.noOverlay);
  block.PutU32(at + 84, f.ignoreHudAlpha);
  block.PutName(at + 88, f.stepSound);
  PutUIAnimation(block, at + 92, f.animation);
  block.PutName(at + 96, f.animationName);
}

void PutUITextSelector(TuneBlockBuilder& block, uint32_t at, const UITextSelectorDesc& t) {
  PutUIStaticText(block, at + 4, t.text);
  block.PutU32(at + 88, t.valueId);
  PutArray(block, at + 92, t.options, 16, [](TuneBlockBuilder& b, uint32_t o, const UITextOptionDesc& option) {
    b.PutName(o, option.key);
    b.PutI32(o + 4, option.value);
    b.PutU32(o + 8, option.conditionId);
    b.PutI32(o + 12, option.conditionValue);
  });
  block.PutName(at + 100, t.stepSound);
  block.PutU32(at + 104, t.locked);
}

void PutUITextListSelector(TuneBlockBuilder& block, uint32_t at, const UITextListSelectorDesc& t) {
  block.PutU32(at, t.valueId);
  PutArray(block, at + 4, t.options, 88, [](TuneBlockBuilder& b, uint32_t o, const UITextListOptionDesc& option) {
    PutUIStaticText(b, o, option.text);
    b.PutI32(o + 84, option.value);
  });
  PutUIColour(block, at + 12, t.selectedColour);
  block.PutName(at + 28, t.stepSound);
  if (t.marker) {
    const uint32_t marker = block.Reserve(56);
    PutUIModelItem(block, marker, *t.marker);
    block.PutPointer(at + 32, marker);
    block.PutU32(at + 36, 1);
  }
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 40 + 4 * i, t.markerOffset[i]);
}

void PutUIMeterBarSelector(TuneBlockBuilder& block, uint32_t at, const UIMeterBarSelectorDesc& m) {
  block.PutU32(at, m.valueId);
  if (m.meterBar != 0) block.PutPointer(at + 4, m.meterBar);
  block.PutF32(at + 8, m.step);
  block.PutF32(at + 12, m.minimum);
  block.PutF32(at + 16, m.maximum);
  block.PutName(at + 20, m.stepSound);
}

void PutUISlider(TuneBlockBuilder& block, uint32_t at, const UISliderDesc& s) {
  block.PutU32(at, s.valueId);
  PutUIModelItem(block, at + 4, s.knob);
  block.PutName(at + 60, s.start);
  block.PutName(at + 64, s.end);
  block.PutF32(at + 68, s.valueScale);
  block.PutF32(at + 72, s.fadeLow);
  block.PutF32(at + 76, s.fadeHigh);
  PutUIAnimation(block, at + 80, s.animation);
  block.PutName(at + 84, s.animationName);
}

uint32_t AddUIHUDInteger(TuneBlockBuilder& block, const UIHUDIntegerDesc& i) {
  return AddOne(block, 64, i, PutUIHUDInteger);
}
uint32_t AddUIEditInt(TuneBlockBuilder& block, const UIEditIntDesc& i) { return AddOne(block, 96, i, PutUIEditInt); }
uint32_t AddUIFloatItem(TuneBlockBuilder& block, const UIFloatItemDesc& i) {
  return AddOne(block, 100, i, PutUIFloatItem);
}
uint32_t AddUITextSelector(TuneBlockBuilder& block, const UITextSelectorDesc& i) {
  return AddOne(block, 108, i, PutUITextSelector);
}
uint32_t AddUITextListSelector(TuneBlockBuilder& block, const UITextListSelectorDesc& i) {
  return AddOne(block, 52, i, PutUITextListSelector);
}
uint32_t AddUIMeterBarSelector(TuneBlockBuilder& block, const UIMeterBarSelectorDesc& i) {
  return AddOne(block, 24, i, PutUIMeterBarSelector);
}
uint32_t AddUISlider(TuneBlockBuilder& block, const UISliderDesc& i) { return AddOne(block, 88, i, PutUISlider); }

void PutUIItemList(TuneBlockBuilder& block, uint32_t at, const UIItemListDesc& l) {
  block.PutU32(at, l.type);
  uint32_t slot = at + 4;
  auto next = [&slot] {
    const uint32_t s = slot;
    slot += 8;
    return s;
  };
  PutArray(block, next(), l.models, 56, PutUIModelItem);
  PutArray(block, next(), l.styleModels, 12, PutStyleReference);
  PutArray(block, next(), l.texts, 84, PutUIStaticText);
  PutArray(block, next(), l.floats, 100, PutUIFloatItem);
  PutArray(block, next(), l.flatRects, 92, PutUIFlatRect);
  PutArray(block, next(), l.outlines, 40, PutUIOutlineRect);
  PutArray(block, next(), l.lines, 68, PutUILines);
  PutArray(block, next(), l.sliders, 88, PutUISlider);
  PutArray(block, next(), l.meterBars, 4, PutOffset);
  PutArray(block, next(), l.circleMeters, 4, PutOffset);
  PutArray(block, next(), l.curvedMeters, 4, PutOffset);
  PutArray(block, next(), l.meterSelectors, 24, PutUIMeterBarSelector);
  PutArray(block, next(), l.editInts, 96, PutUIEditInt);
  PutArray(block, next(), l.textLists, 52, PutUITextListSelector);
  PutArray(block, next(), l.typed, 4, PutOffset);
  PutArray(block, next(), l.quads, 40, PutQuad);
}

uint32_t AddUIItemList(TuneBlockBuilder& block, const UIItemListDesc& l) {
  return AddOne(block, 132, l, PutUIItemList);
}

void PutUIMenu(TuneBlockBuilder& block, uint32_t at, const UIMenuDesc& m);

namespace {

void PutMenuItem(TuneBlockBuilder& block, uint32_t at, const UIMenuItemDesc& i) {
  block.PutU32(at, i.type);
  block.PutName(at + 4, i.typeName);
  block.PutU32(at + 8, i.id);
  block.PutName(at + 12, i.selectSound);
  PutUIItemList(block, at + 16, i.normal);
  PutUIItemList(block, at + 148, i.focus);
  block.PutName(at + 280, i.listTypeName);
  block.PutU32(at + 284, i.listDescription);
  if (i.submenu) block.PutPointer(at + 288, AddUIMenu(block, *i.submenu));
  block.PutU32(at + 292, i.submenuOnSelect);
}

}  // namespace

void PutUIMenuBindings(TuneBlockBuilder& block, uint32_t at, const std::vector<UIMenuBindingDesc>& bindings,
                       uint32_t shared, const std::vector<UIMenuPairDesc>& pairs) {
  PutArray(block, at, bindings, 16, [](TuneBlockBuilder& b, uint32_t e, const UIMenuBindingDesc& d) {
    b.PutI32(e, d.action);
    b.PutI32(e + 4, d.control);
  });
  block.PutU32(at + 8, shared);
  PutArray(block, at + 12, pairs, 20, [](TuneBlockBuilder& b, uint32_t e, const UIMenuPairDesc& d) {
    b.PutI32(e, d.actionA);
    b.PutI32(e + 4, d.actionB);
    b.PutI32(e + 8, d.control);
  });
}

void PutUIMenu(TuneBlockBuilder& block, uint32_t at, const UIMenuDesc& m) {
  block.PutU32(at, m.type);
  block.PutName(at + 4, m.typeName);
  PutUIMenuBindings(block, at + 8, m.bindings, m.shared, m.pairs);
  block.PutI32(at + 28, m.priority);
  block.PutF32(at + 32, m.repeatInterval);
  PutUIColour(block, at + 36, m.selectedColour);
  PutUIColour(block, at + 52, m.disabledColour);
  block.PutName(at + 68, m.openSound);
  block.PutName(at + 72, m.acceptSound);
  block.PutName(at + 76, m.moveSound);
  if (m.cursor) {
    block.PutPointer(at + 80, AddUIItemList(block, *m.cursor));
    block.PutU32(at + 84, 1);
  }
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 88 + 4 * i, m.cursorStep[i]);
  PutArray(block, at + 100, m.cursorLocators, 4,
           [](TuneBlockBuilder& b, uint32_t e, const std::string& name) { b.PutName(e, name); });
  PutArray(block, at + 108, m.items, 296, PutMenuItem);
  PutUIItemList(block, at + 116, m.decoration);
  block.PutU32(at + 248, m.commitOnAccept);
  block.PutU32(at + 252, m.revertOnBack);
}

uint32_t AddUIMenu(TuneBlockBuilder& block, const UIMenuDesc& m) { return AddOne(block, 256, m, PutUIMenu); }

void BindSampleMenuPad(UIMenuDesc& menu) {
  // Game buttons: 0 up, 1 down, 2 left, 3 right, 4 triangle, 5 cross, 12 start.
  menu.bindings = {{0, 1}, {1, 0}, {2, 5}, {3, 12}, {4, 4}, {5, 3}, {6, 2}};
}

namespace {

UIStaticTextDesc SampleText(const std::string& table, const char* locator, const char* key) {
  UIStaticTextDesc t;
  t.name = locator;
  t.style.font = "sample_font";
  t.style.scaleX = t.style.scaleY = 2.0f;
  t.key = key;
  t.table = table;
  return t;
}

UIFlatRectDesc SampleRect(const char* a, const char* b, const UIColour& colour) {
  UIFlatRectDesc r;
  r.cornerA = a;
  r.cornerB = b;
  r.colour = colour;
  r.blendMode = 1;
  r.noOverlay = 1;  // drawn in the main pass only: the texts' overlay goes over it
  return r;
}

// The focus look of item i: a small square left of its label.
UIItemListDesc SampleMarker(int i) {
  const std::string a = "mark" + std::to_string(i) + "a", b = "mark" + std::to_string(i) + "b";
  UIItemListDesc focus;
  focus.flatRects.push_back(SampleRect("", "", {1.0f, 0.8f, 0.2f, 1.0f}));
  focus.flatRects[0].cornerA = a;
  focus.flatRects[0].cornerB = b;
  return focus;
}

void SampleLocators(UIPackageDesc& package) {
  auto at = [&package](const char* name, float x, float y) {
    package.locators.push_back({name, -1, {}, {x, y, 0.0f}});
  };
  at("panel_a", -225.0f, 160.0f);
  at("panel_b", 225.0f, -110.0f);
  at("title", -180.0f, 135.0f);
  // The cursor bar's model, level with the first item.
  package.locators.push_back({"cursor", 0, {}, {0.0f, 60.0f, -40.0f}});
  const float rows[3] = {60.0f, 10.0f, -40.0f};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    package.locators.push_back({"item" + n, -1, {}, {-170.0f, rows[i] + 6.0f, 0.0f}});
    package.locators.push_back({"mark" + n + "a", -1, {}, {-210.0f, rows[i] + 5.0f, 0.0f}});
    package.locators.push_back({"mark" + n + "b", -1, {}, {-198.0f, rows[i] - 5.0f, 0.0f}});
  }
  at("easy", -10.0f, 66.0f);
  at("normal", 50.0f, 66.0f);
  at("hard", 150.0f, 66.0f);
  at("sensitivity", 40.0f, 16.0f);
}

}  // namespace

std::vector<ChunkFileResource> SampleSettingsMenu(const std::string& name) {
  const std::string cursorModel = name + "/cursor";
  CellGroupModel bar;
  bar.hasMesh = true;
  bar.mesh = WriteRenderModel(TexturedBoxModel(190.0f, 13.0f, 2.0f, 0x80808080));
  const StringTableEntries texts = {
      {"title", "Settings"}, {"difficulty", "Difficulty"},   {"easy", "Easy"}, {"normal", "Normal"},
      {"hard", "Hard"},      {"sensitivity", "Sensitivity"}, {"back", "Back"}};
  UIPackageDesc package;
  package.models = {cursorModel};
  SampleLocators(package);
  UIMenuDesc menu;
  BindSampleMenuPad(menu);
  menu.repeatInterval = 0.3f;
  menu.selectedColour = {1.0f, 0.9f, 0.3f, 1.0f};
  menu.cursor = UIItemListDesc();
  UIModelItemDesc cursor;
  cursor.model = "cursor";
  cursor.colour = {0.9f, 0.5f, 0.1f, 1.0f};
  cursor.colourable = 1;
  menu.cursor->models.push_back(cursor);
  menu.cursorStep = {0.0f, -50.0f, 0.0f};
  menu.decoration.flatRects.push_back(SampleRect("panel_a", "panel_b", {0.1f, 0.1f, 0.3f, 0.5f}));
  menu.decoration.texts.push_back(SampleText(name, "title", "title"));
  menu.commitOnAccept = 1;
  menu.revertOnBack = 1;
  const char* labels[3] = {"difficulty", "sensitivity", "back"};
  for (int i = 0; i < 3; ++i) {
    UIMenuItemDesc item;
    item.normal.texts.push_back(SampleText(name, ("item" + std::to_string(i)).c_str(), labels[i]));
    item.focus = SampleMarker(i);
    menu.items.push_back(item);
  }
  UITextListSelectorDesc levels;
  levels.valueId = kSampleDifficultyId;
  levels.options = {{SampleText(name, "easy", "easy"), 0},
                    {SampleText(name, "normal", "normal"), 1},
                    {SampleText(name, "hard", "hard"), 2}};
  levels.selectedColour = {0.4f, 1.0f, 0.4f, 1.0f};
  menu.items[0].normal.textLists.push_back(levels);
  UIEditIntDesc sensitivity;
  sensitivity.number.name = "sensitivity";
  sensitivity.number.font = "sample_font";
  sensitivity.number.scaleX = sensitivity.number.scaleY = 2.0f;
  sensitivity.valueId = kSampleSensitivityId;
  sensitivity.minimum = 1;
  sensitivity.maximum = 10;
  menu.items[1].normal.editInts.push_back(sensitivity);
  menu.items[2].id = 3;
  package.namedRecords.push_back({"settingsmenu", AddUIMenu(package.records, menu)});
  return {ModelResource(cursorModel, bar), StringTableResource(name, texts), UIPackageResource(name, package)};
}

}  // namespace tools
