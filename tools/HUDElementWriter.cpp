#include "tools/HUDElementWriter.h"

#include "tools/RenderModelWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/UIPackageWriter.h"

namespace tools {

void PutHUDMeterBar(TuneBlockBuilder& block, uint32_t at, const HUDMeterBarDesc& bar) {
  PutUIModelItem(block, at, bar.bar);
  if (bar.frame) PutUIModelItem(block, at + 56, *bar.frame);
  block.PutU32(at + 112, bar.axis);
}

void PutHUDCountdownTimer(TuneBlockBuilder& block, uint32_t at, const HUDCountdownTimerDesc& timer) {
  UIHUDIntegerDesc text = timer.text;
  text.format.clear();
  PutUIHUDInteger(block, at, text);
  block.PutU32(at + 64, timer.hundredths);
  if (timer.alternative) PutUIModelItem(block, at + 68, *timer.alternative);
}

uint32_t AddHUDMeterBar(TuneBlockBuilder& block, const HUDMeterBarDesc& bar) {
  const uint32_t at = block.Reserve(144);
  PutHUDMeterBar(block, at, bar);
  return at;
}

uint32_t AddHUDIcon(TuneBlockBuilder& block, const UIModelItemDesc& icon) {
  const uint32_t at = block.Reserve(56);
  PutUIModelItem(block, at, icon);
  return at;
}

uint32_t AddHUDCountdownTimer(TuneBlockBuilder& block, const HUDCountdownTimerDesc& timer) {
  const uint32_t at = block.Reserve(224);
  PutHUDCountdownTimer(block, at, timer);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddUIListRow(TuneBlockBuilder& block, const UIListRowDesc& row) {
  const uint32_t at = block.Reserve(64);
  block.PutU32(at, 111);
  if (row.text) block.PutPointer(at + 4, AddUIStaticText(block, *row.text));
  PutUIColour(block, at + 8, row.normal);
  PutUIColour(block, at + 24, row.highlight);
  PutUIColour(block, at + 40, row.disabled);
  block.PutName(at + 56, row.chooseSound);
  block.PutI32(at + 60, row.colourIndex);
  return at;
}

uint32_t AddUIListBox(TuneBlockBuilder& block, const UIListBoxDesc& list) {
  const uint32_t at = block.Reserve(96);
  PutUIListBox(block, at, list);
  return at;
}

void PutUIListBox(TuneBlockBuilder& block, uint32_t at, const UIListBoxDesc& list) {
  block.PutU32(at, 110);
  block.PutPointer(at + 4, AddUIListRow(block, list.row));
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 8 + 4 * i, list.rowStep[i]);
  PutUIMenuBindings(block, at + 20, list.bindings, list.shared, list.pairs);
  block.PutI32(at + 40, list.priority);
  block.PutF32(at + 44, list.repeatInterval);
  block.PutU32(at + 48, list.visibleRows);
  block.PutU32(at + 52, list.noWrap);
  block.PutU32(at + 56, list.keepCursorMarked);
  block.PutName(at + 60, list.moveSound);
  block.PutName(at + 64, list.actionSound);
  block.PutU32(at + 72, static_cast<uint32_t>(list.colourSets.size()));
  if (!list.colourSets.empty()) {
    const uint32_t table = block.Reserve(32 * static_cast<uint32_t>(list.colourSets.size()));
    block.PutPointer(at + 68, table);
    for (size_t i = 0; i < list.colourSets.size(); ++i) {
      PutUIColour(block, table + 32 * static_cast<uint32_t>(i), list.colourSets[i].first);
      PutUIColour(block, table + 32 * static_cast<uint32_t>(i) + 16, list.colourSets[i].second);
    }
  }
}

}  // namespace tools

