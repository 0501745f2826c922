// The interface's seeds: UI packages, records, widgets and menus, the HUD's
// elements, markers and loading screen, dialogs, the keyboard, text pop-ups,
// screen sets, campaign screens and the profile's options.
#include "SeedWriter.h"

#include <string>
#include <utility>
#include <vector>

#include "tools/CampaignScreensWriter.h"
#include "tools/HUDElementWriter.h"
#include "tools/HUDTuneWriter.h"
#include "tools/MPProfileWriter.h"
#include "tools/PlayerHUDWriter.h"
#include "tools/ProfileOptionWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/ScreenSetWriter.h"
#include "tools/TextPopupWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIDialogsWriter.h"
#include "tools/UIKeyboardWriter.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIPackageWriter.h"
#include "tools/UIWidgetWriter.h"

namespace seeds {

namespace {

// UI packages, records and animation sets
tools::UIAnimationSetDesc SeedSlide() {
  tools::UIAnimationSetDesc set;
  tools::UIAnimationDesc enter;
  enter.nameIndex = 0;
  enter.length = 0.5f;
  enter.tracks.push_back({"panel", {{0.0f, -200.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f}}});
  enter.colour.push_back({0.0f, {1.0f, 1.0f, 1.0f, 0.0f}});
  enter.colour.push_back({0.5f, {1.0f, 1.0f, 1.0f, 1.0f}});
  tools::UIAnimationDesc idle;
  idle.nameIndex = 1;
  idle.length = 1.0f;
  idle.tracks.push_back({"panel", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 8.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}});
  set.animations = {enter, idle};
  return set;
}

void UISeeds() {
  auto tune = [](const tools::TuneBlockBuilder& block) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    return WithLocals(locals, body.Data());
  };
  tools::TuneBlockBuilder slide;
  tools::AddUIAnimationSet(slide, SeedSlide());
  Seed("ui_animation", "slide", tune(slide));
  tools::TuneBlockBuilder empty;
  tools::AddUIAnimationSet(empty, tools::UIAnimationSetDesc{});
  Seed("ui_animation", "empty", tune(empty));
  Seed("ui_record", "slide", tune(slide));
  tools::TuneBlockBuilder strings;
  const uint32_t at = strings.Reserve(12);
  strings.PutPointer(at, strings.AddString("sample_font"));
  strings.PutU32(at + 4, 2);
  strings.PutPointer(at + 8, at);
  Seed("ui_record", "strings", tune(strings));

