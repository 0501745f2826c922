// campaign's small UI event handlers around saving: the save-or-not prompt
// when a map is entered (108), the save-the-profile prompt (109), and the
// end of the game flow after the idle time-out (200). Texts come from
// "ui/savegame"; a dialog's answer arrives in the answer word (1 yes, 2 no).
#pragma once
#include <cstdint>

#include "ui/UIEventRegistry.h"

namespace sp {

enum SavePromptEvent : int32_t {
  kAskSaveGameEvent = 108,
  kAskSaveProfileEvent = 109,
  kEndGameFlowEvent = 200,
};

// 108: "dialog_asksavegame"; a no asks "dialog_asksurenosave". Yes, or no
// and then no again, opens the save screen. The world is held (world-state
// flag 512) from the raise until the handler ends.
class AskSaveGameTask : public UICallback {
 public:
  enum State : int32_t { kAsk = 0, kWaitAnswer = 1, kAskSure = 2, kWaitSure = 3, kWaitDialogs = 4, kOpen = 5 };

  AskSaveGameTask() : UICallback(kAskSaveGameEvent) {}
  static UICallback* Make();
  bool Begin() override;
  bool Update() override;
  void End() override;

  int32_t state = kAsk;
};

// 109: "dialog_asksaveprofile"; the parent hears 1 for yes, 2 otherwise.
class AskSaveProfileTask : public UICallback {
 public:
  AskSaveProfileTask() : UICallback(kAskSaveProfileEvent) {}
  static UICallback* Make();
  bool Begin() override { return false; }
  bool Update() override;

  bool shown = false;
  bool closed = false;
};

// 200: ends the running game flow: rumble stopped, the flow asked to end,
// the HUD emptied, no controls active.
class EndGameFlowHandler : public UICallback {
 public:
  EndGameFlowHandler() : UICallback(kEndGameFlowEvent) {}
  static UICallback* Make();
  bool Begin() override { return false; }
  bool Update() override;
};

// Registers 108, 109 and 200.
void RegisterSavePrompts();

}  // namespace sp
