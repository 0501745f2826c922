#include "sp/save/SavePrompts.h"

#include "foundation/Symbol.h"
#include "game/menus/ScreenSets.h"
#include "game/player/PlayerInput.h"
#include "platform/RumbleManager.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveTexts.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "world/services/WorldState.h"

namespace sp {

namespace {

constexpr uint32_t kWorldHeldForSavePrompt = 512;

bool ShowQuestion(const char* textId, bool secondChoice) {
  UIDialogs::SetMessageText(LookupSaveText(textId).CStr());
  return UIDialogs::ShowDialog(UIDialogs::kDialogYesNo, secondChoice) != 0;
}

}  // namespace

// ---- 108 ----

UICallback* AskSaveGameTask::Make() { return new AskSaveGameTask(); }

bool AskSaveGameTask::Begin() {
  vrk::SetWorldStateFlags(kWorldHeldForSavePrompt);
  return false;
}

void AskSaveGameTask::End() {
  CloseScreen();
  vrk::ClearWorldStateFlags(kWorldHeldForSavePrompt);
}

bool AskSaveGameTask::Update() {
  switch (state) {
    case kAsk:
      if (UIDialogs::IsDialogActive()) return false;
      if (!ShowQuestion("dialog_asksavegame", true)) return true;
      answer = kNoAnswer;
      state = kWaitAnswer;
      return false;
    case kWaitAnswer:
      if (answer == kNoAnswer) return false;
      UIDialogs::CloseDialog();
      state = answer == kYes ? kWaitDialogs : kAskSure;
      return false;
    case kAskSure:
      if (UIDialogs::IsDialogActive()) return false;
      answer = kNoAnswer;
      if (!ShowQuestion("dialog_asksurenosave", false)) return true;
      state = kWaitSure;
      return false;
    case kWaitSure:
      if (answer == kNoAnswer) return false;
      UIDialogs::CloseDialog();
      // Yes, sure not to save: no save. No: the save screen after all.
      answer = answer == kYes ? kNo : kYes;
      state = kWaitDialogs;
      return false;
    case kWaitDialogs:
      if (UIDialogs::IsDialogActive()) return false;
      state = kOpen;
      return false;
    case kOpen:
    default:
      if (answer == kYes) InGameScreens::PushScreen(vrk::Symbol("igsavescreen"));
      return true;
  }
}

// ---- 109 ----

UICallback* AskSaveProfileTask::Make() { return new AskSaveProfileTask(); }

bool AskSaveProfileTask::Update() {
  if (!shown) {
    if (UIDialogs::IsDialogActive()) return false;
    if (!ShowQuestion("dialog_asksaveprofile", true)) {
      if (parent != nullptr) parent->answer = kNo;
      return true;
    }
    shown = true;
    answer = kNoAnswer;
    return false;
  }
  if (answer == kNoAnswer) return false;
  if (!closed) {
    UIDialogs::CloseDialog();
    closed = true;
  }
  if (UIDialogs::IsDialogActive()) return false;
  if (parent != nullptr) parent->answer = answer == kYes ? kYes : kNo;
  UIDialogs::Poll();
  return true;
}

// ---- 200 ----

UICallback* EndGameFlowHandler::Make() { return new EndGameFlowHandler(); }

bool EndGameFlowHandler::Update() {
  if (RumbleManager* rumble = GetRumbleManager()) rumble->StopAll();
  GameFlowManager* manager = GameFlowManager::Get();
  if (GlobalState* global = manager != nullptr ? manager->GetGlobalState() : nullptr) global->RequestEndOfFlow();
  if (HUDManager* hud = HUDManager::Get()) {
    hud->Update(0.001f);
    hud->SwitchToScreen(vrk::Symbol(), nullptr);
  }
  if (game::PlayerControls* controls = game::GetPlayerControls()) controls->SetControlScheme(0);
  return true;
}

void RegisterSavePrompts() {
  UIEventRegistry::Register(kAskSaveGameEvent, &AskSaveGameTask::Make);
  UIEventRegistry::Register(kAskSaveProfileEvent, &AskSaveProfileTask::Make);
  UIEventRegistry::Register(kEndGameFlowEvent, &EndGameFlowHandler::Make);
}

}  // namespace sp
