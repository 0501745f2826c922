// Writers of the number items', value selectors', item lists' and menus'
// records laid into a tune-record block (layouts: src/ui/UINumberItems.h,
// src/ui/UISelectors.h, src/ui/UIItemList.h, src/ui/UIMenu.h). Names left
// empty are null pointers.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIWidgetWriter.h"

namespace tools {

struct UIHUDIntegerDesc {
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t hAlign = 0, vAnchor = 0;
  std::string name, format = "%d", font;
  float scaleX = 1.0f, scaleY = 1.0f;
  uint32_t colourable = 1, noOverlay = 0;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
};
struct UIEditIntDesc {
  UIHUDIntegerDesc number;
  uint32_t valueId = 0;
  int32_t step = 1, minimum = 0, maximum = 100;
  std::string stepSound;
  uint32_t unitSelector = 0;
  std::vector<std::pair<int32_t, int32_t>> units;  // key, multiplier
};
struct UIFloatItemDesc {
  uint32_t valueId = 0;
  float displayScale = 1.0f, step = 0.1f, minimum = 0.0f, maximum = 1.0f, xOffset = 0.0f, yOffset = 0.0f;
  UITextStyleDesc style;
  std::string locator, format = "%g";
  uint32_t colourable = 1, noOverlay = 0, ignoreHudAlpha = 0;
  std::string stepSound;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
};
struct UITextOptionDesc {
  std::string key;
  int32_t value = 0;
  uint32_t conditionId = 0;
  int32_t conditionValue = 0;
};
struct UITextSelectorDesc {
  UIStaticTextDesc text;
  uint32_t valueId = 0;
  std::vector<UITextOptionDesc> options;
  std::string stepSound;
  uint32_t locked = 0;
};
struct UITextListOptionDesc {
  UIStaticTextDesc text;
  int32_t value = 0;
};
struct UITextListSelectorDesc {
  uint32_t valueId = 0;
  std::vector<UITextListOptionDesc> options;
  UIColour selectedColour{1.0f, 1.0f, 0.0f, 1.0f};
  std::string stepSound;
  std::optional<UIModelItemDesc> marker;
  std::array<float, 3> markerOffset{};
};
struct UIMeterBarSelectorDesc {
  uint32_t valueId = 0;
  uint32_t meterBar = 0;  // offset of the bar's record in the block (0: none)
  float step = 0.1f, minimum = 0.0f, maximum = 1.0f;
  std::string stepSound;
};
struct UISliderDesc {
  uint32_t valueId = 0;
  UIModelItemDesc knob;
  std::string start, end;
  float valueScale = 1.0f, fadeLow = 0.0f, fadeHigh = 0.0f;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
};

void PutUIHUDInteger(TuneBlockBuilder& block, uint32_t at, const UIHUDIntegerDesc& item);
void PutUIEditInt(TuneBlockBuilder& block, uint32_t at, const UIEditIntDesc& item);
void PutUIFloatItem(TuneBlockBuilder& block, uint32_t at, const UIFloatItemDesc& item);
void PutUITextSelector(TuneBlockBuilder& block, uint32_t at, const UITextSelectorDesc& item);
void PutUITextListSelector(TuneBlockBuilder& block, uint32_t at, const UITextListSelectorDesc& item);
void PutUIMeterBarSelector(TuneBlockBuilder& block, uint32_t at, const UIMeterBarSelectorDesc& item);
void PutUISlider(TuneBlockBuilder& block, uint32_t at, const UISliderDesc& item);
// Each lays its record out in the block; the record's offset.
uint32_t AddUIHUDInteger(TuneBlockBuilder& block, const UIHUDIntegerDesc& item);
uint32_t AddUIEditInt(TuneBlockBuilder& block, const UIEditIntDesc& item);
uint32_t AddUIFloatItem(TuneBlockBuilder& block, const UIFloatItemDesc& item);
uint32_t AddUITextSelector(TuneBlockBuilder& block, const UITextSelectorDesc& item);
uint32_t AddUITextListSelector(TuneBlockBuilder& block, const UITextListSelectorDesc& item);
uint32_t AddUIMeterBarSelector(TuneBlockBuilder& block, const UIMeterBarSelectorDesc& item);
uint32_t AddUISlider(TuneBlockBuilder& block, const UISliderDesc& item);

// Item lists.
struct UIStyleReferenceDesc {
  std::string modelOverride, style, animationOverride;
};
struct UIQuadDesc {
  std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
  uint32_t blendMode = 0;
  std::array<float, 3> position{};
  float width = 0.0f, height = 0.0f;
  std::string graph;  // text form of a two-value graph; empty: none
};
struct UIItemListDesc {
  uint32_t type = 100;
  std::vector<UIModelItemDesc> models;
  std::vector<UIStyleReferenceDesc> styleModels;
  std::vector<UIStaticTextDesc> texts;
  std::vector<UIFloatItemDesc> floats;
  std::vector<UIFlatRectDesc> flatRects;
  std::vector<UIOutlineRectDesc> outlines;
  std::vector<UILinesDesc> lines;
  std::vector<UISliderDesc> sliders;
  // Offsets of records already in the block (meters, typed records).
  std::vector<uint32_t> meterBars, circleMeters, curvedMeters;
  std::vector<UIMeterBarSelectorDesc> meterSelectors;
  std::vector<UIEditIntDesc> editInts;
  std::vector<UITextListSelectorDesc> textLists;
  std::vector<uint32_t> typed;
  std::vector<UIQuadDesc> quads;
};
void PutUIItemList(TuneBlockBuilder& block, uint32_t at, const UIItemListDesc& list);
uint32_t AddUIItemList(TuneBlockBuilder& block, const UIItemListDesc& list);

// Menus.
struct UIMenuDesc;
struct UIMenuItemDesc {
  uint32_t type = 102;
  std::string typeName = "uimenuitem";
  uint32_t id = 0;
  std::string selectSound;
  UIItemListDesc normal, focus;
  std::string listTypeName;
  uint32_t listDescription = 0;
  std::shared_ptr<UIMenuDesc> submenu;
  uint32_t submenuOnSelect = 0;
};
struct UIMenuBindingDesc {
  int32_t action = 0, control = -1;
};
struct UIMenuPairDesc {
  int32_t actionA = 0, actionB = 0, control = -1;
};
// The input bindings' five words at a reserved place: bindings pointer,
// count, shared, pair pointer, pair count.
void PutUIMenuBindings(TuneBlockBuilder& block, uint32_t at, const std::vector<UIMenuBindingDesc>& bindings,
                       uint32_t shared, const std::vector<UIMenuPairDesc>& pairs);
struct UIMenuDesc {
  uint32_t type = 101;
  std::string typeName = "uimenu";
  std::vector<UIMenuBindingDesc> bindings;
  uint32_t shared = 0;
  std::vector<UIMenuPairDesc> pairs;
  int32_t priority = 0;
  float repeatInterval = 0.25f;
  UIColour selectedColour{1.0f, 1.0f, 0.0f, 1.0f};
  UIColour disabledColour{0.5f, 0.5f, 0.5f, 1.0f};
  std::string openSound, acceptSound, moveSound;
  std::optional<UIItemListDesc> cursor;
  std::array<float, 3> cursorStep{};
  std::vector<std::string> cursorLocators;
  std::vector<UIMenuItemDesc> items;
  UIItemListDesc decoration;
  uint32_t commitOnAccept = 0, revertOnBack = 0;
};
void PutUIMenu(TuneBlockBuilder& block, uint32_t at, const UIMenuDesc& menu);
uint32_t AddUIMenu(TuneBlockBuilder& block, const UIMenuDesc& menu);

// The sample settings menu: the cursor bar's model NAME/cursor, the string
// table NAME (the sample language's texts) and the UI package NAME whose
// record "settingsmenu" is a menu of
// three items walked with the pad (BindMenuPad's controls): "Difficulty", a
// text list of Easy, Normal and Hard bound to the data-store integer
// kSampleDifficultyId (values 0, 1, 2); "Sensitivity", an edit integer
// bound to kSampleSensitivityId (1 to 10); and "Back" (item id 3, the
// cancel event). The menu commits on accept and reverts on back; its cursor
// is the bar model, 50 units further down for each item.
constexpr uint32_t kSampleDifficultyId = 401;
constexpr uint32_t kSampleSensitivityId = 402;
// The pad controls of the menu's actions (game buttons): next down,
// previous up, select cross, accept start, back triangle, step right and
// left.
void BindSampleMenuPad(UIMenuDesc& menu);
std::vector<ChunkFileResource> SampleSettingsMenu(const std::string& name);

}  // namespace tools