  tools::UIPackageDesc package;
  package.locators.push_back({"panel", -1, {0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}});
  package.locators.push_back({"title", -1, {0.0f, 0.0f, 1.5f}, {-120.0f, 180.0f, 0.0f}});
  package.namedRecords.push_back({"panel", tools::AddUIAnimationSet(package.records, SeedSlide())});
  std::vector<std::string> locals;
  const Bytes body = tools::UIPackageBody(package, locals);
  Seed("ui_package", "locators", WithLocals(locals, body));
  tools::UIPackageDesc withModel;
  withModel.models = {"ui/sample_panel"};
  withModel.locators.push_back({"panel", 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
  locals.clear();
  const Bytes modelBody = tools::UIPackageBody(withModel, locals);
  Seed("ui_package", "model", WithLocals(locals, modelBody));
}

// The style sheet (every collection, duplicate names) and a package with
// the three flat shapes' records.
void UIWidgetSeeds() {
  tools::UIStyleSheetDesc sheet;
  tools::UIModelItemDesc panel;
  panel.model = "panel";
  sheet.modelStyles = {panel, panel};
  sheet.animationSetStyles.push_back({"slidein", SeedSlide()});
  tools::UIAnimationDesc blink;
  blink.nameIndex = 10;
  blink.length = 1.0f;
  sheet.animationStyles.push_back({"blink", blink});
  sheet.clanColours.push_back({"teams", {}});
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::UIStyleSheetRecord(sheet), locals);
  Seed("ui_stylesheet", "sheet", WithLocals(locals, body.Data()));

  tools::UIPackageDesc package;
  package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
  package.locators.push_back({"b", -1, {}, {100.0f, -100.0f, 0.0f}});
  package.locators.push_back({"c", -1, {}, {200.0f, 0.0f, 0.0f}});
  tools::UIFlatRectDesc rect;
  rect.cornerA = "a";
  rect.cornerB = "b";
  rect.frame = rect.bevelA = rect.bevelB = 1;
  rect.colour = {0.2f, 0.3f, 0.4f, 0.5f};
  rect.animation = SeedSlide();
  package.namedRecords.push_back({"rect", tools::AddUIFlatRect(package.records, rect)});
  tools::UIOutlineRectDesc outline;
  outline.cornerA = "a";
  outline.cornerB = "c";
  package.namedRecords.push_back({"outline", tools::AddUIOutlineRect(package.records, outline)});
  tools::UILinesDesc lines;
  lines.points = {"a", "b", "c", "a", "", ""};
  lines.skipThird = 1;
  package.namedRecords.push_back({"lines", tools::AddUILines(package.records, lines)});
  tools::UIScrollBarDesc bar;
  bar.top = "a";
  bar.bottom = "b";
  bar.minimumLength = 20.0f;
  package.namedRecords.push_back({"bar", tools::AddUIScrollBar(package.records, bar)});
  const uint32_t style = package.records.Reserve(36);
  tools::PutUITextStyle(package.records, style, {"sample_font", {1.0f, 1.0f, 1.0f, 1.0f}, 1, 0, 1.0f, 1.0f});
  package.namedRecords.push_back({"style", style});
  tools::UIStaticTextDesc label;
  label.name = "a";
  label.style.font = "sample_font";
  label.key = "title";
  label.table = "ui/menu";
  label.cursor = tools::UITextCursorDesc{};
  label.backdrop = tools::UITextBackdropDesc{};
  package.namedRecords.push_back({"label", tools::AddUIStaticText(package.records, label)});
  locals.clear();
  const Bytes shapes = tools::UIPackageBody(package, locals);
  Seed("ui_shapes", "shapes", WithLocals(locals, shapes));
}

// The HUD's loading screen
// Loading-screen descriptions: the sample's (its text's font is not loaded
// here), one of panels and marks only, and ones whose counts pass their
// array or cap; then message object records.
void HUDLoadingScreenSeeds() {
  auto seed = [](const char* name, const tools::HUDLoadingScreenDesc& screen, uint32_t panelCount) {
    tools::TuneBlockBuilder block;
    const uint32_t at = tools::AddHUDLoadingScreen(block, screen);
    if (panelCount != 0) block.PutU32(at + 20, panelCount);
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    Seed("hud_loading_screen", name, WithLocals(locals, body.Data()));
  };
  const tools::HUDLoadingScreenDesc sample = *tools::SampleHUDTune().loadingScreen;
  seed("sample", sample, 0);
  tools::HUDLoadingScreenDesc plain = sample;
  plain.texts.clear();
  plain.panels.push_back({0.0f, 0.0f, 100.0f, -50.0f, {0.5f, 0.5f, 0.5f, 0.5f}});
  seed("panels-and-marks", plain, 0);
  seed("panel-count-past-its-array", plain, 16);
  plain.markCount = 33;
  seed("too-many-marks", plain, 0);
  // The message object's record: the sample's (its font is not loaded
  // here) and one with too many rows.
  auto box = [](const char* name, const tools::HUDMessageBoxDesc& desc) {
    tools::TuneBlockBuilder block;
    tools::AddHUDMessageBox(block, desc);
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    Seed("hud_message_box", name, WithLocals(locals, body.Data()));
  };
  tools::HUDMessageBoxDesc messages = *tools::SampleHUDTune().messages;
  box("sample", messages);
  messages.rows = 9;
  box("too-many-rows", messages);
}

// A package with one record of each widget, item-list and menu type, named
// by its type.
void UIMenuSeeds() {
  tools::UIPackageDesc package;
  package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
  package.locators.push_back({"b", -1, {}, {100.0f, -100.0f, 0.0f}});
  tools::TuneBlockBuilder& block = package.records;
  block.Reserve(4);
  tools::UIStaticTextDesc text;
  text.name = "a";
  text.style.font = "sample_font";
  text.key = "title";
  text.table = "ui/menu";
  tools::UIQuadDesc quad;
  quad.width = quad.height = 0.1f;
  quad.graph = "{ q 1, 1, (0.2, 0.5, 1) }";
  tools::UIItemListDesc list;
  list.quads = {quad};
  list.texts = {text};
  tools::UIFlatRectDesc rect;
  rect.cornerA = "a";
  rect.cornerB = "b";
  list.flatRects = {rect};
  tools::UIModelItemDesc model;
  model.model = "a";
  list.models = {model};
  list.styleModels.push_back({"", "panel", ""});
  package.namedRecords.push_back({"uiitemlist", tools::AddUIItemList(block, list)});
  tools::UIMenuDesc menu;
  menu.bindings = {{0, 1}, {1, 0}, {2, 5}};
  menu.pairs = {{5, 6, 3}};
  menu.cursor = tools::UIItemListDesc{};
  menu.cursor->quads = {quad};
  menu.cursorLocators = {"a", "b"};
  tools::UIMenuItemDesc item;
  item.id = 1;
  item.normal.flatRects = {rect};
  menu.items = {item, item};
  auto sub = std::make_shared<tools::UIMenuDesc>();
  sub->items = {item};
  menu.items[1].id = 3;
  menu.items[1].submenu = sub;
  menu.commitOnAccept = 1;
  menu.revertOnBack = 1;
  package.namedRecords.push_back({"uimenu", tools::AddUIMenu(block, menu)});
  package.namedRecords.push_back({"uimodelitem", [&] {
    const uint32_t at = block.Reserve(56);
    tools::PutUIModelItem(block, at, model);
    return at;
  }()});
  tools::UIHUDIntegerDesc number;
  number.name = "a";
  number.font = "sample_font";
  package.namedRecords.push_back({"hudinteger", tools::AddUIHUDInteger(block, number)});
  tools::UIEditIntDesc edit;
  edit.number = number;
  edit.valueId = 1;
  edit.unitSelector = 2;
  edit.units = {{0, 1}, {1, 60}};
  package.namedRecords.push_back({"uieditint", tools::AddUIEditInt(block, edit)});
  tools::UIFloatItemDesc floating;
  floating.locator = "b";
  floating.style.font = "sample_font";
  package.namedRecords.push_back({"uifloatitem", tools::AddUIFloatItem(block, floating)});
  tools::UITextSelectorDesc selector;
  selector.text = text;
  selector.options = {{"title", 1}, {"title", 2, 3, 0}};
  package.namedRecords.push_back({"uitextselector", tools::AddUITextSelector(block, selector)});
  tools::UITextListSelectorDesc textList;
  textList.options = {{text, 1}, {text, 2}};
  textList.marker = model;
  package.namedRecords.push_back({"uitextlistselector", tools::AddUITextListSelector(block, textList)});
  tools::UIMeterBarSelectorDesc meter;
  meter.meterBar = block.Reserve(16);
  package.namedRecords.push_back({"uimeterbarselector", tools::AddUIMeterBarSelector(block, meter)});
  tools::UISliderDesc slider;
  slider.knob = model;
  slider.start = "a";
  slider.end = "b";
  package.namedRecords.push_back({"uislideritem", tools::AddUISlider(block, slider)});
  std::vector<std::string> locals;
  const Bytes widgets = tools::UIPackageBody(package, locals);
  Seed("ui_widgets", "widgets", WithLocals(locals, widgets));
}

// The HUD value elements
// A package with a meter bar, an icon, a countdown timer and a list box
// named by their types, and one whose records end before their last fields.
void HUDElementSeeds() {
  auto package = [](bool cut) {
    tools::UIPackageDesc package;
    package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
    tools::TuneBlockBuilder& block = package.records;
    block.Reserve(4);
    tools::UIModelItemDesc model;
    model.model = "a";
    tools::HUDMeterBarDesc bar;
    bar.bar = model;
    bar.frame = model;
    tools::HUDCountdownTimerDesc timer;
    timer.text.name = "a";
    timer.text.font = "sample_font";
    timer.hundredths = 1;
    timer.alternative = model;
    const uint32_t end = cut ? block.Reserve(40) : 0;
    package.namedRecords.push_back({"hudmeterbar", cut ? end : tools::AddHUDMeterBar(block, bar)});
    package.namedRecords.push_back({"hudicon", cut ? end : tools::AddHUDIcon(block, model)});
    package.namedRecords.push_back({"hudcountdowntimer", cut ? end : tools::AddHUDCountdownTimer(block, timer)});
    tools::UIListBoxDesc list;
    list.row.text = tools::UIStaticTextDesc();
    list.row.text->name = "a";
    list.row.colourIndex = 0;
    list.visibleRows = 4;
    list.bindings = {{0, 1}, {1, 0}};
    list.colourSets = {{{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}}};
    package.namedRecords.push_back({"uilistbox", cut ? end : tools::AddUIListBox(block, list)});
    package.namedRecords.push_back({"hudweaponicon", cut ? end : tools::AddHUDIcon(block, model)});
    package.namedRecords.push_back({"iconset", cut ? end : tools::AddHUDIconSet(block, {{3, 1}, {8, 2}})});
    const uint32_t tags = block.Reserve(64);
    block.PutU32(tags, 40);  // more tags than the display takes
    tools::PutUIModelItem(block, tags + 4, model);
    package.namedRecords.push_back({"hudplayertagsgroup", cut ? end : tags});
    package.namedRecords.push_back({"hudcirclemeter", cut ? end : tools::AddHUDCircleMeter(block, model, 0.0f, 3.0f)});
    package.namedRecords.push_back({"hudcurvedmeter", cut ? end : tools::AddHUDIcon(block, model)});
    tools::HUDReticleDesc reticle;
    reticle.pieces.models = {model};
    package.namedRecords.push_back({"hudvehicleweaponreticle", cut ? end : tools::AddHUDReticle(block, reticle)});
    std::vector<std::string> locals;
    const Bytes body = tools::UIPackageBody(package, locals);
    return WithLocals(locals, body);
  };
  Seed("hud_elements", "elements", package(false));
  Seed("hud_elements", "cut", package(true));
}

// The HUD markers, slot groups, text panel and message box
// One package holding each named by its type, and one whose records end
// before their last fields.
void HUDMarkerSeeds() {
  auto package = [](bool cut) {
    tools::UIPackageDesc package;
    package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
    tools::TuneBlockBuilder& block = package.records;
    block.Reserve(4);
    tools::UIModelItemDesc model;
    model.model = "a";
    model.colourable = 1;
    tools::HUDWeaponGroupDesc group;
    group.icons = {{3, 1}, {8, 2}};
    group.slots.assign(12, model);  // more than either group takes
    tools::HUDReticleDesc reticle;
    reticle.pieces.models = {model};
    tools::HUDTextPanelDesc panel;
    panel.style.font = "sample_font";
    panel.maxLines = 32;
    panel.frame.models = {model};
    tools::HUDMessageBoxDesc box;
    box.style.font = "sample_font";
    const uint32_t end = cut ? block.Reserve(40) : 0;
    package.namedRecords.push_back({"hudtaggroup", cut ? end : tools::AddHUDTagGroup(block, model, 9)});
    package.namedRecords.push_back({"hudtarget", cut ? end : tools::AddHUDTarget(block, model, 3.0f)});
    package.namedRecords.push_back({"hudvehicletarget", cut ? end : tools::AddHUDTarget(block, model, -3.0f)});
    const uint32_t groupAt = cut ? end : tools::AddHUDWeaponGroup(block, group);
    package.namedRecords.push_back({"hudprimaryweapongroup", groupAt});
    package.namedRecords.push_back({"hudsecondaryweapongroup", groupAt});
    package.namedRecords.push_back({"hudspinnerreticle", cut ? end : tools::AddHUDSpinnerReticle(block, reticle, 4.0f)});
    package.namedRecords.push_back({"hudplayerweaponreticle", cut ? end : tools::AddHUDReticle(block, reticle)});
    package.namedRecords.push_back({"hudtextpanel", cut ? end : tools::AddHUDTextPanel(block, panel)});
    package.namedRecords.push_back({"hudmessagebox", cut ? end : tools::AddHUDPackageMessageBox(block, box, {})});
    std::vector<std::string> locals;
    const Bytes body = tools::UIPackageBody(package, locals);
    return WithLocals(locals, body);
  };
  Seed("hud_elements", "markers", package(false));
  Seed("hud_elements", "markers_cut", package(true));
}

// The player HUD's segment descriptions
void PlayerHUDSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  // The fuzz target's art: every element on its "knob" locator; the
  // message box and panels need a loaded font, which the target has not.
  tools::PlayerHUDDesc hud = tools::SamplePlayerHUD("fuzz/art");
  tools::UIModelItemDesc knob;
  knob.model = "knob";
  hud.status.health->bar = hud.status.bioEnergy->bar = knob;
  hud.status.damageDirection = hud.status.bombWarning = hud.status.marker = knob;
  for (auto& slot : hud.panel.slots->slots) slot = knob;
  hud.panel.reticle->pieces.models = {knob};
  tools::UIModelItemDesc divider = knob;
  divider.model = "hud_divider_biomod";
  hud.panel.decoration->models = {divider, knob};
  hud.message.messages.reset();
  hud.message.prompt.reset();
  hud.itemDescription.panel.reset();
  tools::MultiplayerSegmentDesc mp;
  mp.art = "fuzz/art";
  Seed("player_hud_segments", "five", tune(0, tools::PlayerHUDRecord(hud)));
  Seed("player_hud_segments", "six", tune(1, tools::PlayerHUDRecordMP(hud, mp)));
  Seed("player_hud_segments", "five-read-as-six", tune(1, tools::PlayerHUDRecord(hud)));
  tools::PlayerHUDDesc missing = hud;
  missing.leftOut = {3};
  Seed("player_hud_segments", "missing-segment", tune(0, tools::PlayerHUDRecord(missing)));
  tools::PlayerHUDDesc bare;
  Seed("player_hud_segments", "no-art", tune(0, tools::PlayerHUDRecord(bare)));
}

