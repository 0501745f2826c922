#include "tools/PlayerHUDWriter.h"

#include <algorithm>

#include "tools/RenderModelWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/UIPackageWriter.h"

namespace tools {

namespace {

constexpr uint32_t kHeaderSize = 20;

void PutModelRecord(TuneBlockBuilder& block, uint32_t slot, const std::optional<UIModelItemDesc>& item) {
  if (item) block.PutPointer(slot, AddHUDIcon(block, *item));
}

// The header's five pointers; a segment named in leftOut stays null.
void PutHeader(TuneBlockBuilder& block, const PlayerHUDDesc& hud) {
  const uint32_t records[5] = {AddPlayerStatusSegment(block, hud.status), AddWeaponPanelSegment(block, hud.panel),
                               AddMessageSegment(block, hud.message),
                               AddItemDescriptionSegment(block, hud.itemDescription),
                               AddVehiclePanelSegment(block, hud.vehicle)};
  for (int32_t i = 0; i < 5; ++i) {
    if (std::find(hud.leftOut.begin(), hud.leftOut.end(), i) == hud.leftOut.end()) {
      block.PutPointer(static_cast<uint32_t>(i) * 4, records[i]);
    }
  }
}

}  // namespace

uint32_t AddPlayerStatusSegment(TuneBlockBuilder& block, const PlayerStatusSegmentDesc& s) {
  const uint32_t at = block.Reserve(68);
  block.PutName(at, s.art);
  if (s.health) block.PutPointer(at + 4, AddHUDMeterBar(block, *s.health));
  if (s.bioEnergy) block.PutPointer(at + 8, AddHUDMeterBar(block, *s.bioEnergy));
  PutModelRecord(block, at + 12, s.damageDirection);
  PutModelRecord(block, at + 16, s.bombWarning);
  if (s.marker) block.PutPointer(at + 20, AddHUDTagGroup(block, *s.marker, s.maxMarkers));
  PutModelRecord(block, at + 24, s.upgrade);
  PutUIColour(block, at + 28, s.healthUpgradeColour);
  PutUIColour(block, at + 44, s.bioUpgradeColour);
  if (!s.healthUpgradeSound.empty()) block.PutName(at + 60, s.healthUpgradeSound);
  if (!s.bioUpgradeSound.empty()) block.PutName(at + 64, s.bioUpgradeSound);
  return at;
}

uint32_t AddWeaponPanelSegment(TuneBlockBuilder& block, const WeaponPanelSegmentDesc& s) {
  const uint32_t at = block.Reserve(24);
  block.PutName(at, s.art);
  if (s.slots) block.PutPointer(at + 4, AddHUDWeaponGroup(block, *s.slots));
  if (s.reticle) block.PutPointer(at + 8, AddHUDReticle(block, *s.reticle));
  if (s.decoration) block.PutPointer(at + 12, AddUIItemList(block, *s.decoration));
  if (s.clip) block.PutPointer(at + 16, AddUIHUDInteger(block, *s.clip));
  if (s.reserve) block.PutPointer(at + 20, AddUIHUDInteger(block, *s.reserve));
  return at;
}

uint32_t AddMessageSegment(TuneBlockBuilder& block, const MessageSegmentDesc& s) {
  const uint32_t at = block.Reserve(12);
  block.PutName(at, s.art);
  if (s.messages) block.PutPointer(at + 4, AddHUDPackageMessageBox(block, *s.messages, s.messageFrame));
  if (s.prompt) block.PutPointer(at + 8, AddHUDTextPanel(block, *s.prompt));
  return at;
}

uint32_t AddItemDescriptionSegment(TuneBlockBuilder& block, const ItemDescriptionSegmentDesc& s) {
  const uint32_t at = block.Reserve(8);
  block.PutName(at, s.art);
  if (s.panel) block.PutPointer(at + 4, AddHUDTextPanel(block, *s.panel));
  return at;
}

uint32_t AddVehiclePanelSegment(TuneBlockBuilder& block, const VehiclePanelSegmentDesc& s) {
  const uint32_t at = block.Reserve(8);
  block.PutName(at, s.art);
  if (s.decoration) block.PutPointer(at + 4, AddUIItemList(block, *s.decoration));
  return at;
}

namespace {

void PutScores(TuneBlockBuilder& block, uint32_t at, const UIHUDIntegerDesc (&scores)[2]) {
  PutUIHUDInteger(block, at, scores[0]);
  PutUIHUDInteger(block, at + 64, scores[1]);
}

void PutBaseDisplay(TuneBlockBuilder& block, uint32_t at, const MPBaseDisplayDesc& d, bool points) {
  PutHUDMeterBar(block, at, d.bars[0]);
  PutHUDMeterBar(block, at + 144, d.bars[1]);
  PutUIHUDInteger(block, at + 288, d.percents[0]);
  PutUIHUDInteger(block, at + 352, d.percents[1]);
  if (!points) {
    PutUIItemList(block, at + 416, d.frame);
    return;
  }
  if (!d.markers.empty()) {
    const uint32_t markers = block.Reserve(56 * static_cast<uint32_t>(d.markers.size()));
    for (size_t i = 0; i < d.markers.size(); ++i) PutUIModelItem(block, markers + 56 * static_cast<uint32_t>(i), d.markers[i]);
    block.PutPointer(at + 416, markers);
  }
  block.PutU32(at + 420, static_cast<uint32_t>(d.markers.size()));
  PutUIItemList(block, at + 424, d.frame);
}

}  // namespace

void PutMultiplayerSegment(TuneBlockBuilder& block, uint32_t at, const MultiplayerSegmentDesc& s) {
  block.PutName(at, s.art);
  PutUIModelItem(block, at + 4, s.badge);
  PutUIItemList(block, at + 60, s.teamFrame);
  PutHUDCountdownTimer(block, at + 192, s.clock);
  PutHUDMessageBox(block, at + 416, s.messages);
  PutUIItemList(block, at + 416 + 60, s.messageFrame);
  PutUIHUDInteger(block, at + 656, s.dm.own);
  PutUIHUDInteger(block, at + 656 + 64, s.dm.rival);
  PutUIStaticText(block, at + 656 + 128, s.dm.rank);
  PutUIStaticText(block, at + 656 + 212, s.dm.rivalLabel);
  PutUIItemList(block, at + 656 + 296, s.dm.frame);
  PutScores(block, at + 1084, s.tdm.scores);
  PutUIItemList(block, at + 1084 + 128, s.tdm.frame);
  PutScores(block, at + 1344, s.ctf.scores);
  PutUIModelItem(block, at + 1344 + 128, s.ctf.flags[0]);
  PutUIModelItem(block, at + 1344 + 184, s.ctf.flags[1]);
  PutUIModelItem(block, at + 1344 + 240, s.ctf.carried[0]);
  PutUIModelItem(block, at + 1344 + 296, s.ctf.carried[1]);
  PutUIItemList(block, at + 1344 + 352, s.ctf.frame);
  PutBaseDisplay(block, at + 1828, s.at, false);
  PutBaseDisplay(block, at + 2376, s.tat, true);
  PutScores(block, at + 2932, s.dem.scores);
  PutUIModelItem(block, at + 2932 + 128, s.dem.badge);
  PutHUDCountdownTimer(block, at + 2932 + 184, s.dem.clock);
  PutUIItemList(block, at + 2932 + 408, s.dem.frame);
  PutUIItemList(block, at + 3472, s.decoration);
}

TuneRecord PlayerHUDRecord(const PlayerHUDDesc& hud) {
  TuneBlockBuilder block;
  block.Reserve(kHeaderSize);
  PutHeader(block, hud);
  return block.Record();
}

TuneRecord PlayerHUDRecordMP(const PlayerHUDDesc& hud, const MultiplayerSegmentDesc& multiplayer) {
  TuneBlockBuilder block;
  block.Reserve(kHeaderSize);
  block.Reserve(kPlayerHUDMultiplayerAt - kHeaderSize);
  const uint32_t at = block.Reserve(kPlayerHUDMultiplayerSize);
  PutMultiplayerSegment(block, at, multiplayer);
  PutHUDIconSet(block, kHeaderSize, hud.weaponIcons);
  PutHUDIconSet(block, kHeaderSize + 8, hud.itemIcons);
  PutHeader(block, hud);
  return block.Record();
}

// ---- the sample ----

namespace {

UIModelItemDesc Piece(const std::string& locator, const UIColour& colour) {
  UIModelItemDesc item;
  item.model = locator;
  item.colour = colour;
  item.colourable = 1;
  return item;
}

UITextStyleDesc SampleStyle(const UIColour& colour) {
  UITextStyleDesc style;
  style.font = "sample_font";
  style.colour = colour;
  style.scaleX = style.scaleY = 2.0f;
  return style;
}

// Locators in the 640 x 480 layout (x right, y up from the middle); the
// models stand a little in front of the layout plane.
void SampleLocators(UIPackageDesc& p) {
  auto at = [&p](const std::string& n, int32_t model, float x, float y) {
    p.locators.push_back({n, model, {}, {x, y, model >= 0 ? -40.0f : 0.0f}});
  };
  at("health", 0, -220.0f, -196.0f);
  at("bioenergy", 0, -220.0f, -212.0f);
  at("damage", 1, 0.0f, 120.0f);
  at("bomb", 1, 0.0f, -120.0f);
  at("marker", 1, 0.0f, 0.0f);
  at("upgrade", 0, -220.0f, -180.0f);
  for (int i = 0; i < 8; ++i) at("slot" + std::to_string(i), 1, 90.0f + 26.0f * static_cast<float>(i), -206.0f);
  at("reticle", 1, 0.0f, 0.0f);
  at("hud_divider_biomod", 0, 180.0f, -180.0f);
  at("clip", -1, 200.0f, -150.0f);
  at("reserve", -1, 260.0f, -150.0f);
  // The multiplayer segment's, at the top right.
  at("mp_badge", 1, 290.0f, 200.0f);
  at("mp_clock", -1, 200.0f, 200.0f);
  at("mp_score0", -1, 180.0f, 170.0f);
  at("mp_score1", -1, 250.0f, 170.0f);
  // The rank ("16TH" at most) and the rival's label ("LEADER") at scale 2:
  // a blank apart and inside the screen.
  at("mp_rank", -1, 150.0f, 145.0f);
  at("mp_rival_label", -1, 225.0f, 145.0f);
  at("mp_flag0", 1, 190.0f, 130.0f);
  at("mp_flag1", 1, 260.0f, 130.0f);
  at("mp_carried0", 1, 190.0f, 115.0f);
  at("mp_carried1", 1, 260.0f, 115.0f);
  at("mp_base0", 0, 220.0f, 130.0f);
  at("mp_base1", 0, 220.0f, 118.0f);
  for (int i = 0; i < 3; ++i) at("mp_point" + std::to_string(i), 1, 180.0f + 50.0f * static_cast<float>(i), 100.0f);
  at("mp_bomb", 1, 220.0f, 130.0f);
  at("mp_bomb_clock", -1, 220.0f, 110.0f);
}

}  // namespace

PlayerHUDDesc SamplePlayerHUD(const std::string& art) {
  const UIColour green{0.2f, 0.9f, 0.3f, 1.0f}, blue{0.3f, 0.5f, 1.0f, 1.0f}, red{1.0f, 0.25f, 0.2f, 1.0f},
      white{1.0f, 1.0f, 1.0f, 1.0f}, yellow{1.0f, 0.9f, 0.3f, 1.0f};
  PlayerHUDDesc hud;
  hud.status.art = art;
  hud.status.health = HUDMeterBarDesc{Piece("health", {1.0f, 0.3f, 0.3f, 1.0f}), std::nullopt, 0};
  hud.status.bioEnergy = HUDMeterBarDesc{Piece("bioenergy", green), std::nullopt, 0};
  hud.status.damageDirection = Piece("damage", red);
  hud.status.bombWarning = Piece("bomb", yellow);
  hud.status.marker = Piece("marker", red);
  hud.status.upgrade = Piece("upgrade", white);
  hud.status.healthUpgradeColour = {1.0f, 0.3f, 0.3f, 1.0f};
  hud.status.bioUpgradeColour = green;
  hud.panel.art = art;
  HUDWeaponGroupDesc slots;
  for (int32_t i = 0; i < 8; ++i) {
    slots.icons.push_back({i, 0});
    slots.slots.push_back(Piece("slot" + std::to_string(i), blue));
  }
  slots.normal = blue;
  slots.highlight = white;
  hud.panel.slots = slots;
  // The loadout preview's icons: each weapon and item its own frame. Both
  // sets hold every id, since an item follows fewer primaries than the
  // preview has weapon places into one of those places.
  for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 105, 301, 303, 101, 102, 103, 104, 106, 107, 110, 111, 305})
    hud.weaponIcons.push_back({id, static_cast<int32_t>(hud.weaponIcons.size())});
  hud.itemIcons = hud.weaponIcons;
  HUDReticleDesc reticle;
  reticle.pieces.models = {Piece("reticle", white)};
  reticle.colour = white;
  hud.panel.reticle = reticle;
  UIItemListDesc decoration;
  decoration.models = {Piece("hud_divider_biomod", blue)};
  hud.panel.decoration = decoration;
  UIHUDIntegerDesc rounds;
  rounds.font = "sample_font";
  rounds.scaleX = rounds.scaleY = 2.0f;
  rounds.colour = white;
  rounds.name = "clip";
  hud.panel.clip = rounds;
  rounds.name = "reserve";
  rounds.colour = yellow;
  hud.panel.reserve = rounds;
  hud.message.art = art;
  HUDMessageBoxDesc box;
  box.style = SampleStyle(yellow);
  box.x = -300.0f;
  box.y = 200.0f;
  box.rowStep = 20.0f;
  box.rows = 4;
  box.displayTime = 4.0f;
  hud.message.messages = box;
  HUDTextPanelDesc prompt;
  prompt.style = SampleStyle(white);
  prompt.x = -300.0f;
  prompt.y = 100.0f;
  prompt.lineStep = 20.0f;
  prompt.maxLines = 4;
  hud.message.prompt = prompt;
  hud.itemDescription.art = art;
  HUDTextPanelDesc item = prompt;
  item.y = -100.0f;
  item.maxLines = 2;
  hud.itemDescription.panel = item;
  hud.vehicle.art = art;
  return hud;
}

