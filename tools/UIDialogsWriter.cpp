#include "tools/UIDialogsWriter.h"

#include "tools/StringTableWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIPackageWriter.h"

namespace tools {

namespace {

constexpr uint32_t kSectionStart[kDialogSectionCount] = {136, 720, 1304, 1888, 2472, 3056, 3252};
// Where the animation style name lies in a section of each kind.
constexpr uint32_t kStyleSlot = 580;
constexpr uint32_t kNotifierStyleSlot = 192;

// The fields every section shares (the progress section only its first
// three).
void PutSection(TuneBlockBuilder& block, uint32_t at, const UIDialogSectionDesc& s, UIDialogSection kind) {
  block.PutName(at, s.package);
  block.PutName(at + 4, s.effect);
  block.PutF32(at + 8, s.effectWeight);
  if (kind == kDialogProgress) {
    PutUIItemList(block, at + 96, s.items);
    return;
  }
  block.PutName(at + 12, s.root);
  block.PutI32(at + 16, s.anchorX);
  block.PutI32(at + 20, s.anchorY);
  block.PutI32(at + 24, s.alignment);
  block.PutF32(at + 28, s.wrapWidth);
  block.PutI32(at + 32, s.maxLines);
  block.PutName(at + 36, s.font);
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(at + 40 + 4 * i, s.colour[i]);
  block.PutName(at + (kind == kDialogNotifier ? kNotifierStyleSlot : kStyleSlot), s.animationStyle);
  if (kind == kDialogNotifier) {
    PutUIItemList(block, at + 56, s.items);
    return;
  }
  if (kind != kDialogButton) PutUIMenu(block, at + 56, s.menu);
  PutUIItemList(block, at + 312, s.items);
  PutUIItemList(block, at + 444, s.footer);
}

}  // namespace

uint32_t UIDialogSectionOffset(UIDialogSection section) { return kSectionStart[section]; }

void PutUIDialogs(TuneBlockBuilder& block, const UIDialogsDesc& desc) {
  const uint32_t base = block.Reserve(kUIDialogsBlockSize);
  PutUIItemList(block, base + 4, desc.common);
  for (int i = 0; i < kDialogSectionCount; ++i) {
    const auto kind = static_cast<UIDialogSection>(i);
    PutSection(block, base + kSectionStart[i], desc.sections[i], kind);
  }
}

TuneRecord UIDialogsRecord(const UIDialogsDesc& desc) {
  TuneBlockBuilder block;
  PutUIDialogs(block, desc);
  return block.Record();
}

StringTableEntries SampleSaveGameTexts() {
  return {{"memunit_unformatted", "The memory card is not formatted. Format it?"},
          {"memunit_formatting", "Formatting the memory card..."},
          {"memunit_formatsuccess", "The memory card is formatted."},
          {"memunit_formatfailed", "Formatting failed."},
          {"controller_invalid", "Please reconnect the controller."},
          {"dvd_removed", "Please insert the disc."},
          {"memunit_checking", "Checking the memory card..."},
          {"memunit_missing_cancelsave", "There is no memory card in slot 1. Cancel the save?"},
          {"memunit_notformatted_cancelsave", "The memory card is not formatted. Cancel the save?"},
          {"memunit_nospace_cancelsave", "The memory card needs %d KB free to save. Cancel the save?"},
          {"dialog_askoverwritegame", "Overwrite the saved game in this slot?"},
          {"dialog_askoverwriteprofile", "Overwrite the profile on this memory card?"},
          {"dialog_asksavegame", "Save the game?"},
          {"dialog_asksurenosave", "Are you sure you do not want to save?"},
          {"dialog_asksaveprofile", "Save the profile?"},
          {"memunit_saving", "Saving... Do not remove the memory card."},
          {"memunit_overwriting", "Overwriting... Do not remove the memory card."},
          {"memunit_savesuccess", "The game is saved."},
          {"memunit_overwritesuccess", "The game is overwritten."},
          {"memunit_savefailed", "The save failed."},
          {"memunit_overwritefailed", "Overwriting failed."},
          {"memunit_loading", "Loading... Do not remove the memory card."},
          {"memunit_loadsuccess", "Loaded."},
          {"memunit_loadfailed", "Loading failed."},
          {"memunit_gamecorrupt", "The saved game is damaged."},
          {"dialog_yes", "YES"},
          {"dialog_no", "NO"},
          {"dialog_ok", "OK"},
          {"dialog_retry", "RETRY"},
          {"dialog_cancel", "CANCEL"},
          {"ps2icon_game_title", "VX Campaign"},
          {"ps2icon_profile_number_prefix", "Profile"}};
}

namespace {

constexpr float kChoiceX = -30.0f, kChoiceY = -40.0f, kChoiceStep = 30.0f;
constexpr int kMostChoices = 2;

// A choice menu of items with these ids (the UI events their selection
// raises), walked and selected with the pad: each item's label (a key of
// "ui/savegame") on a row of its own under the message, the current one
// drawn in yellow with a marker square left of it, so that the player sees
// which answer cross gives.
UIMenuDesc ChoiceMenu(std::initializer_list<std::pair<uint32_t, const char*>> choices) {
  UIMenuDesc menu;
  BindSampleMenuPad(menu);
  menu.selectedColour = {1.0f, 0.9f, 0.3f, 1.0f};
  int i = 0;
  for (const auto& [id, key] : choices) {
    const std::string at = "choice" + std::to_string(i++);
    UIMenuItemDesc item;
    item.id = id;
    UIStaticTextDesc label;
    label.name = at;
    label.style.font = "sample_font";
    label.style.scaleX = label.style.scaleY = 2.0f;
    label.key = key;
    label.table = "ui/savegame";
    item.normal.texts.push_back(label);
    UIFlatRectDesc mark;
    mark.cornerA = at + "a";
    mark.cornerB = at + "b";
    mark.colour = {1.0f, 0.8f, 0.2f, 1.0f};
    mark.blendMode = 1;
    mark.noOverlay = 1;
    item.focus.flatRects.push_back(mark);
    menu.items.push_back(item);
  }
  return menu;
}

// The rows of the choices and their markers.
std::vector<UILocatorDesc> ChoiceLocators() {
  std::vector<UILocatorDesc> out;
  for (int i = 0; i < kMostChoices; ++i) {
    const std::string n = "choice" + std::to_string(i);
    const float row = kChoiceY - kChoiceStep * static_cast<float>(i);
    out.push_back({n, -1, {}, {kChoiceX, row, 0.0f}});
    out.push_back({n + "a", -1, {}, {kChoiceX - 40.0f, row - 1.0f, 0.0f}});
    out.push_back({n + "b", -1, {}, {kChoiceX - 28.0f, row - 11.0f, 0.0f}});
  }
  return out;
}

}  // namespace

std::vector<ChunkFileResource> SampleUIDialogs(const std::string& package) {
  // The dismiss event of the dialog service, and the two answers.
  constexpr uint32_t kDismiss = 1003, kYes = 1, kNo = 2;
  UIDialogsDesc desc;
  for (UIDialogSectionDesc& section : desc.sections) {
    section.package = package;
    section.root = "panel";
    section.font = "sample_font";
    section.wrapWidth = 0.6f;
  }
  desc.sections[kDialogOk].menu = ChoiceMenu({{kDismiss, "dialog_ok"}});
  desc.sections[kDialogOkStart].menu = ChoiceMenu({{kDismiss, "dialog_ok"}});
  desc.sections[kDialogYesNo].menu = ChoiceMenu({{kYes, "dialog_yes"}, {kNo, "dialog_no"}});
  desc.sections[kDialogRetryCancel].menu = ChoiceMenu({{kYes, "dialog_retry"}, {kNo, "dialog_cancel"}});
  std::vector<ChunkFileResource> out = SampleUIPackage(package, ChoiceLocators());
  out.push_back(TuneRecordResource("tunedata", "uidialogs", UIDialogsRecord(desc)));
  out.push_back(StringTableResource("ui/savegame", SampleSaveGameTexts()));
  return out;
}

}  // namespace tools