// Dialogs
// The dialogs' record: every section named, one too short, and one whose
// package name points past the block; texts with pause markers.
void DialogSeeds() {
  auto seed = [](const char* name, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("ui_dialogs", name, WithLocals(locals, body.Data()));
  };
  tools::UIDialogsDesc desc;
  for (auto& section : desc.sections) section.package = "dialogs";
  desc.sections[tools::kDialogProgress].package = "progress";
  seed("named", tools::UIDialogsRecord(desc));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kUIDialogsBlockSize - 4);
  seed("short-block", shortBlock.Record());
  tools::TuneBlockBuilder outside;
  tools::PutUIDialogs(outside, desc);
  outside.PutU32(tools::UIDialogSectionOffset(tools::kDialogOk), 0x7FFFFFF0u);
  seed("name-outside", outside.Record());

  const std::string marker = "\xE1\xA0\x9D";  // the pause marker, U+181D
  for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
           {"two-parts", "one" + marker + "3%two"},
           {"final-drop", "a" + marker + "6%"},
           {"no-percent", "a" + marker + "2b"},
           {"decimals", marker + "1.2.3%b" + marker + "%c"}}) {
    Seed("ui_text_pauses", name, Bytes(text.begin(), text.end()));
  }
}

// Keyboard
// The keyboard's record: complete, cut short, and with its package name
// pointing past the block.
void KeyboardSeeds() {
  auto seed = [](const char* name, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("ui_keyboard", name, WithLocals(locals, body.Data()));
  };
  tools::UIKeyboardDesc desc;
  desc.package = "keyboard";
  desc.rows.typeName = "uikeyrowmenu";
  seed("named", tools::UIKeyboardRecord(desc));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kUIKeyboardRecordSize - 4);
  seed("short-block", shortBlock.Record());
  tools::TuneBlockBuilder outside;
  tools::PutUIKeyboard(outside, desc);
  outside.PutU32(0, 0x7FFFFFF0u);
  seed("name-outside", outside.Record());
}

