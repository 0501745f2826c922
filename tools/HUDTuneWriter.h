// Writer of the HUD tune record "hud" (src/ui/HUDManager.h): the popup
// menu's five strings, then pointers to the loading screen's description
// (src/ui/HUDLoadingScreen.h) and the message object's record
// (src/ui/HUDMessageBox.h), each null when left out.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/UIWidgetWriter.h"

namespace tools {

// A rectangle between two corners in layout units, of one colour.
struct HUDRectDesc {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  UIColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};
struct HUDLoadingTextDesc {
  UITextStyleDesc style;
  float x = 0.0f, y = 0.0f;
  std::string text;
};
struct HUDLoadingScreenDesc {
  UIColour background{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<HUDRectDesc> panels;
  std::vector<HUDLoadingTextDesc> texts;
  uint32_t markCount = 0;
  float markTime = 0.25f;
  HUDRectDesc firstMark;  // its colour is the lit colour
  float markStep = 0.0f;
  UIColour unlit{0.3f, 0.3f, 0.3f, 1.0f};
  float closeTime = 0.5f;
};
struct HUDMessageBoxDesc {
  UITextStyleDesc style;
  float x = 0.0f, y = 0.0f, rowStep = 10.0f;
  uint32_t rows = 4;
  float displayTime = 3.0f;
  float scrollTime = 0.25f;
};
struct HUDTuneDesc {
  std::array<std::string, 5> popupStrings{"sample_font", "", "", "", ""};
  std::optional<HUDLoadingScreenDesc> loadingScreen;
  std::optional<HUDMessageBoxDesc> messages;
};

// Each lays its record out in the block; the record's offset.
uint32_t AddHUDLoadingScreen(TuneBlockBuilder& block, const HUDLoadingScreenDesc& screen);
uint32_t AddHUDMessageBox(TuneBlockBuilder& block, const HUDMessageBoxDesc& box);
// The same 60-byte layout at a reserved place (the package message box's
// first part).
void PutHUDMessageBox(TuneBlockBuilder& block, uint32_t at, const HUDMessageBoxDesc& box);
// The whole "hud" record, its 28-byte header at offset 0.
TuneRecord HUDTuneRecord(const HUDTuneDesc& hud);
// The sample data set's HUD tune: the popup strings in the sample font, a
// loading screen (dark blue, a band across the middle, "LOADING" and a row
// of eight marks lit in turn) and a message object of four rows.
HUDTuneDesc SampleHUDTune();

}  // namespace tools
