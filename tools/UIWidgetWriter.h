// Writers of the UI's shared and widget records laid into a tune-record
// block: the style sheet "uistylesheet" (src/ui/UIStyleSheet.h gives the
// layout), the rectangle and line item records (src/ui/UIShapes.h) and the
// scroll bar's (src/ui/UISelectors.h).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/UIPackageWriter.h"

namespace tools {

using UIColour = std::array<float, 4>;

// A colour as four floats (red, green, blue, alpha) at `at`.
void PutUIColour(TuneBlockBuilder& block, uint32_t at, const UIColour& c);
// The word at `slot` points at the animation set when there is one.
void PutUIAnimation(TuneBlockBuilder& block, uint32_t slot, const std::optional<UIAnimationSetDesc>& set);

// A model item record (56 bytes).
struct UIModelItemDesc {
  std::string model;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t colourable = 0;
  uint32_t ignoreHudAlpha = 0;
  float xScale = 1.0f;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;  // empty: none
  uint32_t colourSource = 0;
  std::string teamColourSet;  // empty: none
};
struct UIAnimationSetStyleDesc {
  std::string name;
  UIAnimationSetDesc set;
};
struct UIAnimationStyleDesc {
  std::string name;
  UIAnimationDesc animation;
};
struct UIClanColoursDesc {
  std::string name;
  std::array<UIColour, 4> colours{};  // neutral, teams 0, 1, 2
};
struct UIStyleSheetDesc {
  std::vector<UIModelItemDesc> modelStyles;  // named by their model field
  std::vector<UIAnimationSetStyleDesc> animationSetStyles;
  std::vector<UIAnimationStyleDesc> animationStyles;
  std::vector<UIClanColoursDesc> clanColours;
};
// The style sheet's record: its header at offset 0.
TuneRecord UIStyleSheetRecord(const UIStyleSheetDesc& sheet);
// A model item record written at a reserved place.
void PutUIModelItem(TuneBlockBuilder& block, uint32_t at, const UIModelItemDesc& item);

// Rectangle and line items. Colours are RGBA floats; an empty name is a
// null pointer.
struct UIFlatRectDesc {
  std::string cornerA, cornerB, texture;
  float uExtent = 1.0f, vExtent = 1.0f;
  uint32_t swapAxes = 0;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t blendMode = 0, colourable = 1, noOverlay = 0, ignoreHudAlpha = 0;
  uint32_t frame = 0, bevelA = 0, bevelB = 0;
  UIColour frameColour{1.0f, 1.0f, 1.0f, 1.0f};
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
};
struct UIOutlineRectDesc {
  std::string cornerA, cornerB;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t blendMode = 0, colourable = 1;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
};
struct UILinesDesc {
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t blendMode = 0, colourable = 1, noOverlay = 0;
  std::array<std::string, 6> points;
  uint32_t skipThird = 0, alternate = 0;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
};
// A text style (36 bytes, src/ui/UITextHolder.h) written at a reserved
// place inside a widget's record.
struct UITextStyleDesc {
  std::string font;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t hAlign = 0, vAnchor = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
};
void PutUITextStyle(TuneBlockBuilder& block, uint32_t at, const UITextStyleDesc& style);

// The static text item's record (84 bytes, src/ui/UIStaticText.h).
struct UITextCursorDesc {
  std::string character = "_";
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  float period = 1.0f;
};
struct UITextBackdropDesc {
  UIColour fill{0.0f, 0.0f, 0.0f, 0.5f};
  uint32_t frame = 0, bevelA = 0, bevelB = 0;
  UIColour frameColour{1.0f, 1.0f, 1.0f, 1.0f};
};
struct UIStaticTextDesc {
  std::string name;
  UITextStyleDesc style;
  std::string key, table;
  float wrapWidth = 1.0f;
  int32_t maxChars = 0;
  uint32_t colourable = 1, noOverlay = 0, ignoreHudAlpha = 0;
  std::optional<UIAnimationSetDesc> animation;
  std::string animationName;
  std::optional<UITextCursorDesc> cursor;
  std::optional<UITextBackdropDesc> backdrop;
};
uint32_t AddUIStaticText(TuneBlockBuilder& block, const UIStaticTextDesc& text);
// The same written at a reserved place (84 bytes).
void PutUIStaticText(TuneBlockBuilder& block, uint32_t at, const UIStaticTextDesc& text);

struct UIScrollBarDesc {
  uint32_t type = 120;
  std::string top, bottom;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  float minimumLength = 0.0f;
};
// Each lays its record out in the block; the record's offset.
uint32_t AddUIScrollBar(TuneBlockBuilder& block, const UIScrollBarDesc& bar);
uint32_t AddUIFlatRect(TuneBlockBuilder& block, const UIFlatRectDesc& rect);
uint32_t AddUIOutlineRect(TuneBlockBuilder& block, const UIOutlineRectDesc& rect);
uint32_t AddUILines(TuneBlockBuilder& block, const UILinesDesc& lines);
// The same written at reserved places (92, 40 and 68 bytes).
void PutUIFlatRect(TuneBlockBuilder& block, uint32_t at, const UIFlatRectDesc& rect);
void PutUIOutlineRect(TuneBlockBuilder& block, uint32_t at, const UIOutlineRectDesc& rect);
void PutUILines(TuneBlockBuilder& block, uint32_t at, const UILinesDesc& lines);

}  // namespace tools
