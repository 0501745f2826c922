#include "tools/MPScreensWriter.h"

#include <stdexcept>

#include "tools/RenderModelWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/UIPackageWriter.h"

namespace tools {

namespace {

constexpr uint32_t kRowSize = 80;
// The sample's team 0 title and team 1's first (lowest) row, and the step
// between the teams' rows, in the package's units.
constexpr float kSampleTeam0Title = 90.0f, kSampleTeam1Row = -185.0f, kSampleRowStep = 14.0f;

uint32_t AddRow(TuneBlockBuilder& block, const MPPlayerRowDesc& desc) {
  UIListRowDesc row = desc.row;
  row.text.reset();
  const uint32_t at = AddUIListRow(block, row);
  if (block.Reserve(kRowSize - 64) != at + 64) throw std::logic_error("the row's columns do not follow it");
  if (!desc.columns.empty()) {
    const uint32_t columns = block.Reserve(84 * static_cast<uint32_t>(desc.columns.size()));
    for (size_t i = 0; i < desc.columns.size(); ++i)
      PutUIStaticText(block, columns + 84 * static_cast<uint32_t>(i), desc.columns[i]);
    block.PutPointer(at + 64, columns);
  }
  block.PutU32(at + 68, static_cast<uint32_t>(desc.columns.size()));
  if (!desc.icons.empty()) {
    const uint32_t icons = block.Reserve(56 * static_cast<uint32_t>(desc.icons.size()));
    for (size_t i = 0; i < desc.icons.size(); ++i) PutUIModelItem(block, icons + 56 * static_cast<uint32_t>(i), desc.icons[i]);
    block.PutPointer(at + 72, icons);
  }
  block.PutU32(at + 76, static_cast<uint32_t>(desc.icons.size()));
  return at;
}

}  // namespace

void PutMPPlayerList(TuneBlockBuilder& block, uint32_t at, const MPPlayerListDesc& list) {
  PutUIListBox(block, at, list.list);
  block.PutPointer(at + 4, AddRow(block, list.row));
}

uint32_t AddMPPlayerList(TuneBlockBuilder& block, const MPPlayerListDesc& list) {
  const uint32_t at = block.Reserve(96);
  PutMPPlayerList(block, at, list);
  return at;
}

void PutMPPlayerListPanel(TuneBlockBuilder& block, uint32_t at, const MPPlayerListPanelDesc& panel) {
  block.PutName(at, panel.art);
  const uint32_t frames = block.Reserve(3 * 132);
  for (uint32_t i = 0; i < 3; ++i) PutUIItemList(block, frames + 132 * i, panel.frames[i]);
  block.PutPointer(at + 4, frames);
  if (!panel.lists.empty()) {
    const uint32_t lists = block.Reserve(96 * static_cast<uint32_t>(panel.lists.size()));
    for (size_t i = 0; i < panel.lists.size(); ++i) PutMPPlayerList(block, lists + 96 * static_cast<uint32_t>(i), panel.lists[i]);
    block.PutPointer(at + 12, lists);
  }
  block.PutU32(at + 16, static_cast<uint32_t>(panel.lists.size()));
  PutUIItemList(block, at + 20, panel.decoration);
}

void PutMPEndOfMatch(TuneBlockBuilder& block, uint32_t at, const MPEndOfMatchDesc& s) {
  block.PutName(at, s.art);
  block.PutName(at + 4, s.effect);
  block.PutF32(at + 8, s.effectStrength);
  PutUIMenu(block, at + 12, s.menu);
  PutUIItemList(block, at + 268, s.frame);
  PutMPPlayerList(block, at + 400, s.totals);
  PutMPPlayerListPanel(block, at + 1064, s.panel);
  PutUIItemList(block, at + 1216, s.decoration);
}

void PutMPLoadoutGroup(TuneBlockBuilder& block, uint32_t at, const MPLoadoutGroupDesc& g) {
  block.PutU32(at, g.valueId);
  const auto icons = [&](uint32_t slot, const std::vector<UIModelItemDesc>& list) {
    if (!list.empty()) {
      const uint32_t records = block.Reserve(56 * static_cast<uint32_t>(list.size()));
      for (size_t i = 0; i < list.size(); ++i) PutUIModelItem(block, records + 56 * static_cast<uint32_t>(i), list[i]);
      block.PutPointer(at + slot, records);
    }
    block.PutU32(at + slot + 4, static_cast<uint32_t>(list.size()));
  };
  icons(4, g.primaries);
  icons(12, g.secondaries);
  icons(20, g.biomods);
}

void PutMPDeathPause(TuneBlockBuilder& block, uint32_t at, const MPDeathPauseDesc& s) {
  block.PutName(at, s.art);
  block.PutName(at + 4, s.effect);
  block.PutF32(at + 8, s.effectStrength);
  PutHUDCountdownTimer(block, at + 12, s.clock);
  PutUIMenu(block, at + 236, s.mainMenu);
  PutUIMenu(block, at + 508, s.matchMenu);
  PutUIItemList(block, at + 764, s.dmFrame);
  PutUIItemList(block, at + 896, s.hntFrame);
  PutUIMenu(block, at + 1028, s.manageMenu);
  PutMPPlayerList(block, at + 1284, s.manageList);
  PutUIMenu(block, at + 2208, s.teamMenu);
  PutMPLoadoutGroup(block, at + 2464, s.loadout);
  PutMPPlayerListPanel(block, at + 2492, s.panel);
  PutUIItemList(block, at + 2644, s.decoration);
}

TuneRecord InGameNetScreensRecord(const MPDeathPauseDesc& deathPause, const MPEndOfMatchDesc& endOfMatch) {
  TuneBlockBuilder block;
  block.Reserve(kMPEndOfMatchAt + kMPEndOfMatchSize);
  PutMPDeathPause(block, kMPDeathPauseAt, deathPause);
  PutMPEndOfMatch(block, kMPEndOfMatchAt, endOfMatch);
  return block.Record();
}

TuneRecord InGameNetScreensRecord(const std::string& first, const MPEndOfMatchDesc& endOfMatch) {
  TuneBlockBuilder block;
  block.Reserve(kMPEndOfMatchAt + kMPEndOfMatchSize);
  block.PutName(0, first);
  PutMPEndOfMatch(block, kMPEndOfMatchAt, endOfMatch);
  return block.Record();
}

// ---- the sample ----

namespace {

UITextStyleDesc Style(const UIColour& colour, float scale = 2.0f) {
  UITextStyleDesc style;
  style.font = "sample_font";
  style.colour = colour;
  style.scaleX = style.scaleY = scale;
  return style;
}

UIStaticTextDesc Text(const std::string& locator, const std::string& key, const UIColour& colour, float scale = 2.0f) {
  UIStaticTextDesc t;
  t.name = locator;
  t.key = key;
  t.table = "ui/mp_igscreens";  // a text without a key shows "." until it is set
  t.style = Style(colour, scale);
  return t;
}

// A board's row: name, score, kills and deaths at the list's locators,
// and, for players, the loadout, relation and voice icons; rows follow one
// another by step.
MPPlayerListDesc Board(const std::string& prefix, const UIColour& colour, bool icons, float step) {
  MPPlayerListDesc d;
  d.list.rowStep = {0.0f, step, 0.0f};
  d.list.colourSets = {{{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.4f, 1.0f}},   // dead or waiting
                       {{0.6f, 0.6f, 0.6f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}}};  // departed
  d.row.row.normal = colour;
  d.row.row.highlight = {1.0f, 1.0f, 0.4f, 1.0f};
  for (const char* column : {"_name", "_score", "_kills", "_deaths"})
    d.row.columns.push_back(Text(prefix + column, "", colour, 1.5f));
  if (icons) {
    for (const char* icon : {"_loadout", "_relation", "_voice"}) {
      UIModelItemDesc item;
      item.model = prefix + icon;
      item.colour = colour;
      item.colourable = 1;
      d.row.icons.push_back(item);
    }
  }
  return d;
}

}  // namespace

MPEndOfMatchDesc SampleEndOfMatch(const std::string& art) {
  const UIColour white{1.0f, 1.0f, 1.0f, 1.0f}, blue{0.4f, 0.6f, 1.0f, 1.0f}, red{1.0f, 0.4f, 0.3f, 1.0f},
      yellow{1.0f, 0.9f, 0.3f, 1.0f};
  MPEndOfMatchDesc s;
  s.art = art;
  BindSampleMenuPad(s.menu);
  UIMenuItemDesc leave;
  leave.id = 1;
  s.menu.items = {leave};
  // Drawn last, over the backdrop: how to leave.
  s.decoration.texts.push_back(Text("leave", "continue", white));
  UIFlatRectDesc backdrop;
  backdrop.cornerA = "corner_a";
  backdrop.cornerB = "corner_b";
  backdrop.colour = {0.05f, 0.08f, 0.15f, 0.8f};
  s.menu.decoration.flatRects.push_back(backdrop);  // the menu draws first
  s.frame.texts = {Text("match_name_text", "", white), Text("match_winner_text", "nobody_wins", yellow),
                   Text("match_center_text", "final_score", white)};
  // The teams' scores from the data store (700 and 701).
  for (uint32_t t = 0; t < 2; ++t) {
    UIEditIntDesc score;
    score.number.name = t == 0 ? "match_team1_score" : "match_team2_score";
    score.number.font = "sample_font";
    score.number.scaleX = score.number.scaleY = 2.0f;
    score.number.colour = t == 0 ? blue : red;
    score.valueId = 700 + t;
    score.maximum = 32767;
    s.frame.editInts.push_back(score);
  }
  s.totals = Board("total", white, false, -18.0f);
  s.totals.list.keepCursorMarked = 1;
  s.panel.frames[0].texts = {Text("team1_name", "title_team1", blue)};
  s.panel.frames[1].texts = {Text("team2_name", "title_team2", red)};
  s.panel.frames[2].texts = {Text("team1_name", "title_team1", white)};
  // Team 0's rows run down from under its title; team 1's (lowest score
  // first) run up from the bottom, its title moving up above them.
  s.panel.lists = {Board("board0", blue, true, -kSampleRowStep), Board("board1", red, true, kSampleRowStep),
                   Board("board0", white, true, -kSampleRowStep)};
  return s;
}

namespace {

UIMenuItemDesc MenuItem(uint32_t id, const std::string& locator, const std::string& key, const UIColour& colour) {
  UIMenuItemDesc item;
  item.id = id;
  item.normal.texts.push_back(Text(locator, key, colour));
  return item;
}

// A selector's options side by side: the table's keys prefix0, prefix1,
// ... at the locators locator0, locator1, ..., valued from 0.
UITextListSelectorDesc Choices(uint32_t valueId, const std::string& locator, const std::string& prefix, int32_t count,
                               const UIColour& colour) {
  UITextListSelectorDesc list;
  list.valueId = valueId;
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    list.options.push_back({Text(locator + n, prefix + n, colour, 1.5f), i});
  }
  list.selectedColour = {1.0f, 1.0f, 0.4f, 1.0f};
  return list;
}

}  // namespace