MultiplayerSegmentDesc SampleMultiplayerSegment(const std::string& art) {
  const UIColour white{1.0f, 1.0f, 1.0f, 1.0f}, blue{0.3f, 0.5f, 1.0f, 1.0f}, red{1.0f, 0.25f, 0.2f, 1.0f},
      yellow{1.0f, 0.9f, 0.3f, 1.0f};
  const auto number = [](const std::string& locator, const UIColour& colour) {
    UIHUDIntegerDesc n;
    n.font = "sample_font";
    n.scaleX = n.scaleY = 2.0f;
    n.colour = colour;
    n.name = locator;
    return n;
  };
  const auto text = [](const std::string& locator, const std::string& key, const UIColour& colour) {
    UIStaticTextDesc t;
    t.name = locator;
    t.key = key;
    t.table = "ui/hud";
    t.style = SampleStyle(colour);
    return t;
  };
  MultiplayerSegmentDesc mp;
  mp.art = art;
  mp.badge = Piece("mp_badge", white);
  mp.clock.text = number("mp_clock", white);
  mp.messages.style = SampleStyle(white);
  mp.messages.x = -300.0f;
  mp.messages.y = 120.0f;
  mp.messages.rowStep = 20.0f;
  mp.messages.displayTime = 4.0f;
  const UIHUDIntegerDesc scores[2] = {number("mp_score0", blue), number("mp_score1", red)};
  mp.dm.own = number("mp_score0", white);
  mp.dm.rival = number("mp_score1", yellow);
  mp.dm.rank = text("mp_rank", "rank_01", white);
  mp.dm.rivalLabel = text("mp_rival_label", "dm_leader", yellow);
  mp.tdm.scores[0] = mp.ctf.scores[0] = mp.dem.scores[0] = scores[0];
  mp.tdm.scores[1] = mp.ctf.scores[1] = mp.dem.scores[1] = scores[1];
  for (int t = 0; t < 2; ++t) {
    const UIColour& colour = t == 0 ? blue : red;
    mp.ctf.flags[t] = Piece("mp_flag" + std::to_string(t), colour);
    mp.ctf.carried[t] = Piece("mp_carried" + std::to_string(t), yellow);
    for (MPBaseDisplayDesc* d : {&mp.at, &mp.tat}) {
      d->bars[t] = HUDMeterBarDesc{Piece("mp_base" + std::to_string(t), colour), std::nullopt, 0};
      d->percents[t] = scores[t];
    }
  }
  for (int i = 0; i < 3; ++i) mp.tat.markers.push_back(Piece("mp_point" + std::to_string(i), white));
  mp.dem.badge = Piece("mp_bomb", yellow);
  mp.dem.clock.text = number("mp_bomb_clock", yellow);
  return mp;
}

