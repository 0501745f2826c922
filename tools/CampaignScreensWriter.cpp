#include "tools/CampaignScreensWriter.h"

#include "tools/StringTableWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIPackageWriter.h"
#include "tools/UIWidgetWriter.h"

namespace tools {

namespace {

constexpr uint32_t kItemListSize = 132;
constexpr size_t kSampleObjectiveRows = 4;

void PutLists(TuneBlockBuilder& block, uint32_t slot, const std::vector<UIItemListDesc>& lists) {
  block.PutU32(slot + 4, static_cast<uint32_t>(lists.size()));
  if (lists.empty()) return;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(lists.size()) * kItemListSize);
  block.PutPointer(slot, at);
  for (size_t i = 0; i < lists.size(); ++i) PutUIItemList(block, at + static_cast<uint32_t>(i) * kItemListSize, lists[i]);
}

void PutNames(TuneBlockBuilder& block, uint32_t slot, const std::vector<std::string>& names) {
  block.PutU32(slot + 4, static_cast<uint32_t>(names.size()));
  if (names.empty()) return;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(names.size()) * 4);
  block.PutPointer(slot, at);
  for (size_t i = 0; i < names.size(); ++i) block.PutName(at + static_cast<uint32_t>(i) * 4, names[i]);
}

void PutSlotScreen(TuneBlockBuilder& block, uint32_t at, const SlotScreenDesc& d) {
  if (d.package.empty()) return;
  block.PutName(at, d.package);
  block.PutName(at + 4, d.effect);
  block.PutF32(at + 8, d.effectWeight);
  UIMenuDesc menu = d.profileMenu;
  if (!menu.items.empty()) {
    const uint32_t selector = AddUITextSelector(block, d.profileSelector);
    block.PutName(selector, "uispprofileselector");
    menu.items[0].normal.typed.push_back(selector);
  }
  PutUIMenu(block, at + 12, menu);
  PutUIListBox(block, at + 268, d.list);
  block.PutPointer(at + 268 + 96, AddUIStaticText(block, d.status));
  PutUIItemList(block, at + 932, d.frame);
}

}  // namespace

TuneRecord InGameScreensRecord(const InGameScreensDesc& desc) {
  TuneBlockBuilder block;
  block.Reserve(kInGameScreensSize);
  const PauseMenuDesc& p = desc.pause;
  block.PutName(0, p.package);
  PutUIMenu(block, 4, p.menu);
  PutUIItemList(block, 260, p.frame);
  block.PutName(392, p.effect);
  block.PutF32(396, p.effectWeight);
  const ObjectivesPanelDesc& o = desc.objectives;
  block.PutName(400, o.package);
  PutUIColour(block, 404, o.completed);
  PutLists(block, 420, o.firstRows);
  PutLists(block, 428, o.secondRows);
  PutUIItemList(block, 436, o.frame);
  PutSlotScreen(block, 568, desc.save);
  PutSlotScreen(block, 1632, desc.load);
  return block.Record();
}

TuneRecord FrontEndSettingsRecord(const FrontEndSettingsDesc& d) {
  TuneBlockBuilder block;
  block.Reserve(kFrontEndSettingsSize);
  PutNames(block, 0, d.fadeGraph.empty() ? std::vector<std::string>{} : std::vector<std::string>{d.fadeGraph});
  block.PutName(8, d.marketingPackage);
  PutLists(block, 12, d.pages);
  block.PutF32(20, d.pageSeconds);
  block.PutF32(28, d.marketingLeaveSeconds);
  PutUIColour(block, 32, d.marketingLeaveColour);
  PutUIItemList(block, 48, d.marketingFrame);
  block.PutName(180, d.startCinematic);
  block.PutName(184, d.startPackage);
  block.PutF32(188, d.startFadeIn);
  block.PutF32(192, d.startLeaveSeconds);
  PutUIColour(block, 196, d.startLeaveColour);
  PutUIItemList(block, 212, d.startFrame);
  block.PutName(344, d.menuCinematic);
  block.PutName(348, d.menuBackdrop);
  block.PutName(352, d.menuPackage);
  block.PutF32(356, d.idleSeconds);
  block.PutF32(360, d.menuFadeIn);
  block.PutF32(364, d.backSeconds);
  PutUIColour(block, 368, d.backColour);
  block.PutF32(404, d.idleFadeSeconds);
  PutUIColour(block, 408, d.idleColour);
  for (uint32_t k = 0; k < d.missions.size(); ++k) {
    block.PutName(424 + 8 * k, d.missions[k].first);
    block.PutName(428 + 8 * k, d.missions[k].second);
  }
  PutUIMenu(block, 464, d.menu);
  PutUIItemList(block, 720, d.menuFrame);
  block.PutF32(876, d.controlsFadeIn);
  PutNames(block, 880, d.attractMovies);
  return block.Record();
}