namespace tools {

void PutHUDIconSet(TuneBlockBuilder& block, uint32_t at, const std::vector<std::pair<int32_t, int32_t>>& entries) {
  block.PutU32(at + 4, static_cast<uint32_t>(entries.size()));
  if (entries.empty()) return;
  const uint32_t table = block.Reserve(8 * static_cast<uint32_t>(entries.size()));
  block.PutPointer(at, table);
  for (size_t i = 0; i < entries.size(); ++i) {
    block.PutI32(table + 8 * static_cast<uint32_t>(i), entries[i].first);
    block.PutI32(table + 8 * static_cast<uint32_t>(i) + 4, entries[i].second);
  }
}

uint32_t AddHUDIconSet(TuneBlockBuilder& block, const std::vector<std::pair<int32_t, int32_t>>& entries) {
  const uint32_t at = block.Reserve(8);
  PutHUDIconSet(block, at, entries);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddHUDCircleMeter(TuneBlockBuilder& block, const UIModelItemDesc& dial, float start, float sweep) {
  const uint32_t at = block.Reserve(64);
  PutUIModelItem(block, at, dial);
  block.PutF32(at + 56, start);
  block.PutF32(at + 60, sweep);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddHUDReticle(TuneBlockBuilder& block, const HUDReticleDesc& reticle) {
  const uint32_t at = block.Reserve(220);
  PutUIItemList(block, at, reticle.pieces);
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 132 + 4 * i, reticle.colour[i]);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddHUDSpinnerReticle(TuneBlockBuilder& block, const HUDReticleDesc& reticle, float rate) {
  const uint32_t at = AddHUDReticle(block, reticle);
  block.PutF32(at + 148, rate);
  return at;
}

uint32_t AddHUDWeaponGroup(TuneBlockBuilder& block, const HUDWeaponGroupDesc& group) {
  const uint32_t at = block.Reserve(48);
  PutHUDIconSet(block, at, group.icons);
  block.PutU32(at + 12, static_cast<uint32_t>(group.slots.size()));
  if (!group.slots.empty()) {
    const uint32_t slots = block.Reserve(56 * static_cast<uint32_t>(group.slots.size()));
    block.PutPointer(at + 8, slots);
    for (size_t i = 0; i < group.slots.size(); ++i) PutUIModelItem(block, slots + 56 * static_cast<uint32_t>(i), group.slots[i]);
  }
  PutUIColour(block, at + 16, group.normal);
  PutUIColour(block, at + 32, group.highlight);
  return at;
}

uint32_t AddHUDTagGroup(TuneBlockBuilder& block, const UIModelItemDesc& marker, uint32_t maximum) {
  const uint32_t at = block.Reserve(64);
  PutUIModelItem(block, at, marker);
  block.PutU32(at + 56, maximum);
  return at;
}

uint32_t AddHUDTarget(TuneBlockBuilder& block, const UIModelItemDesc& marker, float height) {
  const uint32_t at = block.Reserve(64);
  PutUIModelItem(block, at, marker);
  block.PutF32(at + 56, height);
  return at;
}

uint32_t AddHUDPackageMessageBox(TuneBlockBuilder& block, const HUDMessageBoxDesc& box, const UIItemListDesc& frame) {
  const uint32_t at = block.Reserve(240);
  PutHUDMessageBox(block, at, box);
  PutUIItemList(block, at + 60, frame);
  return at;
}

void PutHUDTextPanel(TuneBlockBuilder& block, uint32_t at, const HUDTextPanelDesc& panel) {
  PutUITextStyle(block, at, panel.style);
  block.PutF32(at + 36, panel.x);
  block.PutF32(at + 40, panel.y);
  block.PutF32(at + 44, panel.lineStep);
  block.PutU32(at + 48, panel.maxLines);
  PutUIItemList(block, at + 52, panel.frame);
}

uint32_t AddHUDTextPanel(TuneBlockBuilder& block, const HUDTextPanelDesc& panel) {
  const uint32_t at = block.Reserve(236);
  PutHUDTextPanel(block, at, panel);
  return at;
}

}  // namespace tools

namespace tools {

namespace {

UIModelItemDesc Shown(const std::string& locator, const UIColour& colour) {
  UIModelItemDesc item;
  item.model = locator;
  item.colour = colour;
  item.colourable = 1;
  return item;
}

ChunkFileResource BoxResource(const std::string& name, float hx, float hy) {
  CellGroupModel model;
  model.hasMesh = true;
  model.mesh = WriteRenderModel(TexturedBoxModel(hx, hy, 2.0f, 0x80808080));
  return ModelResource(name, model);
}

// Locators: model 0 the box, 1 the bar, -1 a bare place.
void TestScreenLocators(UIPackageDesc& p) {
  // Models stand a little in front of the layout plane, as the menus' do.
  auto at = [&p](const std::string& n, int32_t model, float x, float y) {
    p.locators.push_back({n, model, {}, {x, y, model >= 0 ? -40.0f : 0.0f}});
  };
  at("meter", 1, -280.0f, 200.0f);
  at("icon", 0, -170.0f, 200.0f);
  at("clock", -1, -130.0f, 208.0f);
  at("weapon", 0, 10.0f, 200.0f);
  at("biomod", 0, 60.0f, 200.0f);
  at("circle", 1, 150.0f, 200.0f);
  at("curved", 0, 260.0f, 200.0f);
  at("reticle_v", 0, -260.0f, 130.0f);
  at("reticle_p", 0, -200.0f, 130.0f);
  at("reticle_s", 1, -120.0f, 130.0f);
  for (int i = 0; i < 8; ++i) at("slot" + std::to_string(i), 0, -280.0f + 30.0f * static_cast<float>(i), 70.0f);
  for (int i = 0; i < 4; ++i) at("bio" + std::to_string(i), 0, -280.0f + 30.0f * static_cast<float>(i), 35.0f);
  at("tag", 0, 0.0f, 0.0f);
  at("target", 0, 0.0f, 0.0f);
  at("vtarget", 0, 0.0f, 0.0f);
  at("row", -1, 40.0f, 140.0f);
}

}  // namespace

std::vector<ChunkFileResource> SampleHUDTestScreen(const std::string& name) {
  UIPackageDesc p;
  p.models = {name + "/box", name + "/bar"};
  TestScreenLocators(p);
  TuneBlockBuilder& b = p.records;
  const UIColour green{0.2f, 0.9f, 0.3f, 1.0f}, blue{0.3f, 0.5f, 1.0f, 1.0f}, orange{1.0f, 0.6f, 0.1f, 1.0f};
  auto named = [&p](const char* n, uint32_t at) { p.namedRecords.push_back({n, at}); };
  HUDMeterBarDesc meter;
  meter.bar = Shown("meter", green);
  named("hudmeterbar", AddHUDMeterBar(b, meter));
  named("hudicon", AddHUDIcon(b, Shown("icon", orange)));
  HUDCountdownTimerDesc clock;
  clock.text.name = "clock";
  clock.text.font = "sample_font";
  clock.text.scaleX = clock.text.scaleY = 2.0f;
  named("hudcountdowntimer", AddHUDCountdownTimer(b, clock));
  named("iconset", AddHUDIconSet(b, {{3, 0}, {8, 0}}));
  named("hudweaponicon", AddHUDIcon(b, Shown("weapon", blue)));
  named("hudbiomodicon", AddHUDIcon(b, Shown("biomod", green)));
  named("hudcirclemeter", AddHUDCircleMeter(b, Shown("circle", blue), 0.0f, 3.1415927f));
  named("hudcurvedmeter", AddHUDIcon(b, Shown("curved", orange)));
  HUDReticleDesc reticle;
  reticle.pieces.models = {Shown("reticle_v", {1.0f, 1.0f, 1.0f, 1.0f})};
  reticle.colour = {1.0f, 0.2f, 0.2f, 1.0f};
  named("hudvehicleweaponreticle", AddHUDReticle(b, reticle));
  reticle.pieces.models = {Shown("reticle_p", {1.0f, 1.0f, 1.0f, 1.0f})};
  reticle.colour = {0.2f, 1.0f, 0.2f, 1.0f};
  named("hudplayerweaponreticle", AddHUDReticle(b, reticle));
  reticle.pieces.models = {Shown("reticle_s", {1.0f, 1.0f, 1.0f, 1.0f})};
  reticle.colour = {1.0f, 1.0f, 0.2f, 1.0f};
  named("hudspinnerreticle", AddHUDSpinnerReticle(b, reticle, 1.0f));
  HUDWeaponGroupDesc group;
  group.icons = {{3, 0}, {8, 0}};
  group.normal = blue;
  group.highlight = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 8; ++i) group.slots.push_back(Shown("slot" + std::to_string(i), blue));
  named("hudprimaryweapongroup", AddHUDWeaponGroup(b, group));
  group.slots.clear();
  group.normal = green;
  for (int i = 0; i < 4; ++i) group.slots.push_back(Shown("bio" + std::to_string(i), green));
  named("hudsecondaryweapongroup", AddHUDWeaponGroup(b, group));
  named("hudtaggroup", AddHUDTagGroup(b, Shown("tag", orange), 4));
  named("hudtarget", AddHUDTarget(b, Shown("target", {1.0f, 0.2f, 0.2f, 1.0f}), 0.0f));
  named("hudvehicletarget", AddHUDTarget(b, Shown("vtarget", {1.0f, 0.2f, 1.0f, 1.0f}), 0.0f));
  HUDTextPanelDesc panel;
  panel.style.font = "sample_font";
  panel.style.scaleX = panel.style.scaleY = 2.0f;
  panel.x = -300.0f;
  panel.y = -20.0f;
  panel.lineStep = 20.0f;
  panel.maxLines = 4;
  named("hudtextpanel", AddHUDTextPanel(b, panel));
  HUDMessageBoxDesc box;
  box.style.font = "sample_font";
  box.style.scaleX = box.style.scaleY = 2.0f;
  box.style.colour = {1.0f, 0.9f, 0.3f, 1.0f};
  box.x = -300.0f;
  box.y = -140.0f;
  box.rowStep = 20.0f;
  box.rows = 2;
  box.displayTime = 60.0f;
  named("hudmessagebox", AddHUDPackageMessageBox(b, box, {}));
  UIListBoxDesc list;
  UIStaticTextDesc text;
  text.name = "row";
  text.style.font = "sample_font";
  text.style.scaleX = text.style.scaleY = 2.0f;
  text.key = "row";
  text.table = name;
  list.row.text = text;
  list.row.normal = {0.8f, 0.8f, 0.8f, 1.0f};
  list.row.highlight = {1.0f, 1.0f, 0.2f, 1.0f};
  list.row.disabled = {0.35f, 0.35f, 0.35f, 1.0f};
  list.rowStep = {0.0f, -20.0f, 0.0f};
  list.bindings = {{0, 1}, {1, 0}, {2, 5}, {3, 4}};  // down, up, cross, triangle
  list.repeatInterval = 0.3f;
  list.visibleRows = 6;
  named("uilistbox", AddUIListBox(b, list));
  return {BoxResource(name + "/box", 8.0f, 8.0f), BoxResource(name + "/bar", 30.0f, 5.0f),
          StringTableResource(name, {{"row", "ROW"}}), UIPackageResource(name, p)};
}

}  // namespace tools
