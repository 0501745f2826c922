// Writes the "uikeyboard" tune record (layout: src/ui/UIKeyboard.h): the
// keyboard's package, its effect, the row menu whose items hold the key rows
// as submenus, the text display and the prompt area.
#pragma once
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

#include "tools/TuneBlockBuilder.h"
#include "tools/UIMenuWriter.h"

namespace tools {

struct UIKeyboardDesc {
  std::string package;
  std::string effect;  // empty: none
  float effectWeight = 0.0f;
  UIMenuDesc rows;  // type name "uikeyrowmenu"; each item's submenu a "uikeyrow"
  UIStaticTextDesc textDisplay;
  UIItemListDesc prompt;  // a text named "prompt_text" takes the prompt
};

inline constexpr uint32_t kUIKeyboardRecordSize = 484;

// The record laid out in builder from its start.
void PutUIKeyboard(TuneBlockBuilder& block, const UIKeyboardDesc& desc);
TuneRecord UIKeyboardRecord(const UIKeyboardDesc& desc);

// The sample data set's keyboard: the record "uikeyboard" built on the UI
// package NAME (the sample screen's package; labels at its "title", the
// text at "panel", in "sample_font"), that package, and the label table
// "ui/keyboard". Two rows: a, b, c (upper A, B, C) and shift; space,
// delete, end.
std::vector<ChunkFileResource> SampleUIKeyboard(const std::string& package);

}  // namespace tools