TuneRecord CreditsRecord(const CreditsDesc& d) {
  TuneBlockBuilder block;
  block.Reserve(kCreditsBlock + 24 + kItemListSize);
  block.PutName(kCreditsBlock, d.package);
  block.PutF32(kCreditsBlock + 4, d.fadeIn);
  block.PutF32(kCreditsBlock + 8, d.show);
  block.PutF32(kCreditsBlock + 12, d.fadeOut);
  PutNames(block, kCreditsBlock + 16, d.sections);
  PutUIItemList(block, kCreditsBlock + 24, d.frame);
  return block.Record();
}

TuneRecord MemorialWallRecord(const MemorialWallDesc& d) {
  TuneBlockBuilder block;
  block.Reserve(kCreditsBlock);
  block.PutName(0, d.package);
  PutHUDTextPanel(block, 4, d.left);
  PutHUDTextPanel(block, 240, d.right);
  PutUIItemList(block, 476, d.frame);
  return block.Record();
}

namespace {

UIStaticTextDesc Text(const std::string& table, const std::string& locator, const std::string& key, float scale = 2.0f) {
  UIStaticTextDesc t;
  t.name = locator;
  t.style.font = "sample_font";
  t.style.scaleX = t.style.scaleY = scale;
  t.key = key;
  t.table = table;
  return t;
}

UIFlatRectDesc Rect(const std::string& a, const std::string& b, const UIColour& colour) {
  UIFlatRectDesc r;
  r.cornerA = a;
  r.cornerB = b;
  r.colour = colour;
  r.blendMode = 1;
  r.noOverlay = 1;
  return r;
}

// A menu of labelled items at the locators PREFIX0, PREFIX1, ... with a
// marker square left of the focused one.
UIMenuDesc Menu(const std::string& table, const std::string& prefix,
                const std::vector<std::pair<std::string, uint32_t>>& items) {
  UIMenuDesc menu;
  BindSampleMenuPad(menu);
  menu.selectedColour = {1.0f, 0.9f, 0.3f, 1.0f};
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string n = prefix + std::to_string(i);
    UIMenuItemDesc item;
    item.id = items[i].second;
    item.normal.texts.push_back(Text(table, n, items[i].first));
    item.focus.flatRects.push_back(Rect(n + "a", n + "b", {1.0f, 0.8f, 0.2f, 1.0f}));
    menu.items.push_back(item);
  }
  return menu;
}

void MenuLocators(UIPackageDesc& package, const std::string& prefix, float x, float y, float step, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::string n = prefix + std::to_string(i);
    const float row = y - step * static_cast<float>(i);
    package.locators.push_back({n, -1, {}, {x, row, 0.0f}});
    package.locators.push_back({n + "a", -1, {}, {x - 40.0f, row - 1.0f, 0.0f}});
    package.locators.push_back({n + "b", -1, {}, {x - 28.0f, row - 11.0f, 0.0f}});
  }
}

}  // namespace

