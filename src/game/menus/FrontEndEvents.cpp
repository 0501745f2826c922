#include "game/menus/FrontEndEvents.h"

#include "foundation/RefObject.h"
#include "foundation/UTF8String.h"
#include "game/core/GameSounds.h"
#include "game/core/MovieQueue.h"
#include "game/menus/ScreenSets.h"
#include "platform/ControllerDevice.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "platform/PadInput.h"
#include "platform/RumbleManager.h"
#include "platform/StringTable.h"
#include "render/textures/TextMacros.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"

namespace {

constexpr const char* kSaveGameTable = "ui/savegame";
constexpr const char* kHudTable = "ui/hud";

vrk::RefPtr<vrk::StringTable> FindTable(const char* name) {
  vrk::StringTableType* type = vrk::StringTableType::s_instance;
  return vrk::RefPtr<vrk::StringTable>(type ? vrk::FindStringTable(type, vrk::Symbol(name)) : nullptr);
}

// Hands the key's text, escapes expanded, to the dialog service; a key
// the table lacks leaves the message empty.
void SetMessage(const vrk::StringTable* table, const char* key) {
  vrk::UTF8String text;
  if (table && table->Lookup(vrk::Symbol(key), text)) {
    UIDialogs::SetMessageText(ExpandTextEscapes(text.Bytes()).CStr());
  } else {
    UIDialogs::SetMessageText("");
  }
}

// Sets the text and shows the dialog: nonzero when shown.
int32_t Show(const char* table, const char* key, const char* dialog) {
  const vrk::RefPtr<vrk::StringTable> found = FindTable(table);
  SetMessage(found.Get(), key);
  return UIDialogs::ShowDialog(dialog);
}

MemoryUnitDevice* CardAt(int32_t port) {
  FileSystem* fs = GetFileSystem();
  return fs ? fs->GetCardDevice(port) : nullptr;
}

// The card's format with the game's sounds and rumble held for the time
// it takes (the card call blocks the frame).
bool FormatQuietly(MemoryUnitDevice& card) {
  PauseGameSounds(1);
  RumbleManager* rumble = GetRumbleManager();
  const bool rumbleOn = rumble && rumble->IsEnabled();
  if (rumble) rumble->Disable();
  const bool formatted = card.Format();
  if (rumble && rumbleOn) rumble->Enable();
  PauseGameSounds(0);
  return formatted;
}

LeaveMatchHandler::LeaveHook s_leaveHook = nullptr;

}  // namespace

// ---- memory-card format ----

UICallback* MemoryCardFormatHandler::Make() { return new MemoryCardFormatHandler(); }

bool MemoryCardFormatHandler::Begin() {
  UIEventRegistry* registry = UIEventRegistry::Get();
  device = registry ? registry->argument : 0;
  return false;
}

void MemoryCardFormatHandler::TellParent(int32_t value) {
  if (parent) parent->answer = value;
}

bool MemoryCardFormatHandler::Update() {
  MemoryUnitDevice* card = CardAt(device);
  const int32_t status = card ? card->GetState() : MemoryUnitDevice::kNoCard;
  const bool present = status == MemoryUnitDevice::kUnformatted || status == MemoryUnitDevice::kReady;
  const bool unformatted = status == MemoryUnitDevice::kUnformatted;
  timer += UIEventRegistry::GetFrameTime();
  bool again = true;
  bool finished = false;
  // Each state runs at most once a frame: the chains 1 -> 2 and 4 -> 5/6
  // go on at once, nothing loops back.
  for (int guard = 0; again && !finished && guard < 3; ++guard) {
    again = false;
    finished = Step(present, unformatted, again);
  }
  return finished;
}

