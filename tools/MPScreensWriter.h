// Writer of the match's in-game screens (src/mp/ui gives the layouts): the
// death and pause screen's record at 0 and the end of a round's at 2776 of
// "ingamenetscreens", with their menus and team lists, and the sample's UI
// package for them.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/HUDElementWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIPackageWriter.h"
#include "tools/UIWidgetWriter.h"

namespace tools {

// A score board's row (80 bytes): the list row and its columns and icons.
struct MPPlayerRowDesc {
  UIListRowDesc row;
  std::vector<UIStaticTextDesc> columns;
  std::vector<UIModelItemDesc> icons;
};
// A list box whose rows are score-board rows.
struct MPPlayerListDesc {
  UIListBoxDesc list;
  MPPlayerRowDesc row;
};
// The team lists' panel (152 bytes): art, three frames (team 0, team 1,
// dm), the lists (team 0, team 1, dm) and the decoration.
struct MPPlayerListPanelDesc {
  std::string art;
  std::array<UIItemListDesc, 3> frames;
  std::vector<MPPlayerListDesc> lists;
  UIItemListDesc decoration;
};
struct MPEndOfMatchDesc {
  std::string art;
  std::string effect;
  float effectStrength = 1.0f;
  UIMenuDesc menu;
  UIItemListDesc frame;
  MPPlayerListDesc totals;
  MPPlayerListPanelDesc panel;
  UIItemListDesc decoration;
};

// The loadout preview (28 bytes): the data-store id of the chosen loadout
// and the primary, secondary and biomod icons (56-byte records each).
struct MPLoadoutGroupDesc {
  uint32_t valueId = 703;
  std::vector<UIModelItemDesc> primaries, secondaries, biomods;
};
struct MPDeathPauseDesc {
  std::string art;
  std::string effect;
  float effectStrength = 1.0f;
  HUDCountdownTimerDesc clock;
  UIMenuDesc mainMenu;      // items 1310, 1300, 1306
  UIMenuDesc matchMenu;     // "match_name_text", "team_divider"
  UIItemListDesc dmFrame;
  UIItemListDesc hntFrame;  // "token_text"
  UIMenuDesc manageMenu;    // items 1301, 1304, 1307, 1316
  MPPlayerListDesc manageList;  // everybody, to pick for the menu's action
  UIMenuDesc teamMenu;      // loadout (703), team (702), commit (1309)
  MPLoadoutGroupDesc loadout;
  MPPlayerListPanelDesc panel;
  UIItemListDesc decoration;
};

inline constexpr uint32_t kMPDeathPauseAt = 0;
inline constexpr uint32_t kMPDeathPauseSize = 2776;
inline constexpr uint32_t kMPEndOfMatchAt = 2776;
inline constexpr uint32_t kMPEndOfMatchSize = 1348;

void PutMPPlayerList(TuneBlockBuilder& block, uint32_t at, const MPPlayerListDesc& list);
uint32_t AddMPPlayerList(TuneBlockBuilder& block, const MPPlayerListDesc& list);
void PutMPPlayerListPanel(TuneBlockBuilder& block, uint32_t at, const MPPlayerListPanelDesc& panel);
void PutMPEndOfMatch(TuneBlockBuilder& block, uint32_t at, const MPEndOfMatchDesc& screen);
void PutMPLoadoutGroup(TuneBlockBuilder& block, uint32_t at, const MPLoadoutGroupDesc& group);
void PutMPDeathPause(TuneBlockBuilder& block, uint32_t at, const MPDeathPauseDesc& screen);

// "ingamenetscreens": the pause screen's package name at 0 and the end of
// a round's record at 2776.
TuneRecord InGameNetScreensRecord(const std::string& first, const MPEndOfMatchDesc& endOfMatch);
// With the death and pause screen's whole record at 0.
TuneRecord InGameNetScreensRecord(const MPDeathPauseDesc& deathPause, const MPEndOfMatchDesc& endOfMatch);

// The sample's end of a round on the UI package art (its model art/box):
// on a dark backdrop, the match's name and winner at the top, the
// team totals under them, team 0's list running down from its title and
// team 1's running up from the bottom under its own, a back-closed menu;
// and the texts of "ui/mp_igscreens".
MPEndOfMatchDesc SampleEndOfMatch(const std::string& art);
// The sample's death and pause screen on the same art: over a dark
// backdrop the match's name and round clock, the teams' values, both
// teams' lists on the left, and on the right the menu (continue, team and
// loadout, players), the team and loadout menu under it with the loadout's
// preview, and in hnt the token line.
MPDeathPauseDesc SampleDeathPause(const std::string& art);
// The package alone, and with its box model and its texts.
UIPackageDesc SampleMPScreenPackage(const std::string& art);
std::vector<ChunkFileResource> SampleMPScreenResources(const std::string& art);
// The texts of "ui/mp_igscreens" in the sample (key, text).
std::vector<std::pair<std::string, std::string>> SampleMPScreenTexts();

}  // namespace tools
