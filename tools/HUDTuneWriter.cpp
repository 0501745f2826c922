#include "tools/HUDTuneWriter.h"

namespace tools {

namespace {

void PutRect(TuneBlockBuilder& block, uint32_t at, const HUDRectDesc& r) {
  const float corners[4] = {r.x0, r.y0, r.x1, r.y1};
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 4 * i, corners[i]);
}

// count entries of size bytes behind the pointer and count slots at
// header; the array's offset (0 when empty).
uint32_t Entries(TuneBlockBuilder& block, uint32_t header, size_t count, uint32_t size) {
  block.PutU32(header + 4, static_cast<uint32_t>(count));
  if (count == 0) return 0;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(count) * size);
  block.PutPointer(header, at);
  return at;
}

}  // namespace

uint32_t AddHUDLoadingScreen(TuneBlockBuilder& block, const HUDLoadingScreenDesc& s) {
  const uint32_t at = block.Reserve(96);
  PutUIColour(block, at, s.background);
  const uint32_t panels = Entries(block, at + 16, s.panels.size(), 32);
  for (size_t i = 0; i < s.panels.size(); ++i) {
    const uint32_t p = panels + static_cast<uint32_t>(i) * 32;
    PutRect(block, p, s.panels[i]);
    PutUIColour(block, p + 16, s.panels[i].colour);
  }
  const uint32_t texts = Entries(block, at + 24, s.texts.size(), 48);
  for (size_t i = 0; i < s.texts.size(); ++i) {
    const uint32_t t = texts + static_cast<uint32_t>(i) * 48;
    PutUITextStyle(block, t, s.texts[i].style);
    block.PutF32(t + 36, s.texts[i].x);
    block.PutF32(t + 40, s.texts[i].y);
    block.PutPointer(t + 44, block.AddString(s.texts[i].text));
  }
  block.PutU32(at + 32, s.markCount);
  block.PutF32(at + 36, s.markTime);
  PutRect(block, at + 40, s.firstMark);
  block.PutF32(at + 56, s.markStep);
  PutUIColour(block, at + 60, s.firstMark.colour);
  PutUIColour(block, at + 76, s.unlit);
  block.PutF32(at + 92, s.closeTime);
  return at;
}

uint32_t AddHUDMessageBox(TuneBlockBuilder& block, const HUDMessageBoxDesc& b) {
  const uint32_t at = block.Reserve(60);
  PutHUDMessageBox(block, at, b);
  return at;
}

void PutHUDMessageBox(TuneBlockBuilder& block, uint32_t at, const HUDMessageBoxDesc& b) {
  PutUITextStyle(block, at, b.style);
  block.PutF32(at + 36, b.x);
  block.PutF32(at + 40, b.y);
  block.PutF32(at + 44, b.rowStep);
  block.PutU32(at + 48, b.rows);
  block.PutF32(at + 52, b.displayTime);
  block.PutF32(at + 56, b.scrollTime);
}

TuneRecord HUDTuneRecord(const HUDTuneDesc& hud) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  for (uint32_t i = 0; i < 5; ++i) block.PutPointer(at + 4 * i, block.AddString(hud.popupStrings[i]));
  if (hud.loadingScreen) block.PutPointer(at + 20, AddHUDLoadingScreen(block, *hud.loadingScreen));
  if (hud.messages) block.PutPointer(at + 24, AddHUDMessageBox(block, *hud.messages));
  return block.Record();
}

HUDTuneDesc SampleHUDTune() {
  HUDTuneDesc hud;
  HUDLoadingScreenDesc screen;
  screen.background = {0.02f, 0.03f, 0.12f, 1.0f};
  screen.panels.push_back({-320.0f, 40.0f, 320.0f, -60.0f, {0.1f, 0.15f, 0.35f, 1.0f}});
  HUDLoadingTextDesc title;
  title.style.font = "sample_font";
  title.style.scaleX = title.style.scaleY = 3.0f;
  title.x = -60.0f;
  title.y = 20.0f;
  title.text = "LOADING";
  screen.texts.push_back(title);
  screen.markCount = 8;
  screen.markTime = 0.1f;
  screen.firstMark = {-150.0f, -30.0f, -126.0f, -42.0f, {1.0f, 0.8f, 0.2f, 1.0f}};
  screen.markStep = 38.0f;
  screen.unlit = {0.25f, 0.3f, 0.45f, 1.0f};
  screen.closeTime = 0.3f;
  hud.loadingScreen = screen;
  HUDMessageBoxDesc messages;
  messages.style.font = "sample_font";
  messages.x = -300.0f;
  messages.y = 200.0f;
  messages.rowStep = 12.0f;
  messages.rows = 4;
  hud.messages = messages;
  return hud;
}

}  // namespace tools
