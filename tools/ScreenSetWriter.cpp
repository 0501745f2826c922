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

const char* const kSharedTable = "ui/shared";

UIStaticTextDesc SampleText(const std::string& locator, const std::string& key, float scale) {
  UIStaticTextDesc t;
  t.name = locator;
  t.table = kSharedTable;
  t.key = key;
  t.style.font = "sample_font";
  t.style.scaleX = t.style.scaleY = scale;
  return t;
}

UIFlatRectDesc SampleRect(const std::string& a, const std::string& b, const UIColour& colour) {
  UIFlatRectDesc r;
  r.cornerA = a;
  r.cornerB = b;
  r.colour = colour;
  r.blendMode = 1;
  r.noOverlay = 1;  // drawn in the main pass only: the texts' overlay goes over it
  return r;
}

// A menu item labelled with key at the locator PREFIXn, raising id when
// chosen, with a marker square left of it while it is current.
UIMenuItemDesc SampleItem(const std::string& prefix, int n, const std::string& key, uint32_t id) {
  const std::string at = prefix + std::to_string(n);
  UIMenuItemDesc item;
  item.id = id;
  item.normal.texts.push_back(SampleText(at, key, 2.0f));
  item.focus.flatRects.push_back(SampleRect(at + "a", at + "b", {1.0f, 0.8f, 0.2f, 1.0f}));
  return item;
}

// A choice among texts (keys, by value), each at its own locator; the chosen
// one drawn green.
UITextListSelectorDesc SampleChoices(uint32_t valueId, const std::vector<std::pair<std::string, int32_t>>& options,
                                     const std::string& prefix) {
  UITextListSelectorDesc list;
  list.valueId = valueId;
  for (size_t i = 0; i < options.size(); ++i)
    list.options.push_back({SampleText(prefix + std::to_string(i), options[i].first, 2.0f), options[i].second});
  list.selectedColour = {0.4f, 1.0f, 0.4f, 1.0f};
  return list;
}

UIFloatItemDesc SampleNumber(uint32_t valueId, const std::string& locator, float scale, float step, float low,
                             float high, const char* format) {
  UIFloatItemDesc f;
  f.valueId = valueId;
  f.displayScale = scale;
  f.step = step;
  f.minimum = low;
  f.maximum = high;
  f.locator = locator;
  f.format = format;
  f.style.font = "sample_font";
  f.style.scaleX = f.style.scaleY = 2.0f;
  return f;
}

// Rows of the settings screens (units from the screen's centre, y up).
constexpr float kLabelX = -220.0f, kValueX = 40.0f;
constexpr float kOptionTop = 120.0f, kOptionStep = 26.0f;
constexpr float kControlsTop = 120.0f, kControlsStep = 24.0f;
constexpr float kPadTop = 34.0f, kPadStep = 24.0f;
constexpr int kPadRows = 9;

// The options: the data-store values of the game options and how each shows.
struct SampleOption {
  const char* key;
  uint32_t id;
  bool onOff;  // else a number
  float scale, step, low, high;
  const char* format;
};
constexpr SampleOption kSampleOptions[] = {
    {"vibration", 1, true, 0, 0, 0, 0, nullptr},
    {"stereo", 3, true, 0, 0, 0, 0, nullptr},
    {"music_volume", 5, false, 100.0f, 0.1f, 0.0f, 1.0f, "%.0f%%"},
    {"effects_volume", 4, false, 100.0f, 0.1f, 0.0f, 1.0f, "%.0f%%"},
    {"brightness", 2, false, 200.0f, 0.05f, 0.25f, 0.75f, "%.0f%%"},
    {"hints", 8, true, 0, 0, 0, 0, nullptr},
    {"invert_look", 6, true, 0, 0, 0, 0, nullptr},
    {"look_speed", 12, false, 1.0f, 0.25f, 0.25f, 2.0f, "%.2f"},
};
constexpr int kSampleOptionCount = static_cast<int>(sizeof kSampleOptions / sizeof kSampleOptions[0]);