// Profile options: the option record of a player profile
void ProfileOptionSeeds() {
  Seed("profile_options", "defaults", tools::WriteProfileOptions({}));
  tools::ProfileOptions odd;
  odd.flags = 0xFFFFFFFFu;
  odd.onFootLayout = -5;
  odd.vehicleLayout = 1 << 30;
  odd.musicVolume = std::numeric_limits<float>::quiet_NaN();
  odd.colourScale = std::numeric_limits<float>::infinity();
  Seed("profile_options", "odd-values", tools::WriteProfileOptions(odd));
  Bytes cut = tools::WriteProfileOptions({});
  cut.resize(31);
  Seed("profile_options", "cut-short", cut);
}

// Campaign's screens
void CampaignScreenSeeds() {
  // The first byte picks the record: 0 in-game screens, 1 front end, 2
  // credits, 3 memorial wall.
  auto seed = [](const char* name, uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Bytes bytes{pick};
    const Bytes rest = WithLocals(locals, body.Data());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    Seed("campaign_screens", name, bytes);
  };
  tools::InGameScreensDesc ig;
  ig.pause.package = ig.objectives.package = "ui/ingame";
  ig.objectives.firstRows.resize(2);
  ig.objectives.secondRows.resize(1);
  seed("in-game", 0, tools::InGameScreensRecord(ig));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kInGameScreensSize - 4);
  seed("in-game-short", 0, shortBlock.Record());
  tools::FrontEndSettingsDesc fe;
  fe.marketingPackage = fe.startPackage = fe.menuPackage = "ui/title";
  fe.pages.resize(2);
  fe.fadeGraph = "1 0,0.5 1,0";
  fe.attractMovies = {"attract1", "attract2"};
  fe.missions[0] = {"training", "gate"};
  seed("front-end", 1, tools::FrontEndSettingsRecord(fe));
  tools::CreditsDesc credits;
  credits.package = "ui/ingame";
  credits.sections = {"credits_a", "credits_b"};
  seed("credits", 2, tools::CreditsRecord(credits));
  tools::MemorialWallDesc wall;
  wall.package = "ui/ingame";
  wall.left.style.font = wall.right.style.font = "sample_font";
  wall.left.maxLines = wall.right.maxLines = 40;
  seed("memorial-wall", 3, tools::MemorialWallRecord(wall));
}

