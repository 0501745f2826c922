// The dialog service: puts a modal dialog screen in front of the user by
// its HUD type, keeps its own stack of the dialogs it showed, and holds the
// user's answer (UI events 1 and 2 set it). A caller sets the message,
// shows a dialog, polls GetAnswer each frame, then DismissDialog; Poll
// closes the dialog once its exit animation has ended.
//
// Not ready before Init, or when the "uidialogs" record or the
// "ui/savegame" table is missing: nothing can be shown then.
#pragma once
#include <cstdint>

#include "ui/FixedCounter.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"

class UIElement;
class UIRecord;
namespace vrk {
class StringTable;
class TuneData;
}  // namespace vrk

// What the yes / no and retry / cancel screens give the service: their
// choice menu highlights the second choice first.
class UIDialogChoices {
 public:
  virtual ~UIDialogChoices() = default;
  virtual void SelectSecondChoice() = 0;
};

namespace UIDialogs {
// The dialog types (HUD type names of the dialog screens).
inline constexpr const char* kDialogOk = "uidialogok";
inline constexpr const char* kDialogOkStart = "uidialogokstart";
inline constexpr const char* kDialogYesNo = "uidialogyesno";
inline constexpr const char* kDialogRetryCancel = "uidialogretrycancel";
inline constexpr const char* kDialogButton = "uidialogbutton";
inline constexpr const char* kNotifier = "uinotifier";
inline constexpr const char* kProgressDialog = "uiprogressdialog";

// The colour the HUD fades to behind a system message (the disc-removed
// prompt), packed 0xAABBGGRR.
inline constexpr uint32_t kMessageFadeColour = 0x80000000u;

// The events the service registers when ready.
enum Event : int32_t { kShowYesNoEvent = 1000, kShowOkEvent = 1001, kShowNotifierEvent = 1002, kDismissEvent = 1003 };
enum Answer : int32_t { kNoAnswer = 0, kYes = 1, kNo = 2 };

void Init();
void Shutdown();
bool IsReady();

void SetMessageText(const vrk::UTF8String& text);
void SetMessageText(const char* text);
const vrk::UTF8String& GetMessageText();
// Empty: the next dialog has no footer.
void SetFooterText(const vrk::UTF8String& text);
const vrk::UTF8String& GetFooterText();

// Pushes a dialog screen of type with the record's data block; nonzero
// when shown, 0 when not ready or the push fails (nothing changes then).
// A question kind (yes / no, retry / cancel, button) clears the answer;
// secondChoice highlights the second choice of yes / no and retry / cancel.
int32_t ShowDialog(const vrk::Symbol& type, bool secondChoice = false);
int32_t ShowDialog(const char* type, bool secondChoice = false);

bool IsDialogActive();
// Dialogs shown and not yet closed (0 when not ready).
uint8_t GetDialogDepth();
bool IsProgressShown();
// The text of a shown progress dialog's first text item.
void SetProgressText(const vrk::UTF8String& text);

void SetAnswer(bool yes);
int32_t GetAnswer();

// Starts the top dialog's exit; nonzero at once when it is already
// exiting or exited, 0 when no dialog is shown.
int32_t DismissDialog();
// Closes the top dialog once its exit animation has ended (every frame).
void Poll();
// Closes the top dialog now: runs the close callback once, pops it.
void CloseDialog();
using CloseCallback = void (*)();
void SetCloseCallback(CloseCallback callback);
// Dialog screens call this from their destructors.
void ForgetScreen(const UIElement* screen);

// The controller watch's busy counter: the notifier and the progress
// dialog hold it while they exist (the controller-removed prompt waits
// while it is held).
vrk::FixedCounter& GetBusyCounter();

// The record "uidialogs" and the table "ui/savegame" (null when not ready).
vrk::TuneData* GetDialogRecord();
vrk::StringTable* GetStringTable();
// The data block of the record, checked (invalid when there is none).
const UIRecord& GetDialogBlock();
// True when block holds every section and each section's package name
// ends inside it; false with a report otherwise.
bool CheckBlock(const UIRecord& block);
}  // namespace UIDialogs

// The text of a text id from the dialogs' string table ("ui/savegame");
// the missing-key text when the table lacks it, the id's own name without
// a table.
vrk::String LookupUIText(const char* textId);