// The pad picture's rows: left column the d-pad, the face buttons and the
// left stick, right column the shoulders, start, select, the stick buttons
// and the right stick; each a control's name and its label (the controls
// screen's label items).
struct PadRow {
  const char* label;  // the label item's name
  const char* name;   // key of the control's name
};
constexpr PadRow kPadLeft[kPadRows] = {
    {"control_text_dup", "pad_up"},          {"control_text_ddown", "pad_down"},
    {"control_text_dleft", "pad_left"},      {"control_text_dright", "pad_right"},
    {"control_text_triangle", "pad_triangle"}, {"control_text_x", "pad_cross"},
    {"control_text_circle", "pad_circle"},   {"control_text_square", "pad_square"},
    {"control_text_lanalog", "pad_lstick"}};
constexpr PadRow kPadRight[kPadRows] = {
    {"control_text_l1", "pad_l1"},         {"control_text_l2", "pad_l2"},
    {"control_text_r1", "pad_r1"},         {"control_text_r2", "pad_r2"},
    {"control_text_start", "pad_start"},   {"control_text_select", "pad_select"},
    {"control_text_l3", "pad_l3"},         {"control_text_r3", "pad_r3"},
    {"control_text_ranalog", "pad_rstick"}};

void MenuRowLocators(std::vector<UILocatorDesc>& out, const std::string& prefix, int count, float top, float step) {
  for (int i = 0; i < count; ++i) {
    const std::string n = prefix + std::to_string(i);
    const float row = top - step * static_cast<float>(i);
    out.push_back({n, -1, {}, {kLabelX, row, 0.0f}});
    out.push_back({n + "a", -1, {}, {kLabelX - 40.0f, row - 1.0f, 0.0f}});
    out.push_back({n + "b", -1, {}, {kLabelX - 28.0f, row - 11.0f, 0.0f}});
  }
}

// The locators of the options and controls screens.
std::vector<UILocatorDesc> SettingsLocators() {
  std::vector<UILocatorDesc> out;
  out.push_back({"settings_title", -1, {}, {kLabelX, 175.0f, 0.0f}});
  out.push_back({"settings_a", -1, {}, {-290.0f, 205.0f, 0.0f}});
  out.push_back({"settings_b", -1, {}, {290.0f, -215.0f, 0.0f}});
  MenuRowLocators(out, "opt", kSampleOptionCount + 1, kOptionTop, kOptionStep);
  for (int i = 0; i < kSampleOptionCount; ++i) {
    const float row = kOptionTop - kOptionStep * static_cast<float>(i);
    out.push_back({"optv" + std::to_string(i), -1, {}, {kValueX, row, 0.0f}});
    out.push_back({"optw" + std::to_string(i), -1, {}, {kValueX + 70.0f, row, 0.0f}});
  }
  MenuRowLocators(out, "ctl", 3, kControlsTop, kControlsStep);
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 8; ++k)
      out.push_back({"lay" + std::to_string(row) + "_" + std::to_string(k), -1, {},
                     {kValueX + 28.0f * static_cast<float>(k), kControlsTop - kControlsStep * static_cast<float>(row), 0.0f}});
  for (int i = 0; i < kPadRows; ++i) {
    const float row = kPadTop - kPadStep * static_cast<float>(i);
    out.push_back({kPadLeft[i].name, -1, {}, {-280.0f, row, 0.0f}});
    out.push_back({kPadLeft[i].label, -1, {}, {-170.0f, row, 0.0f}});
    out.push_back({kPadRight[i].name, -1, {}, {20.0f, row, 0.0f}});
    out.push_back({kPadRight[i].label, -1, {}, {120.0f, row, 0.0f}});
  }
  return out;
}