// Screen sets and the multiplayer profile
void ScreenSetSeeds() {
  // The first byte picks the record: 0 shared, 1 net shared, 2 in-game.
  auto seed = [](const char* name, uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Bytes bytes{pick};
    const Bytes rest = WithLocals(locals, body.Data());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    Seed("screen_sets", name, bytes);
  };
  tools::SharedScreensDesc shared;
  shared.options.package = "ui/options";
  shared.controls.package = "ui/options";
  seed("shared", 0, tools::SharedScreensRecord(shared));
  seed("net-shared", 1, tools::NetSharedScreensRecord("ui/netfriends"));
  seed("in-game", 2, tools::InGameNetScreensRecord("ui/igmenus", "ui/igscores"));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kSharedScreensSize - 4);
  seed("shared-short", 0, shortBlock.Record());
  tools::TuneBlockBuilder outside;
  outside.Reserve(tools::kInGameNetScreensSize);
  outside.PutU32(2776, 0x7FFFFFF0u);
  seed("in-game-name-outside", 2, outside.Record());

  tools::MPProfileFile profile;
  profile.name = "player";
  profile.options.musicVolume = 0.25f;
  Seed("mp_profile", "stored", tools::WriteMPProfile(profile));
  Bytes empty = tools::WriteMPProfile({});
  empty[0] = 0;
  empty.resize(4);
  Seed("mp_profile", "empty-slot", empty);
  Bytes cut = tools::WriteMPProfile(profile);
  cut.resize(100);
  Seed("mp_profile", "cut-short", cut);
}