namespace {

// The locators of both sample packages.
UIPackageDesc SamplePackage() {
  UIPackageDesc p;
  auto at = [&p](const std::string& name, float x, float y) { p.locators.push_back({name, -1, {}, {x, y, 0.0f}}); };
  at("title", -200.0f, 150.0f);
  at("line", -200.0f, 60.0f);
  at("press", -150.0f, -120.0f);
  at("panel_a", -260.0f, 200.0f);
  at("panel_b", 260.0f, -200.0f);
  at("paused", -220.0f, 180.0f);
  at("goals", -220.0f, 0.0f);
  // The credits' heading and sixteen names.
  at("header_text", -200.0f, 190.0f);
  for (int i = 1; i <= 16; ++i) at((i < 10 ? "name0" : "name") + std::to_string(i), -200.0f, 160.0f - 20.0f * static_cast<float>(i - 1));
  MenuLocators(p, "item", -100.0f, 40.0f, 40.0f, 4);
  MenuLocators(p, "pause", -180.0f, 140.0f, 30.0f, 4);
  MenuLocators(p, "profile", -180.0f, 120.0f, 34.0f, 1);
  at("slotname", -180.0f, 60.0f);
  at("slotstate", -60.0f, 60.0f);
  for (size_t i = 0; i < kSampleObjectiveRows; ++i) {
    const float row = -40.0f - 30.0f * static_cast<float>(i);
    at("goal" + std::to_string(i), -220.0f, row);
    at("state" + std::to_string(i), 80.0f, row);
  }
  return p;
}

}  // namespace

// A save or load screen: the profile (stepped left and right) over the
// three slots, on a dimmed panel under its title.
SlotScreenDesc SlotScreen(const std::string& package, const std::string& table, const std::string& title) {
  SlotScreenDesc d;
  d.package = package;
  d.profileMenu = Menu(table, "profile", {{"", 0}});
  d.profileMenu.typeName = "uispprofilemenu";
  d.profileMenu.items[0].normal.texts.clear();
  d.profileSelector.text = Text(table, "profile0", "profile1");
  d.profileSelector.valueId = 301;
  for (int n = 1; n <= 3; ++n) d.profileSelector.options.push_back({"profile" + std::to_string(n) + "_new", n, 0, 0});
  d.list.row.text = Text(table, "slotname", "", 2.0f);
  d.list.row.highlight = {1.0f, 0.9f, 0.3f, 1.0f};
  d.list.row.disabled = {0.45f, 0.45f, 0.45f, 1.0f};
  d.list.rowStep = {0.0f, -30.0f, 0.0f};
  // Down, up, cross, triangle.
  d.list.bindings = {{0, 1}, {1, 0}, {2, 5}, {3, 4}};
  d.status = Text(table, "slotstate", "", 2.0f);
  d.frame.flatRects.push_back(Rect("panel_a", "panel_b", {0.05f, 0.05f, 0.15f, 0.8f}));
  d.frame.texts.push_back(Text(table, "paused", title, 3.0f));
  return d;
}

