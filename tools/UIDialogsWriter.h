// Writes the "uidialogs" tune record: the block of every dialog kind's
// section (package, effect, root placement, message text layout, animation
// style) at the offsets the dialog service and screens read.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/UIMenuWriter.h"

namespace tools {

struct UIDialogSectionDesc {
  std::string package;  // model set (also the package the service loads)
  std::string effect;
  float effectWeight = 0.0f;
  std::string root;  // root placement carrying the message text
  int32_t anchorX = 1, anchorY = 1, alignment = 1;
  float wrapWidth = 400.0f;
  int32_t maxLines = 4;
  std::string font;
  std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
  std::string animationStyle;
  UIMenuDesc menu;        // the choice menu (not in the notifier, button or progress sections)
  UIItemListDesc items;   // the dialog's own items (the progress section's at 96)
  UIItemListDesc footer;  // its text item "footer_text" takes the footer
};

// The sections in block order.
enum UIDialogSection { kDialogButton, kDialogOk, kDialogOkStart, kDialogYesNo, kDialogRetryCancel, kDialogNotifier,
                       kDialogProgress, kDialogSectionCount };

struct UIDialogsDesc {
  UIItemListDesc common;  // items of every dialog but the progress dialog
  std::array<UIDialogSectionDesc, kDialogSectionCount> sections;
};

inline constexpr uint32_t kUIDialogsBlockSize = 3480;
// Where a section starts in the block.
uint32_t UIDialogSectionOffset(UIDialogSection section);

// The block laid out in builder from its start (reserves the whole block).
void PutUIDialogs(TuneBlockBuilder& block, const UIDialogsDesc& desc);
TuneRecord UIDialogsRecord(const UIDialogsDesc& desc);

// The sample "ui/savegame" table: the card format and controller texts,
// and the campaign's card checks, saves, loads and save icon title.
StringTableEntries SampleSaveGameTexts();

// The sample data set's dialogs: the record "uidialogs" (every section
// built from the UI package NAME, the sample screen's package, with the
// message at its "panel" in "sample_font"), that package, and the string
// table "ui/savegame" of the card and controller prompts. The choice menus
// take the pad as the sample menus do (up and down move, cross selects):
// the OK dialogs' one item ("OK") dismisses the dialog, the yes/no dialog's
// two ("YES", "NO") and the retry/cancel dialog's answer yes and no. Each
// item is labelled on its own row under the message (the package's
// locators "choice0" and "choice1"), the current one in yellow with a
// marker.
std::vector<ChunkFileResource> SampleUIDialogs(const std::string& package);

}  // namespace tools