MPDeathPauseDesc SampleDeathPause(const std::string& art) {
  const UIColour white{1.0f, 1.0f, 1.0f, 1.0f}, blue{0.4f, 0.6f, 1.0f, 1.0f}, red{1.0f, 0.4f, 0.3f, 1.0f},
      yellow{1.0f, 0.9f, 0.3f, 1.0f}, grey{0.6f, 0.6f, 0.6f, 1.0f};
  MPDeathPauseDesc s;
  s.art = art;
  s.clock.text.font = "sample_font";
  s.clock.text.scaleX = s.clock.text.scaleY = 2.0f;
  s.clock.text.name = "dp_clock";
  // A menu draws its decoration after its items: the main menu's backdrop
  // lies behind the lists on the left, the match menu's behind the team
  // and loadout menu on the right; the main menu's items above it have
  // none.
  const auto backdrop = [](const std::string& a, const std::string& b) {
    UIFlatRectDesc rect;
    rect.cornerA = a;
    rect.cornerB = b;
    rect.colour = {0.05f, 0.08f, 0.15f, 0.8f};
    return rect;
  };
  BindSampleMenuPad(s.mainMenu);
  s.mainMenu.selectedColour = {1.0f, 1.0f, 0.4f, 1.0f};
  s.mainMenu.disabledColour = grey;
  s.mainMenu.decoration.flatRects.push_back(backdrop("dp_corner_a", "dp_corner_b"));
  s.mainMenu.decoration.texts.push_back(Text("players_alert", "players_alert", yellow));
  s.mainMenu.items = {MenuItem(1310, "dp_item0", "continue", white), MenuItem(1300, "dp_item1", "team_loadout", white),
                      MenuItem(1306, "dp_item2", "players", white)};
  // The match: its name, the teams' titles and values with a divider.
  s.matchMenu.decoration.flatRects.push_back(backdrop("dp_corner_c", "dp_corner_d"));
  s.matchMenu.decoration.texts = {Text("match_name_text", "", white), Text("team_divider", "divider", white)};
  for (uint32_t t = 0; t < 2; ++t) {
    UIMenuItemDesc team;
    team.normal.texts.push_back(Text(t == 0 ? "dp_team1_title" : "dp_team2_title", t == 0 ? "title_team1" : "title_team2",
                                     t == 0 ? blue : red));
    UIEditIntDesc value;
    value.number.name = t == 0 ? "dp_team1_value" : "dp_team2_value";
    value.number.font = "sample_font";
    value.number.scaleX = value.number.scaleY = 2.0f;
    value.number.colour = t == 0 ? blue : red;
    value.valueId = 700 + t;
    value.minimum = -32768;
    value.maximum = 32767;
    team.normal.editInts.push_back(value);
    s.matchMenu.items.push_back(team);
  }
  s.hntFrame.texts.push_back(Text("token_text", "no_player_token", yellow));
  // Friend requests online, muting everywhere. It opens over the main
  // menu, which stays open: like the team and loadout menu, a priority
  // above the main menu's takes the pad while it is open.
  BindSampleMenuPad(s.manageMenu);
  s.manageMenu.priority = 163;
  s.manageMenu.disabledColour = grey;
  s.manageMenu.decoration.texts.push_back(Text("manage_alert", "players_alert", yellow));
  s.manageMenu.items = {MenuItem(1301, "dp_item0", "friend_request", white), MenuItem(1304, "dp_item1", "mute", white),
                        MenuItem(1307, "dp_item2", "players", white), MenuItem(1316, "dp_item3", "back", white)};
  // Its list, in team 0's place (the team lists hide while it shows): down
  // and up move, cross picks, triangle backs out.
  s.manageList = Board("dp_board0", white, true, -kSampleRowStep);
  s.manageList.list.bindings = {{0, 1}, {1, 0}, {2, 5}, {3, 4}};
  // The loadout and the team, stepped left and right, then "done". It
  // opens over the main menu, which stays open: a priority above the main
  // menu's (162) gives it the pad while it is open.
  BindSampleMenuPad(s.teamMenu);
  s.teamMenu.priority = 163;
  s.teamMenu.selectedColour = {1.0f, 1.0f, 0.4f, 1.0f};
  s.teamMenu.disabledColour = grey;
  s.teamMenu.revertOnBack = 1;
  UIMenuItemDesc loadout = MenuItem(0, "dp_loadout_label", "loadout", white);
  loadout.normal.textLists.push_back(Choices(703, "dp_loadout", "loadout_", 6, white));
  UIMenuItemDesc team = MenuItem(0, "dp_team_label", "team", white);
  team.normal.textLists.push_back(Choices(702, "dp_team", "team_", 2, white));
  s.teamMenu.items = {loadout, team, MenuItem(1309, "dp_done", "done", white)};
  // The preview: three weapon places, two item places, two biomods.
  for (int i = 0; i < 7; ++i) {
    UIModelItemDesc icon;
    icon.model = "dp_icon" + std::to_string(i);
    icon.colour = i < 3 ? white : i < 5 ? yellow : blue;
    icon.colourable = 1;
    (i < 3 ? s.loadout.primaries : i < 5 ? s.loadout.secondaries : s.loadout.biomods).push_back(icon);
  }
  s.panel.frames[0].texts = {Text("dp_board0_title", "title_team1", blue)};
  s.panel.frames[1].texts = {Text("dp_board1_title", "title_team2", red)};
  s.panel.frames[2].texts = {Text("dp_board0_title", "title_player", white)};
  s.panel.lists = {Board("dp_board0", blue, true, -kSampleRowStep), Board("dp_board1", red, true, kSampleRowStep),
                   Board("dp_board0", white, true, -kSampleRowStep)};
  s.decoration.texts.push_back(Text("dp_hint", "respawn_hint", white));
  return s;
}

