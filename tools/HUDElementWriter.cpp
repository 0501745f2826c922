#include "tools/HUDElementWriter.h"

namespace tools {

void PutHUDMeterBar(TuneBlockBuilder& block, uint32_t at, const HUDMeterBarDesc& bar) {
  PutUIModelItem(block, at, bar.bar);
  if (bar.frame) PutUIModelItem(block, at + 56, *bar.frame);
  block.PutU32(at + 112, bar.axis);
}

void PutHUDCountdownTimer(TuneBlockBuilder& block, uint32_t at, const HUDCountdownTimerDesc& timer) {
  UIHUDIntegerDesc text = timer.text;
  text.format.clear();
  PutUIHUDInteger(block, at, text);
  block.PutU32(at + 64, timer.hundredths);
  if (timer.alternative) PutUIModelItem(block, at + 68, *timer.alternative);
}

uint32_t AddHUDMeterBar(TuneBlockBuilder& block, const HUDMeterBarDesc& bar) {
  const uint32_t at = block.Reserve(144);
  PutHUDMeterBar(block, at, bar);
  return at;
}

uint32_t AddHUDIcon(TuneBlockBuilder& block, const UIModelItemDesc& icon) {
  const uint32_t at = block.Reserve(56);
  PutUIModelItem(block, at, icon);
  return at;
}

uint32_t AddHUDCountdownTimer(TuneBlockBuilder& block, const HUDCountdownTimerDesc& timer) {
  const uint32_t at = block.Reserve(224);
  PutHUDCountdownTimer(block, at, timer);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddUIListRow(TuneBlockBuilder& block, const UIListRowDesc& row) {
  const uint32_t at = block.Reserve(64);
  block.PutU32(at, 111);
  if (row.text) block.PutPointer(at + 4, AddUIStaticText(block, *row.text));
  PutUIColour(block, at + 8, row.normal);
  PutUIColour(block, at + 24, row.highlight);
  PutUIColour(block, at + 40, row.disabled);
  block.PutName(at + 56, row.chooseSound);
  block.PutI32(at + 60, row.colourIndex);
  return at;
}

uint32_t AddUIListBox(TuneBlockBuilder& block, const UIListBoxDesc& list) {
  const uint32_t at = block.Reserve(96);
  block.PutU32(at, 110);
  block.PutPointer(at + 4, AddUIListRow(block, list.row));
  for (uint32_t i = 0; i < 3; ++i) block.PutF32(at + 8 + 4 * i, list.rowStep[i]);
  PutUIMenuBindings(block, at + 20, list.bindings, list.shared, list.pairs);
  block.PutI32(at + 40, list.priority);
  block.PutF32(at + 44, list.repeatInterval);
  block.PutU32(at + 48, list.visibleRows);
  block.PutU32(at + 52, list.noWrap);
  block.PutU32(at + 56, list.keepCursorMarked);
  block.PutName(at + 60, list.moveSound);
  block.PutName(at + 64, list.actionSound);
  block.PutU32(at + 72, static_cast<uint32_t>(list.colourSets.size()));
  if (!list.colourSets.empty()) {
    const uint32_t table = block.Reserve(32 * static_cast<uint32_t>(list.colourSets.size()));
    block.PutPointer(at + 68, table);
    for (size_t i = 0; i < list.colourSets.size(); ++i) {
      PutUIColour(block, table + 32 * static_cast<uint32_t>(i), list.colourSets[i].first);
      PutUIColour(block, table + 32 * static_cast<uint32_t>(i) + 16, list.colourSets[i].second);
    }
  }
  return at;
}

}  // namespace tools

namespace tools {

void PutHUDIconSet(TuneBlockBuilder& block, uint32_t at, const std::vector<std::pair<int32_t, int32_t>>& entries) {
  block.PutU32(at + 4, static_cast<uint32_t>(entries.size()));
  if (entries.empty()) return;
  const uint32_t table = block.Reserve(8 * static_cast<uint32_t>(entries.size()));
  block.PutPointer(at, table);
  for (size_t i = 0; i < entries.size(); ++i) {
    block.PutI32(table + 8 * static_cast<uint32_t>(i), entries[i].first);
    block.PutI32(table + 8 * static_cast<uint32_t>(i) + 4, entries[i].second);
  }
}

uint32_t AddHUDIconSet(TuneBlockBuilder& block, const std::vector<std::pair<int32_t, int32_t>>& entries) {
  const uint32_t at = block.Reserve(8);
  PutHUDIconSet(block, at, entries);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddHUDCircleMeter(TuneBlockBuilder& block, const UIModelItemDesc& dial, float start, float sweep) {
  const uint32_t at = block.Reserve(64);
  PutUIModelItem(block, at, dial);
  block.PutF32(at + 56, start);
  block.PutF32(at + 60, sweep);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddHUDReticle(TuneBlockBuilder& block, const HUDReticleDesc& reticle) {
  const uint32_t at = block.Reserve(220);
  PutUIItemList(block, at, reticle.pieces);
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 132 + 4 * i, reticle.colour[i]);
  return at;
}

}  // namespace tools

namespace tools {

uint32_t AddHUDSpinnerReticle(TuneBlockBuilder& block, const HUDReticleDesc& reticle, float rate) {
  const uint32_t at = AddHUDReticle(block, reticle);
  block.PutF32(at + 148, rate);
  return at;
}

uint32_t AddHUDWeaponGroup(TuneBlockBuilder& block, const HUDWeaponGroupDesc& group) {
  const uint32_t at = block.Reserve(48);
  PutHUDIconSet(block, at, group.icons);
  block.PutU32(at + 12, static_cast<uint32_t>(group.slots.size()));
  if (!group.slots.empty()) {
    const uint32_t slots = block.Reserve(56 * static_cast<uint32_t>(group.slots.size()));
    block.PutPointer(at + 8, slots);
    for (size_t i = 0; i < group.slots.size(); ++i) PutUIModelItem(block, slots + 56 * static_cast<uint32_t>(i), group.slots[i]);
  }
  PutUIColour(block, at + 16, group.normal);
  PutUIColour(block, at + 32, group.highlight);
  return at;
}

uint32_t AddHUDTagGroup(TuneBlockBuilder& block, const UIModelItemDesc& marker, uint32_t maximum) {
  const uint32_t at = block.Reserve(64);
  PutUIModelItem(block, at, marker);
  block.PutU32(at + 56, maximum);
  return at;
}

uint32_t AddHUDTarget(TuneBlockBuilder& block, const UIModelItemDesc& marker, float height) {
  const uint32_t at = block.Reserve(64);
  PutUIModelItem(block, at, marker);
  block.PutF32(at + 56, height);
  return at;
}

uint32_t AddHUDPackageMessageBox(TuneBlockBuilder& block, const HUDMessageBoxDesc& box, const UIItemListDesc& frame) {
  const uint32_t at = block.Reserve(240);
  PutHUDMessageBox(block, at, box);
  PutUIItemList(block, at + 60, frame);
  return at;
}

void PutHUDTextPanel(TuneBlockBuilder& block, uint32_t at, const HUDTextPanelDesc& panel) {
  PutUITextStyle(block, at, panel.style);
  block.PutF32(at + 36, panel.x);
  block.PutF32(at + 40, panel.y);
  block.PutF32(at + 44, panel.lineStep);
  block.PutU32(at + 48, panel.maxLines);
  PutUIItemList(block, at + 52, panel.frame);
}

uint32_t AddHUDTextPanel(TuneBlockBuilder& block, const HUDTextPanelDesc& panel) {
  const uint32_t at = block.Reserve(236);
  PutHUDTextPanel(block, at, panel);
  return at;
}

}  // namespace tools