std::vector<ChunkFileResource> SampleInGameScreens(const std::string& package) {
  const std::string t = "ui/level";  // a table the set holds
  // A dimmed panel, "PAUSED", resume (the in-game close event) and options;
  // under them the objectives.
  InGameScreensDesc ig;
  ig.pause.package = package;
  ig.pause.menu = Menu(t, "pause", {{"resume", 505}, {"save", 507}, {"options", 503}, {"quit", 200}});
  ig.pause.frame.flatRects.push_back(Rect("panel_a", "panel_b", {0.05f, 0.05f, 0.15f, 0.75f}));
  ig.pause.frame.texts.push_back(Text(t, "paused", "paused", 3.0f));
  ig.objectives.package = package;
  ig.objectives.completed = {0.4f, 1.0f, 0.4f, 1.0f};
  for (size_t i = 0; i < kSampleObjectiveRows; ++i) {
    UIItemListDesc row;
    row.texts.push_back(Text(t, "goal" + std::to_string(i), "", 2.0f));
    row.texts.push_back(Text(t, "state" + std::to_string(i), "", 2.0f));
    (i < 3 ? ig.objectives.firstRows : ig.objectives.secondRows).push_back(row);
  }
  ig.objectives.frame.texts.push_back(Text(t, "goals", "objectives", 2.0f));
  ig.save = SlotScreen(package, t, "save_game");
  ig.load = SlotScreen(package, t, "load_game");
  return {UIPackageResource(package, SamplePackage()),
          TuneRecordResource("tunedata", "ingamescreens", InGameScreensRecord(ig)),
          StringTableResource(t, {{"paused", "PAUSED"},
                                  {"resume", "RESUME"},
                                  {"options", "OPTIONS"},
                                  {"objectives", "OBJECTIVES"},
                                  {"save", "SAVE GAME"},
                                  {"quit", "QUIT"},
                                  {"save_game", "SAVE GAME"},
                                  {"load_game", "LOAD GAME"},
                                  {"m01_01_uiname", "THE GATE"},
                                  {"menu_game", "GAME"},
                                  {"menu_autosave", "AUTOSAVE"},
                                  {"status_empty", "EMPTY"},
                                  {"status_corrupt", "DAMAGED"},
                                  {"profile1", "PROFILE 1"},
                                  {"profile2", "PROFILE 2"},
                                  {"profile3", "PROFILE 3"},
                                  {"profile1_corrupt", "PROFILE 1 DAMAGED"},
                                  {"profile2_corrupt", "PROFILE 2 DAMAGED"},
                                  {"profile3_corrupt", "PROFILE 3 DAMAGED"},
                                  {"profile1_new", "NEW PROFILE 1"},
                                  {"profile2_new", "NEW PROFILE 2"},
                                  {"profile3_new", "NEW PROFILE 3"},
                                  {"m01_02_uiname", "THE COURT"},
                                  {"m01_03_uiname", "THE ROOF"},
                                  {"gate", "THE GATE"},
                                  {"court", "THE COURT"},
                                  {"roof", "THE ROOF"}})};
}

std::vector<ChunkFileResource> SampleFrontEnd(const std::string& package, const std::string& firstMission,
                                              const std::string& firstMap) {
  const std::string& t = package;
  FrontEndSettingsDesc fe;
  fe.marketingPackage = fe.startPackage = fe.menuPackage = package;
  for (const char* key : {"page_one", "page_two"}) {
    UIItemListDesc page;
    page.texts.push_back(Text(t, "line", key, 3.0f));
    fe.pages.push_back(page);
  }
  fe.pageSeconds = 1.0f;
  fe.marketingLeaveSeconds = 0.25f;
  fe.startFadeIn = 0.25f;
  fe.startLeaveSeconds = 0.25f;
  fe.startFrame.texts.push_back(Text(t, "title", "game_title", 4.0f));
  fe.startFrame.texts.push_back(Text(t, "press", "press_any_button", 2.0f));
  fe.menuFadeIn = 0.25f;
  fe.backSeconds = 0.25f;
  fe.idleSeconds = 60.0f;
  fe.missions[0] = {firstMission, firstMap};
  fe.menu = Menu(t, "item", {{"new_game", 2000}, {"load_game", 508}, {"options", 503}, {"controls", 603}});
  fe.menuFrame.texts.push_back(Text(t, "title", "main_menu", 3.0f));
  return {UIPackageResource(package, SamplePackage()),
          TuneRecordResource("tunedata", "festartscreens", FrontEndSettingsRecord(fe)),
          StringTableResource(package, {{"page_one", "A SAMPLE GAME"},
                                        {"page_two", "MADE WITH THE TOOLS"},
                                        {"game_title", "THE CAMPAIGN"},
                                        {"press_any_button", "PRESS ANY BUTTON"},
                                        {"main_menu", "MAIN MENU"},
                                        {"new_game", "NEW GAME"},
                                        {"load_game", "LOAD GAME"},
                                        {"options", "OPTIONS"},
                                        {"controls", "CONTROLS"}})};
}

}  // namespace tools