UIPackageDesc SampleMPScreenPackage(const std::string& art) {
  UIPackageDesc p;
  p.models = {art + "/box"};
  auto at = [&p](const std::string& n, int32_t model, float x, float y) {
    p.locators.push_back({n, model, {}, {x, y, model >= 0 ? -60.0f : 0.0f}});
  };
  // The backdrop's corners, behind the texts.
  p.locators.push_back({"corner_a", -1, {}, {-300.0f, 220.0f, 50.0f}});
  p.locators.push_back({"corner_b", -1, {}, {300.0f, -225.0f, 50.0f}});
  at("match_name_text", -1, -280.0f, 200.0f);
  at("match_winner_text", -1, -280.0f, 175.0f);
  at("match_center_text", -1, 40.0f, 200.0f);
  at("match_team1_score", -1, 40.0f, 175.0f);
  at("match_team2_score", -1, 120.0f, 175.0f);
  at("leave", -1, -280.0f, -210.0f);
  const auto columns = [&](const std::string& prefix, float y, bool icons) {
    at(prefix + "_name", -1, -260.0f, y);
    at(prefix + "_score", -1, 20.0f, y);
    at(prefix + "_kills", -1, 90.0f, y);
    at(prefix + "_deaths", -1, 160.0f, y);
    if (!icons) return;
    at(prefix + "_loadout", 0, 220.0f, y + 5.0f);
    at(prefix + "_relation", 0, 245.0f, y + 5.0f);
    at(prefix + "_voice", 0, 270.0f, y + 5.0f);
  };
  columns("total", 140.0f, false);
  at("team1_name", -1, -280.0f, kSampleTeam0Title);
  columns("board0", kSampleTeam0Title - 25.0f, true);
  // Team 1's first row sits at the bottom, just above the way to leave.
  at("team2_name", -1, -280.0f, kSampleTeam1Row + 25.0f);
  columns("board1", kSampleTeam1Row, true);
  // The death and pause screen: the lists on the left, the menus on the
  // right.
  p.locators.push_back({"dp_corner_a", -1, {}, {-300.0f, 220.0f, 50.0f}});
  p.locators.push_back({"dp_corner_b", -1, {}, {30.0f, -225.0f, 50.0f}});
  p.locators.push_back({"dp_corner_c", -1, {}, {30.0f, 45.0f, 50.0f}});
  p.locators.push_back({"dp_corner_d", -1, {}, {300.0f, -225.0f, 50.0f}});
  at("dp_clock", -1, 200.0f, 200.0f);
  at("dp_team1_title", -1, -280.0f, 170.0f);
  at("dp_team1_value", -1, -180.0f, 170.0f);
  at("team_divider", -1, -140.0f, 170.0f);
  at("dp_team2_title", -1, -115.0f, 170.0f);
  at("dp_team2_value", -1, -15.0f, 170.0f);
  at("token_text", -1, -280.0f, 145.0f);
  for (int i = 0; i < 4; ++i) at("dp_item" + std::to_string(i), -1, 50.0f, 120.0f - 25.0f * static_cast<float>(i));
  at("players_alert", -1, 250.0f, 70.0f);
  at("manage_alert", -1, 250.0f, 70.0f);
  at("dp_loadout_label", -1, 50.0f, 30.0f);
  // The loadouts in three columns, each as wide as its longest name
  // ("Support", "Engineer", "Hunter" at scale 1.5) and a blank.
  const float kLoadoutColumns[3] = {35.0f, 125.0f, 227.0f};
  for (int i = 0; i < 6; ++i)
    at("dp_loadout" + std::to_string(i), -1, kLoadoutColumns[i % 3], 8.0f - 20.0f * static_cast<float>(i / 3));
  at("dp_team_label", -1, 50.0f, -40.0f);
  at("dp_team0", -1, 135.0f, -40.0f);
  at("dp_team1", -1, 220.0f, -40.0f);
  at("dp_done", -1, 50.0f, -65.0f);
  for (int i = 0; i < 7; ++i) at("dp_icon" + std::to_string(i), 0, 60.0f + 30.0f * static_cast<float>(i), -100.0f);
  at("dp_hint", -1, 50.0f, -210.0f);
  const auto rows = [&](const std::string& prefix, float y) {
    at(prefix + "_name", -1, -280.0f, y);
    at(prefix + "_score", -1, -150.0f, y);
    at(prefix + "_kills", -1, -115.0f, y);
    at(prefix + "_deaths", -1, -80.0f, y);
    at(prefix + "_loadout", 0, -45.0f, y + 5.0f);
    at(prefix + "_relation", 0, -25.0f, y + 5.0f);
    at(prefix + "_voice", 0, -5.0f, y + 5.0f);
  };
  at("dp_board0_title", -1, -280.0f, 115.0f);
  rows("dp_board0", 90.0f);
  at("dp_board1_title", -1, -280.0f, kSampleTeam1Row + 25.0f);
  rows("dp_board1", kSampleTeam1Row);
  return p;
}