UIPackageDesc SamplePlayerHUDPackage(const std::string& art) {
  UIPackageDesc p;
  p.models = {art + "/bar", art + "/box"};
  SampleLocators(p);
  return p;
}

std::vector<ChunkFileResource> SamplePlayerHUDResources(const std::string& art) {
  UIPackageDesc p = SamplePlayerHUDPackage(art);
  p.records.Reserve(4);
  CellGroupModel bar, box;
  bar.hasMesh = box.hasMesh = true;
  bar.mesh = WriteRenderModel(TexturedBoxModel(60.0f, 5.0f, 2.0f, 0x80808080));
  box.mesh = WriteRenderModel(TexturedBoxModel(8.0f, 8.0f, 2.0f, 0x80808080));
  const PlayerHUDDesc hud = SamplePlayerHUD(art);
  // The upgrade flash is the campaign's: the multiplayer HUD has none.
  PlayerHUDDesc hudMP = hud;
  hudMP.status.upgrade.reset();
  const MultiplayerSegmentDesc mp = SampleMultiplayerSegment(art);
  return {ModelResource(art + "/bar", bar),
          ModelResource(art + "/box", box),
          StringTableResource("ui/hud", SampleHUDTexts()),
          StringTableResource("ui/hud_inventory", {{"starter", "STARTER KIT"}}),
          UIPackageResource(art, p),
          TuneRecordResource("tunedata", "hudsegment", PlayerHUDRecord(hud)),
          TuneRecordResource("tunedata", "hudsegment_mp", PlayerHUDRecordMP(hudMP, mp))};
}

