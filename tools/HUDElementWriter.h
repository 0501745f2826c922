// Writers of the HUD value elements' records (src/ui/HUDElements.h and
// docs/hud-elements.md give the layouts): the meter bar (144 bytes), the
// icon (56, a model item record) and the countdown timer (224).
#pragma once
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/HUDTuneWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIWidgetWriter.h"

namespace tools {

struct HUDMeterBarDesc {
  UIModelItemDesc bar;
  std::optional<UIModelItemDesc> frame;  // none: a null model name
  uint32_t axis = 0;                     // 0 x, 1 y
};
struct HUDCountdownTimerDesc {
  UIHUDIntegerDesc text;  // its format is not written (the slot stays null)
  uint32_t hundredths = 0;
  std::optional<UIModelItemDesc> alternative;
};

// Each written at a reserved place of its size, or appended (its offset).
void PutHUDMeterBar(TuneBlockBuilder& block, uint32_t at, const HUDMeterBarDesc& bar);
void PutHUDCountdownTimer(TuneBlockBuilder& block, uint32_t at, const HUDCountdownTimerDesc& timer);
uint32_t AddHUDMeterBar(TuneBlockBuilder& block, const HUDMeterBarDesc& bar);
uint32_t AddHUDIcon(TuneBlockBuilder& block, const UIModelItemDesc& icon);
uint32_t AddHUDCountdownTimer(TuneBlockBuilder& block, const HUDCountdownTimerDesc& timer);

}  // namespace tools

namespace tools {

// The list box's row record (64 bytes, kind 111).
struct UIListRowDesc {
  std::optional<UIStaticTextDesc> text;
  UIColour normal{1.0f, 1.0f, 1.0f, 1.0f}, highlight{1.0f, 1.0f, 0.0f, 1.0f}, disabled{0.5f, 0.5f, 0.5f, 1.0f};
  std::string chooseSound;
  int32_t colourIndex = -1;
};
// The list-box record (96 bytes, kind 110) with its row record.
struct UIListBoxDesc {
  UIListRowDesc row;
  std::array<float, 3> rowStep{0.0f, -20.0f, 0.0f};
  std::vector<UIMenuBindingDesc> bindings;
  uint32_t shared = 0;
  std::vector<UIMenuPairDesc> pairs;
  int32_t priority = 0;
  float repeatInterval = 0.25f;
  uint32_t visibleRows = 0, noWrap = 0, keepCursorMarked = 0;
  std::string moveSound, actionSound;
  std::vector<std::pair<UIColour, UIColour>> colourSets;  // normal, highlight
};
uint32_t AddUIListRow(TuneBlockBuilder& block, const UIListRowDesc& row);
uint32_t AddUIListBox(TuneBlockBuilder& block, const UIListBoxDesc& list);
// The same written at a reserved place (96 bytes).
void PutUIListBox(TuneBlockBuilder& block, uint32_t at, const UIListBoxDesc& list);

}  // namespace tools

namespace tools {

// A weapon (or biomod) icon set: {id, frame} entries behind a pointer and
// count (8 bytes); the set's offset.
uint32_t AddHUDIconSet(TuneBlockBuilder& block, const std::vector<std::pair<int32_t, int32_t>>& entries);
void PutHUDIconSet(TuneBlockBuilder& block, uint32_t at, const std::vector<std::pair<int32_t, int32_t>>& entries);

}  // namespace tools

namespace tools {

// The circle meter's record (64 bytes): its model item, start and sweep
// (radians); the record's offset. The curved meter's is a model item
// record (AddHUDIcon).
uint32_t AddHUDCircleMeter(TuneBlockBuilder& block, const UIModelItemDesc& dial, float start, float sweep);

}  // namespace tools

namespace tools {

// The vehicle weapon reticle's record (220 bytes): its pieces and colour.
struct HUDReticleDesc {
  UIItemListDesc pieces;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};
uint32_t AddHUDReticle(TuneBlockBuilder& block, const HUDReticleDesc& reticle);

}  // namespace tools

namespace tools {

// The spinning reticle's record (220 bytes): the reticle's, with its turn
// rate (radians per second) at 148.
uint32_t AddHUDSpinnerReticle(TuneBlockBuilder& block, const HUDReticleDesc& reticle, float rate);

// A weapon (or biomod) slot group (48 bytes): its icon set inline, its
// slots' model item records, normal and highlight colours.
struct HUDWeaponGroupDesc {
  std::vector<std::pair<int32_t, int32_t>> icons;  // {id, frame}
  std::vector<UIModelItemDesc> slots;
  UIColour normal{1.0f, 1.0f, 1.0f, 1.0f}, highlight{1.0f, 1.0f, 0.0f, 1.0f};
};
uint32_t AddHUDWeaponGroup(TuneBlockBuilder& block, const HUDWeaponGroupDesc& group);

// The tag group's record (64 bytes): its marker and maximum markers; the
// target's (64 bytes): its marker and height above the point.
uint32_t AddHUDTagGroup(TuneBlockBuilder& block, const UIModelItemDesc& marker, uint32_t maximum);
uint32_t AddHUDTarget(TuneBlockBuilder& block, const UIModelItemDesc& marker, float height);

// A package's message box (240 bytes): the message layout and its frame.
uint32_t AddHUDPackageMessageBox(TuneBlockBuilder& block, const HUDMessageBoxDesc& box, const UIItemListDesc& frame);

// The text panel's record (236 bytes).
struct HUDTextPanelDesc {
  UITextStyleDesc style;
  float x = 0.0f, y = 0.0f, lineStep = 10.0f;
  uint32_t maxLines = 8;
  UIItemListDesc frame;
};
void PutHUDTextPanel(TuneBlockBuilder& block, uint32_t at, const HUDTextPanelDesc& panel);
uint32_t AddHUDTextPanel(TuneBlockBuilder& block, const HUDTextPanelDesc& panel);

}  // namespace tools

namespace tools {

// The sample data set's HUD test screen: the box model NAME/box and the bar
// model NAME/bar, the string table NAME (the list rows' text) and the
// package NAME, whose records are named by their HUD types ("hudmeterbar",
// "hudicon", ..., the icon set "iconset") and "uilistbox", a list box whose
// twelve rows (made from its row record) show six at a time. The elements
// lie in rows across the 640 x 480 layout space (see the locators).
std::vector<ChunkFileResource> SampleHUDTestScreen(const std::string& name);

}  // namespace tools
