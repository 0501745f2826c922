#include "tools/UIWidgetWriter.h"

namespace tools {

void PutUIColour(TuneBlockBuilder& block, uint32_t at, const UIColour& c) {
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 4 * i, c[i]);
}

void PutUIAnimation(TuneBlockBuilder& block, uint32_t slot, const std::optional<UIAnimationSetDesc>& set) {
  if (set) block.PutPointer(slot, AddUIAnimationSet(block, *set));
}

namespace {

// An array of count entries of size bytes with its header slot pair; the
// array's offset.
uint32_t Entries(TuneBlockBuilder& block, uint32_t header, size_t count, uint32_t size) {
  block.PutU32(header + 4, static_cast<uint32_t>(count));
  if (count == 0) return 0;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(count) * size);
  block.PutPointer(header, at);
  return at;
}

}  // namespace

void PutUIModelItem(TuneBlockBuilder& block, uint32_t at, const UIModelItemDesc& item) {
  block.PutName(at, item.model);
  PutUIColour(block, at + 4, item.colour);
  block.PutU32(at + 24, item.colourable);
  block.PutU32(at + 32, item.ignoreHudAlpha);
  block.PutF32(at + 36, item.xScale);
  PutUIAnimation(block, at + 40, item.animation);
  block.PutName(at + 44, item.animationName);
  block.PutU32(at + 48, item.colourSource);
  block.PutName(at + 52, item.teamColourSet);
}

TuneRecord UIStyleSheetRecord(const UIStyleSheetDesc& sheet) {
  TuneBlockBuilder block;
  const uint32_t header = block.Reserve(32);
  uint32_t at = Entries(block, header, sheet.modelStyles.size(), 56);
  for (size_t i = 0; i < sheet.modelStyles.size(); ++i) PutUIModelItem(block, at + 56 * i, sheet.modelStyles[i]);
  at = Entries(block, header + 8, sheet.animationSetStyles.size(), 16);
  for (size_t i = 0; i < sheet.animationSetStyles.size(); ++i) {
    block.PutName(at + 16 * i, sheet.animationSetStyles[i].name);
    PutUIAnimationSet(block, at + 16 * i + 4, sheet.animationSetStyles[i].set);
  }
  at = Entries(block, header + 16, sheet.animationStyles.size(), 28);
  for (size_t i = 0; i < sheet.animationStyles.size(); ++i) {
    block.PutName(at + 28 * i, sheet.animationStyles[i].name);
    PutUIAnimation(block, at + 28 * i + 4, sheet.animationStyles[i].animation);
  }
  at = Entries(block, header + 24, sheet.clanColours.size(), 68);
  for (size_t i = 0; i < sheet.clanColours.size(); ++i) {
    block.PutName(at + 68 * i, sheet.clanColours[i].name);
    for (uint32_t c = 0; c < 4; ++c) PutUIColour(block, at + 68 * i + 4 + 16 * c, sheet.clanColours[i].colours[c]);
  }
  return block.Record();
}

void PutUITextStyle(TuneBlockBuilder& block, uint32_t at, const UITextStyleDesc& style) {
  block.PutName(at, style.font);
  PutUIColour(block, at + 4, style.colour);
  block.PutI32(at + 20, style.hAlign);
  block.PutI32(at + 24, style.vAnchor);
  block.PutF32(at + 28, style.scaleX);
  block.PutF32(at + 32, style.scaleY);
}

uint32_t AddUIStaticText(TuneBlockBuilder& block, const UIStaticTextDesc& t) {
  const uint32_t at = block.Reserve(84);
  PutUIStaticText(block, at, t);
  return at;
}

