#include "game/menus/ScreenSetHandlers.h"

#include "foundation/DebugOutput.h"
#include "game/menus/ScreenSets.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"

bool OpenSharedScreenHandler::Update() {
  HUDManager* hud = HUDManager::Get();
  if (!exitRequested) {
    exiting_ = hud ? hud->PeekTopScreen() : nullptr;
    if (exiting_) exiting_->Exit(false);
    exitRequested = 1;
    return false;
  }
  // The screen that was exiting may have been popped meanwhile: only a
  // screen still on the stack is asked.
  if (exiting_ && hud && hud->PeekTopScreen() == exiting_ && !exiting_->IsExited()) return false;
  // The run's log tells which settings screen an event opened.
  const bool opened = SharedScreens::PushScreen(vrk::Symbol(screen_)) != 0;
  vrk::GetDebugStream().Printf("UI event %d: %s %s\n", static_cast<int>(eventId), screen_,
                               opened ? "opened" : "not opened");
  return true;
}

UICallback* OpenOptionsHandler::Make() { return new OpenOptionsHandler(); }
UICallback* OpenControlsHandler::Make() { return new OpenControlsHandler(); }
UICallback* OpenFriendsHandler::Make() { return new OpenFriendsHandler(); }
UICallback* CloseInGameScreenHandler::Make() { return new CloseInGameScreenHandler(); }

bool OpenFriendsHandler::Update() {
  SharedScreens::PushNetScreen(vrk::Symbol("netfriendsscreen"));
  return true;
}

bool CloseInGameScreenHandler::Update() {
  InGameScreens::PopScreen();
  return true;
}