// Text pop-up
// Packages whose "hudtextpopup" record is whole (with a frame), asks for a
// scroll bar it does not hold, names a missing entry, or ends before its
// last fields.
void TextPopupSeeds() {
  auto seed = [](const char* name, const tools::TextPopupDesc& popup, uint32_t scrollBar, uint32_t cut) {
    tools::UIPackageDesc package;
    package.locators.push_back({"a", -1, {}, {0.0f, 0.0f, 0.0f}});
    tools::TuneBlockBuilder& block = package.records;
    block.Reserve(4);
    const uint32_t at = tools::AddTextPopup(block, popup);
    block.PutU32(at + 200, scrollBar);
    package.namedRecords.push_back({"hudtextpopup", at + cut});
    std::vector<std::string> locals;
    const Bytes body = tools::UIPackageBody(package, locals);
    Seed("text_popup", name, WithLocals(locals, body));
  };
  tools::TextPopupDesc popup;
  popup.name = "a";
  popup.font = "sample_font";
  popup.autoAdvance = 0.5f;
  popup.pausesGame = 1;
  tools::UIQuadDesc quad;
  quad.width = quad.height = 0.1f;
  quad.graph = "{ q 1, 1, (0.2, 0.5, 1) }";
  popup.frame.quads = {quad};
  seed("whole", popup, 0, 0);
  seed("scroll-bar-without-record", popup, 1, 0);
  tools::TextPopupDesc missing = popup;
  missing.name = "no_entry";
  seed("missing-entry", missing, 0, 0);
  seed("cut-short", popup, 0, 16);
}

}  // namespace

void InterfaceSeeds() {
  UIWidgetSeeds();
  UIMenuSeeds();
  UISeeds();
  HUDLoadingScreenSeeds();
  HUDElementSeeds();
  HUDMarkerSeeds();
  PlayerHUDSeeds();
  DialogSeeds();
  KeyboardSeeds();
  ProfileOptionSeeds();
  ScreenSetSeeds();
  CampaignScreenSeeds();
  TextPopupSeeds();
}

}  // namespace seeds