void PutUIStaticText(TuneBlockBuilder& block, uint32_t at, const UIStaticTextDesc& t) {
  block.PutName(at, t.name);
  PutUITextStyle(block, at + 4, t.style);
  block.PutName(at + 40, t.key);
  block.PutName(at + 44, t.table);
  block.PutF32(at + 48, t.wrapWidth);
  block.PutI32(at + 52, t.maxChars);
  block.PutU32(at + 56, t.colourable);
  block.PutU32(at + 60, t.noOverlay);
  block.PutU32(at + 64, t.ignoreHudAlpha);
  PutUIAnimation(block, at + 68, t.animation);
  block.PutName(at + 72, t.animationName);
  if (t.cursor) {
    const uint32_t c = block.Reserve(24);
    block.PutName(c, t.cursor->character);
    PutUIColour(block, c + 4, t.cursor->colour);
    block.PutF32(c + 20, t.cursor->period);
    block.PutPointer(at + 76, c);
  }
  if (t.backdrop) {
    const uint32_t b = block.Reserve(44);
    PutUIColour(block, b, t.backdrop->fill);
    block.PutU32(b + 16, t.backdrop->frame);
    block.PutU32(b + 20, t.backdrop->bevelA);
    block.PutU32(b + 24, t.backdrop->bevelB);
    PutUIColour(block, b + 28, t.backdrop->frameColour);
    block.PutPointer(at + 80, b);
  }
}

uint32_t AddUIScrollBar(TuneBlockBuilder& block, const UIScrollBarDesc& bar) {
  const uint32_t at = block.Reserve(32);
  block.PutU32(at, bar.type);
  block.PutName(at + 4, bar.top);
  block.PutName(at + 8, bar.bottom);
  PutUIColour(block, at + 12, bar.colour);
  block.PutF32(at + 28, bar.minimumLength);
  return at;
}

uint32_t AddUIFlatRect(TuneBlockBuilder& block, const UIFlatRectDesc& r) {
  const uint32_t at = block.Reserve(92);
  PutUIFlatRect(block, at, r);
  return at;
}

void PutUIFlatRect(TuneBlockBuilder& block, uint32_t at, const UIFlatRectDesc& r) {
  block.PutName(at, r.cornerA);
  block.PutName(at + 4, r.cornerB);
  block.PutName(at + 8, r.texture);
  block.PutF32(at + 12, r.uExtent);
  block.PutF32(at + 16, r.vExtent);
  block.PutU32(at + 20, r.swapAxes);
  PutUIColour(block, at + 24, r.colour);
  const uint32_t words[] = {r.blendMode, r.colourable, r.noOverlay, r.ignoreHudAlpha, r.frame, r.bevelA, r.bevelB};
  for (uint32_t i = 0; i < 7; ++i) block.PutU32(at + 40 + 4 * i, words[i]);
  PutUIColour(block, at + 68, r.frameColour);
  PutUIAnimation(block, at + 84, r.animation);
  block.PutName(at + 88, r.animationName);
}

uint32_t AddUIOutlineRect(TuneBlockBuilder& block, const UIOutlineRectDesc& r) {
  const uint32_t at = block.Reserve(40);
  PutUIOutlineRect(block, at, r);
  return at;
}

void PutUIOutlineRect(TuneBlockBuilder& block, uint32_t at, const UIOutlineRectDesc& r) {
  block.PutName(at, r.cornerA);
  block.PutName(at + 4, r.cornerB);
  PutUIColour(block, at + 8, r.colour);
  block.PutU32(at + 24, r.blendMode);
  block.PutU32(at + 28, r.colourable);
  PutUIAnimation(block, at + 32, r.animation);
  block.PutName(at + 36, r.animationName);
}

uint32_t AddUILines(TuneBlockBuilder& block, const UILinesDesc& l) {
  const uint32_t at = block.Reserve(68);
  PutUILines(block, at, l);
  return at;
}

void PutUILines(TuneBlockBuilder& block, uint32_t at, const UILinesDesc& l) {
  PutUIColour(block, at, l.colour);
  block.PutU32(at + 16, l.blendMode);
  block.PutU32(at + 20, l.colourable);
  block.PutU32(at + 24, l.noOverlay);
  for (uint32_t i = 0; i < 6; ++i) block.PutName(at + 28 + 4 * i, l.points[i]);
  block.PutU32(at + 52, l.skipThird);
  block.PutU32(at + 56, l.alternate);
  PutUIAnimation(block, at + 60, l.animation);
  block.PutName(at + 64, l.animationName);
}

}  // namespace tools