ScreenSectionDesc SampleOptions(const std::string& package) {
  ScreenSectionDesc options;
  options.package = package;
  UIMenuDesc& menu = options.menu;
  BindSampleMenuPad(menu);
  menu.selectedColour = {1.0f, 0.9f, 0.3f, 1.0f};
  for (int i = 0; i < kSampleOptionCount; ++i) {
    const SampleOption& o = kSampleOptions[i];
    UIMenuItemDesc item = SampleItem("opt", i, o.key, 0);
    const std::string v = "optv" + std::to_string(i), w = "optw" + std::to_string(i);
    if (o.onOff) {
      UITextListSelectorDesc onOff = SampleChoices(o.id, {{"on", 1}, {"off", 0}}, "");
      onOff.options[0].text.name = v;
      onOff.options[1].text.name = w;
      item.normal.textLists.push_back(onOff);
    } else {
      item.normal.floats.push_back(SampleNumber(o.id, v, o.scale, o.step, o.low, o.high, o.format));
    }
    menu.items.push_back(item);
  }
  // Done (UI event 4) keeps the changes; the menu's back (triangle) drops them.
  menu.items.push_back(SampleItem("opt", kSampleOptionCount, "done", 4));
  options.items.flatRects.push_back(SampleRect("settings_a", "settings_b", {0.05f, 0.05f, 0.15f, 0.8f}));
  options.items.texts.push_back(SampleText("settings_title", "options_title", 3.0f));
  return options;
}

ScreenSectionDesc SampleControls(const std::string& package) {
  ScreenSectionDesc controls;
  controls.package = package;
  UIMenuDesc& menu = controls.menu;
  BindSampleMenuPad(menu);
  menu.selectedColour = {1.0f, 0.9f, 0.3f, 1.0f};
  // The on-foot layout (option 10, eight layouts) and the vehicle layout
  // (option 11, two), then done.
  const std::pair<uint32_t, int> layouts[2] = {{10, 8}, {11, 2}};
  const char* keys[2] = {"on_foot", "in_vehicle"};
  for (int row = 0; row < 2; ++row) {
    UIMenuItemDesc item = SampleItem("ctl", row, keys[row], 0);
    std::vector<std::pair<std::string, int32_t>> numbers;
    for (int k = 0; k < layouts[row].second; ++k) numbers.push_back({"layout" + std::to_string(k + 1), k});
    item.normal.textLists.push_back(SampleChoices(layouts[row].first, numbers, "lay" + std::to_string(row) + "_"));
    menu.items.push_back(item);
  }
  menu.items.push_back(SampleItem("ctl", 2, "done", 4));
  UIItemListDesc& pad = controls.items;
  pad.flatRects.push_back(SampleRect("settings_a", "settings_b", {0.05f, 0.05f, 0.15f, 0.8f}));
  pad.texts.push_back(SampleText("settings_title", "controls_title", 3.0f));
  for (const PadRow* column : {kPadLeft, kPadRight})
    for (int i = 0; i < kPadRows; ++i) {
      pad.texts.push_back(SampleText(column[i].name, column[i].name, 1.0f));
      pad.texts.push_back(SampleText(column[i].label, "unused", 1.0f));
    }
  return controls;
}

}  // namespace