bool MemoryCardFormatHandler::Step(bool present, bool unformatted, bool& again) {
  const bool card = present && unformatted;
  switch (state) {
    case kAsk:
      if (!card) break;
      if (UIDialogs::IsDialogActive()) return false;
      if (HUDManager* hud = HUDManager::Get()) hud->SetScreensHidden(false);
      if (!Show(kSaveGameTable, "memunit_unformatted", UIDialogs::kDialogYesNo)) break;
      state = kWaitAnswer;
      return false;
    case kWaitAnswer:
      if (!card) {
        TellParent(kNo);
        UIDialogs::CloseDialog();
        return true;
      }
      if (answer == kNoAnswer) return false;
      UIDialogs::DismissDialog();
      if (answer == kNo) break;
      if (answer != kYes) return false;
      state = kShowFormatting;
      again = true;
      return false;
    case kShowFormatting:
      if (!card) {
        UIDialogs::DismissDialog();
        state = kShowFailure;
        return false;
      }
      if (UIDialogs::IsDialogActive()) return false;
      Show(kSaveGameTable, "memunit_formatting", UIDialogs::kNotifier);
      timer = 0.0f;
      state = kLetNotifierAppear;
      return false;
    case kLetNotifierAppear:
      if (timer > kNotifierDelay) state = kFormat;
      return false;
    case kFormat: {
      bool formatted = false;
      if (card) {
        formatted = FormatQuietly(*CardAt(device));
        UIDialogs::DismissDialog();
      }
      state = formatted ? kShowSuccess : kShowFailure;
      again = true;
      return false;
    }
    case kShowSuccess:
      if (UIDialogs::IsDialogActive()) return false;
      answer = kYes;
      if (Show(kSaveGameTable, "memunit_formatsuccess", UIDialogs::kNotifier)) {
        timer = 0.0f;
        state = kSuccessShown;
        return false;
      }
      // Without a parent it tries again, unless no dialog can ever show.
      if (!parent) return !UIDialogs::IsReady();
      parent->answer = kYes;
      parent->parentFlag = 1;
      return true;
    case kShowFailure:
      if (UIDialogs::IsDialogActive()) return false;
      answer = kNo;
      if (Show(kSaveGameTable, "memunit_formatfailed", UIDialogs::kDialogOk)) {
        state = kFailureShown;
        return false;
      }
      if (!parent && UIDialogs::IsReady()) return false;
      break;
    case kSuccessShown:
      if (timer < kSuccessSeconds) return false;
      UIDialogs::DismissDialog();
      TellParent(kYes);
      return true;
    case kFailureShown:
      if (UIDialogs::IsDialogActive()) return false;
      TellParent(answer == kYes ? kYes : kNo);
      return true;
    default:
      break;
  }
  // Every way out that is not a format: the parent hears no.
  TellParent(kNo);
  return true;
}

// ---- controller removed ----

UICallback* ControllerRemovedHandler::Make() { return new ControllerRemovedHandler(); }

bool ControllerRemovedHandler::Update() {
  if (depth != 0) return UIDialogs::GetDialogDepth() < depth;
  ControllerDevice* pad = PadInput::GetDevice();
  if (pad && pad->IsConnected()) return true;
  const vrk::RefPtr<vrk::StringTable> table = FindTable(kSaveGameTable);
  // Without the texts the prompt is tried again next frame.
  if (!table) return false;
  SetMessage(table.Get(), "controller_invalid");
  UIDialogs::ShowDialog(UIDialogs::kDialogOk);
  depth = UIDialogs::GetDialogDepth();
  return false;
}

void ControllerRemovedHandler::End() {
  if (game::MovieQueue* movies = game::MovieQueue::Get()) movies->SetHold(false);
}

// ---- leaving the match ----

UICallback* LeaveMatchHandler::Make() { return new LeaveMatchHandler(); }
void LeaveMatchHandler::SetLeaveHook(LeaveHook hook) { s_leaveHook = hook; }

void LeaveMatchHandler::Leave() {
  if (RumbleManager* rumble = GetRumbleManager()) rumble->StopAll();
  UIDialogs::CloseDialog();
  InGameScreens::PopScreen();
  if (s_leaveHook) s_leaveHook();
}

bool LeaveMatchHandler::Update() {
  Leave();
  return true;
}

UICallback* AskLeaveMatchHandler::Make() { return new AskLeaveMatchHandler(); }

bool AskLeaveMatchHandler::Update() {
  if (firstFrame) {
    if (UIDialogs::IsDialogActive()) return false;
    firstFrame = 0;
    const vrk::RefPtr<vrk::StringTable> table = FindTable(kHudTable);
    if (!table) return true;
    SetMessage(table.Get(), "dialog_ask_quit_mp");
    UIDialogs::ShowDialog(UIDialogs::kDialogYesNo);
    return false;
  }
  if (answer == kNoAnswer) return false;
  UIDialogs::DismissDialog();
  if (answer == kYes) Leave();
  return true;
}

// ---- registration ----

void FrontEndEvents::Register() {
  if (!UIEventRegistry::Get()) return;
  UIEventRegistry::Register(kFormatCardEvent, &MemoryCardFormatHandler::Make);
  UIEventRegistry::Register(kControllerRemovedEvent, &ControllerRemovedHandler::Make);
}

void LeaveMatchEvents::Register() {
  if (!UIEventRegistry::Get()) return;
  UIEventRegistry::Register(kLeaveMatchEvent, &LeaveMatchHandler::Make);
  UIEventRegistry::Register(kAskLeaveMatchEvent, &AskLeaveMatchHandler::Make);
}
