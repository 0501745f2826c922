// Writes the text pop-up's record ("hudtextpopup", 212 bytes) into a UI
// package's records block, at the offsets src/ui/HUDTextPopup.h gives.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "tools/TuneBlockBuilder.h"
#include "tools/UIMenuWriter.h"

namespace tools {

struct TextPopupDesc {
  uint32_t pausesGame = 0;
  std::string effect;
  float effectWeight = 0.0f;
  float autoAdvance = 0.0f;
  std::string name;  // package entry placing the text
  int32_t hAnchor = 1, vAnchor = 1, alignment = 1;
  std::string font;
  std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
  float wrapWidth = 0.0f;
  int32_t maxLines = 4;
  uint32_t keepHistory = 0;
  UIItemListDesc frame;
  std::string animationStyle;
};

inline constexpr uint32_t kTextPopupSize = 212;
uint32_t AddTextPopup(TuneBlockBuilder& block, const TextPopupDesc& popup);

}  // namespace tools