std::vector<ChunkFileResource> SampleScreenSets(const std::string& package) {
  SharedScreensDesc shared;
  shared.options = SampleOptions(package);
  shared.controls = SampleControls(package);
  std::vector<ChunkFileResource> out = SampleUIPackage(package, SettingsLocators());
  out.push_back(TuneRecordResource("tunedata", "sharedscreens", SharedScreensRecord(shared)));
  out.push_back(TuneRecordResource("tunedata", "netsharedscreens", NetSharedScreensRecord(package)));
  // The match's screens draw on a package of their own.
  const std::string rounds = "ui/mp_screens";
  out.push_back(TuneRecordResource("tunedata", "ingamenetscreens",
                                   InGameNetScreensRecord(SampleDeathPause(rounds), SampleEndOfMatch(rounds))));
  for (ChunkFileResource& r : SampleMPScreenResources(rounds)) out.push_back(std::move(r));
  out.push_back(StringTableResource(kSharedTable, {{"options_title", "Options"},
                                                   {"controls_title", "Controls"},
                                                   {"wait_for_disc", "Please wait."},
                                                   {"vibration", "VIBRATION"},
                                                   {"stereo", "STEREO SOUND"},
                                                   {"music_volume", "MUSIC VOLUME"},
                                                   {"effects_volume", "EFFECTS VOLUME"},
                                                   {"brightness", "BRIGHTNESS"},
                                                   {"hints", "HINTS"},
                                                   {"invert_look", "INVERT LOOK"},
                                                   {"look_speed", "LOOK SPEED"},
                                                   {"on", "ON"},
                                                   {"off", "OFF"},
                                                   {"done", "DONE"},
                                                   {"on_foot", "ON FOOT"},
                                                   {"in_vehicle", "IN A VEHICLE"},
                                                   {"layout1", "1"},
                                                   {"layout2", "2"},
                                                   {"layout3", "3"},
                                                   {"layout4", "4"},
                                                   {"layout5", "5"},
                                                   {"layout6", "6"},
                                                   {"layout7", "7"},
                                                   {"layout8", "8"},
                                                   // The pad's controls.
                                                   {"pad_up", "UP"},
                                                   {"pad_down", "DOWN"},
                                                   {"pad_left", "LEFT"},
                                                   {"pad_right", "RIGHT"},
                                                   {"pad_triangle", "TRIANGLE"},
                                                   {"pad_cross", "CROSS"},
                                                   {"pad_circle", "CIRCLE"},
                                                   {"pad_square", "SQUARE"},
                                                   {"pad_lstick", "L STICK"},
                                                   {"pad_l1", "L1"},
                                                   {"pad_l2", "L2"},
                                                   {"pad_r1", "R1"},
                                                   {"pad_r2", "R2"},
                                                   {"pad_start", "START"},
                                                   {"pad_select", "SELECT"},
                                                   {"pad_l3", "L3"},
                                                   {"pad_r3", "R3"},
                                                   {"pad_rstick", "R STICK"},
                                                   // What the layouts give them (the controls screen's keys).
                                                   {"unused", "-"},
                                                   {"pause", "PAUSE"},
                                                   {"inventory", "INVENTORY"},
                                                   {"chat", "TALK"},
                                                   {"fire", "FIRE"},
                                                   {"alt_fire", "ALT FIRE"},
                                                   {"secondary", "GRENADE"},
                                                   {"jump", "JUMP"},
                                                   {"crouch", "CROUCH"},
                                                   {"reload", "USE"},
                                                   {"biomod", "BIOMOD"},
                                                   {"zoom", "ZOOM"},
                                                   {"cycle_biomod", "NEXT BIOMOD"},
                                                   {"cycle_secondary", "NEXT ITEM"},
                                                   {"cycle_prim_up", "NEXT WEAPON"},
                                                   {"cycle_prim_down", "PREV WEAPON"},
                                                   {"melee", "MELEE"},
                                                   {"movement", "MOVE"},
                                                   {"look", "LOOK"},
                                                   {"exit", "STEP OUT"},
                                                   {"turret_center", "CENTRE GUN"},
                                                   {"primary_fire", "FIRE GUN"},
                                                   {"secondary_fire", "LAUNCH"},
                                                   {"emplacement_fire", "FIRE"},
                                                   {"accelerate", "ACCELERATE"},
                                                   {"brake_reverse", "BRAKE"},
                                                   {"steering", "STEER"},
                                                   {"pitch", "AIM"}}));
  out.push_back(StringTableResource("ui/netshared", {{"friends_title", "Friends"}}));
  return out;
}

}  // namespace tools