std::vector<ChunkFileResource> SampleMPScreenResources(const std::string& art) {
  const UIPackageDesc p = SampleMPScreenPackage(art);
  CellGroupModel box;
  box.hasMesh = true;
  box.mesh = WriteRenderModel(TexturedBoxModel(6.0f, 6.0f, 2.0f, 0x80808080));
  return {ModelResource(art + "/box", box), UIPackageResource(art, p),
          StringTableResource("ui/mp_igscreens", SampleMPScreenTexts())};
}

std::vector<std::pair<std::string, std::string>> SampleMPScreenTexts() {
  return {{"quit_match", "Quit the match"},
          {"continue", "Continue"},
          {"wins", "%s wins the round"},
          {"team1_wins", "Team 1 wins the round"},
          {"team2_wins", "Team 2 wins the round"},
          {"nobody_wins", "A draw"},
          {"final_score", "Final score"},
          {"title_team1", "Team 1"},
          {"title_team2", "Team 2"},
          {"title_player", "Players"},
          {"title_prey_team", "Prey"},
          {"title_hunter_team", "Hunters"},
          {"team_loadout", "Team and loadout"},
          {"players", "Players"},
          {"players_alert", "!"},
          {"divider", "-"},
          {"friend_request", "Friend request"},
          {"mute", "Mute"},
          {"back", "Back"},
          {"loadout", "Loadout"},
          {"loadout_0", "Assault"},
          {"loadout_1", "Recon"},
          {"loadout_2", "Heavy"},
          {"loadout_3", "Support"},
          {"loadout_4", "Engineer"},
          {"loadout_5", "Hunter"},
          {"team", "Team"},
          {"team_0", "Team 1"},
          {"team_1", "Team 2"},
          {"done", "Done"},
          {"no_player_token", "Nobody holds the token"},
          {"which_player_token", "%s holds the token"},
          {"respawn_hint", "Continue to spawn"}};
}

}  // namespace tools
