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
  return p;
}

std::vector<ChunkFileResource> SampleMPScreenResources(const std::string& art) {
  const UIPackageDesc p = SampleMPScreenPackage(art);
  CellGroupModel box;
  box.hasMesh = true;
  box.mesh = WriteRenderModel(TexturedBoxModel(6.0f, 6.0f, 2.0f, 0x80808080));
  return {ModelResource(art + "/box", box), UIPackageResource(art, p),
          StringTableResource("ui/mp_igscreens", {{"quit_match", "Quit the match"},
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
                                                  {"title_hunter_team", "Hunters"}})};
}

}  // namespace tools