std::vector<std::pair<std::string, std::string>> SampleHUDTexts() {
  return {{"player_reloading", "RELOADING"},
          {"player_no_items_in_that_category", "NO ITEMS"},
          {"player_cant_drop", "CANNOT DROP"},
          {"objectives_updated", "OBJECTIVES UPDATED"},
          {"objective_completed", "OBJECTIVE COMPLETED"},
          {"objective_notcompleted", "IN PROGRESS"},
          {"no_objectives", "NO OBJECTIVES"},
          {"dialog_ask_quit_mp", "Quit the match?"},
          // The weapons' and biomods' icon messages.
          {"wpn_pistol_selected", "PISTOL"},
          {"wpn_rcktlnchr_selected", "ROCKET LAUNCHER"},
          {"wpn_sniper_selected", "SNIPER RIFLE"},
          {"wpn_shotgun_selected", "SHOTGUN"},
          {"wpn_raillaser_selected", "RAIL LASER"},
          {"wpn_carbine_selected", "CARBINE"},
          {"wpn_hack_selected", "HACKING TOOL"},
          {"wpn_grenade_selected", "FRAG GRENADE"},
          {"bm_invis_selected", "INVISIBILITY"},
          {"bm_shield_selected", "FORCE FIELD"},
          {"bm_slowtime_selected", "SLOW TIME"},
          {"bm_electric_selected", "ELECTRICAL STORM"},
          {"bm_vision_selected", "VISION"},
          // The use prompts: the sample's ammunition station and ladder,
          // its vehicles (their records' text id 0), and the objectives.
          {"use_ammo_station", "AMMUNITION STATION"},
          {"use_ladder", "CLIMB THE LADDER"},
          {"0", "ENTER THE VEHICLE"},
          {"mp_use_assault_base", "ASSAULT BASE"},
          {"mp_use_capture_point", "CAPTURE POINT"},
          {"mp_use_bomb_target", "BOMB TARGET"},
          {"mp_use_bomb", "PICK UP THE BOMB"},
          // The multiplayer segment's labels.
          {"dm_leader", "LEADER"},
          {"dm_next", "NEXT"},
          {"rank_01", "1ST"}, {"rank_02", "2ND"}, {"rank_03", "3RD"},
          {"rank_04", "4TH"}, {"rank_05", "5TH"}, {"rank_06", "6TH"},
          {"rank_07", "7TH"}, {"rank_08", "8TH"}, {"rank_09", "9TH"},
          {"rank_10", "10TH"}, {"rank_11", "11TH"}, {"rank_12", "12TH"},
          {"rank_13", "13TH"}, {"rank_14", "14TH"}, {"rank_15", "15TH"},
          {"rank_16", "16TH"}, {"rank_17", "-"}};
}

}  // namespace tools
