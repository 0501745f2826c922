// The game's dialogs: one dialog at a time is active; the message dialog
// shows a text the caller sets.
#pragma once
#include <cstdint>

#include "foundation/String.h"

struct UIDialogRecord {
  const char* name;
  uint32_t fadeColour;  // packed 0xAABBGGRR: what the HUD fades to behind it
};

namespace UIDialogs {
// The message dialog of system messages ("dvd_removed" ...).
extern const UIDialogRecord kMessageDialog;

void Init();
void Shutdown();
bool IsDialogActive();
// The active dialog, or null.
const UIDialogRecord* GetActiveDialog();
// Closes the active dialog; nothing when none is active.
void CloseDialog();
void SetMessageText(const vrk::String& text);
const vrk::String& GetMessageText();
void ShowDialog(const UIDialogRecord& dialog, int32_t option);
// The answer the user gave the dialogs: 0 none yet, 1 yes / ok, 2 no.
void SetAnswer(bool yes);
int32_t GetAnswer();
}  // namespace UIDialogs

// The text of a text id from the UI string table; until a table is loaded,
// the id's own name.
vrk::String LookupUIText(const char* textId);
