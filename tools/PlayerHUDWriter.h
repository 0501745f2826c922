// Writer of the player HUD's segment descriptions (src/game/hud/
// PlayerHUDSegment.h and PlayerHUD.h give the layouts): the tune record
// "hudsegment" (five pointers to the segments' records) and
// "hudsegment_mp", which also holds the multiplayer segment's record at
// offset 7768 (its art name, team badge, team frame, round clock, message
// box, the six score displays and decoration; src/mp/ui/MPHUDSegment.h
// gives the layout).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/HUDElementWriter.h"
#include "tools/HUDTuneWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIPackageWriter.h"
#include "tools/UIWidgetWriter.h"

namespace tools {

// Each element is left out (a null pointer) when not given.
struct PlayerStatusSegmentDesc {
  std::string art;
  std::optional<HUDMeterBarDesc> health, bioEnergy;
  std::optional<UIModelItemDesc> damageDirection, bombWarning, marker;
  uint32_t maxMarkers = 4;
  // The upgrade flash: its element, and the colour and sound of a health
  // and of a bio-energy upgrade (an empty sound: none).
  std::optional<UIModelItemDesc> upgrade;
  UIColour healthUpgradeColour{1.0f, 1.0f, 1.0f, 1.0f}, bioUpgradeColour{1.0f, 1.0f, 1.0f, 1.0f};
  std::string healthUpgradeSound, bioUpgradeSound;
};
struct WeaponPanelSegmentDesc {
  std::string art;
  std::optional<HUDWeaponGroupDesc> slots;
  std::optional<HUDReticleDesc> reticle;
  std::optional<UIItemListDesc> decoration;
  // The selected weapon's rounds in the clip and in reserve.
  std::optional<UIHUDIntegerDesc> clip, reserve;
};
struct MessageSegmentDesc {
  std::string art;
  std::optional<HUDMessageBoxDesc> messages;
  UIItemListDesc messageFrame;
  std::optional<HUDTextPanelDesc> prompt;
};
struct ItemDescriptionSegmentDesc {
  std::string art;
  std::optional<HUDTextPanelDesc> panel;
};
struct VehiclePanelSegmentDesc {
  std::string art;
  std::optional<UIItemListDesc> decoration;
};
struct PlayerHUDDesc {
  PlayerStatusSegmentDesc status;
  WeaponPanelSegmentDesc panel;
  MessageSegmentDesc message;
  ItemDescriptionSegmentDesc itemDescription;
  VehiclePanelSegmentDesc vehicle;
  // Segments written with a null pointer in the header (a missing record).
  std::vector<int32_t> leftOut;
  // "hudsegment_mp" only: the match screens' weapon and item icon sets
  // ({id, frame}), at 20 and 28.
  std::vector<std::pair<int32_t, int32_t>> weaponIcons, itemIcons;
};
// The multiplayer segment's score displays: dm and hnt (own and rival
// scores, rank and rival labels), tdm, ctf and stf (flag states and the
// carried marks), at and tat (base health bars and percentages; tat's
// capture-point markers), dem and hot (the bomb's badge and clock).
struct MPDMDisplayDesc {
  UIHUDIntegerDesc own, rival;
  UIStaticTextDesc rank, rivalLabel;
  UIItemListDesc frame;
};
struct MPTeamDisplayDesc {
  UIHUDIntegerDesc scores[2];
  UIItemListDesc frame;
};
struct MPFlagDisplayDesc {
  UIHUDIntegerDesc scores[2];
  UIModelItemDesc flags[2], carried[2];
  UIItemListDesc frame;
};
struct MPBaseDisplayDesc {
  HUDMeterBarDesc bars[2];
  UIHUDIntegerDesc percents[2];
  UIItemListDesc frame;
  std::vector<UIModelItemDesc> markers;  // tat's only
};
struct MPBombDisplayDesc {
  UIHUDIntegerDesc scores[2];
  UIModelItemDesc badge;
  HUDCountdownTimerDesc clock;
  UIItemListDesc frame;
};
// The multiplayer segment's record (at 7768 of "hudsegment_mp").
struct MultiplayerSegmentDesc {
  std::string art;
  UIModelItemDesc badge;
  UIItemListDesc teamFrame;
  HUDCountdownTimerDesc clock;
  HUDMessageBoxDesc messages;
  UIItemListDesc messageFrame;
  MPDMDisplayDesc dm;
  MPTeamDisplayDesc tdm;
  MPFlagDisplayDesc ctf;
  MPBaseDisplayDesc at, tat;
  MPBombDisplayDesc dem;
  UIItemListDesc decoration;
};

inline constexpr uint32_t kPlayerHUDMultiplayerAt = 7768;
inline constexpr uint32_t kPlayerHUDMultiplayerSize = 3604;

// Appends a segment's record; its offset.
uint32_t AddPlayerStatusSegment(TuneBlockBuilder& block, const PlayerStatusSegmentDesc& segment);
uint32_t AddWeaponPanelSegment(TuneBlockBuilder& block, const WeaponPanelSegmentDesc& segment);
uint32_t AddMessageSegment(TuneBlockBuilder& block, const MessageSegmentDesc& segment);
uint32_t AddItemDescriptionSegment(TuneBlockBuilder& block, const ItemDescriptionSegmentDesc& segment);
uint32_t AddVehiclePanelSegment(TuneBlockBuilder& block, const VehiclePanelSegmentDesc& segment);
void PutMultiplayerSegment(TuneBlockBuilder& block, uint32_t at, const MultiplayerSegmentDesc& segment);

// "hudsegment": the header at 0, then the five records.
TuneRecord PlayerHUDRecord(const PlayerHUDDesc& hud);
// "hudsegment_mp": the header at 0, the multiplayer record at 7768, then
// the five records.
TuneRecord PlayerHUDRecordMP(const PlayerHUDDesc& hud, const MultiplayerSegmentDesc& multiplayer);

// The sample's multiplayer segment on the art package art: the badge and
// clock at the top right, the score displays below them, the
// announcements under the message line.
MultiplayerSegmentDesc SampleMultiplayerSegment(const std::string& art);

// The sample data set's player HUD: the art package NAME (a bar and a box
// model, NAME/bar and NAME/box, placed by locators), the string tables
// "ui/hud" and "ui/hud_inventory" and both descriptions, every segment
// drawn with that art: health and bio-energy bars, damage and bomb
// sectors, the weapon slots, the reticle, a biomod divider, four message
// rows and the prompt panel.
PlayerHUDDesc SamplePlayerHUD(const std::string& art);
// The sample HUD art's package: its models and the segments' locators.
UIPackageDesc SamplePlayerHUDPackage(const std::string& art);
std::vector<ChunkFileResource> SamplePlayerHUDResources(const std::string& art);
// The texts of "ui/hud" in the sample (key, text).
std::vector<std::pair<std::string, std::string>> SampleHUDTexts();

}  // namespace tools
