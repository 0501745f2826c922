// The small dialog conversations the front end and the game raise as UI
// events: offering to format an unformatted memory card (100), asking for
// the controller back (105), and leaving a running match at once (200) or
// after asking (201). Each handler shows its dialogs through the dialog
// service with texts from "ui/savegame" or "ui/hud" and waits frame by
// frame.
#pragma once
#include <cstdint>

#include "ui/UIEventRegistry.h"

enum FrontEndEvent : int32_t {
  kFormatCardEvent = 100,
  kControllerRemovedEvent = 105,
  kLeaveMatchEvent = 200,
  kAskLeaveMatchEvent = 201,
};

// Event 100: the card at the registry's argument (its port) is offered
// formatting. Whoever raised it learns the outcome through its parent's
// answer: 1 formatted, 2 anything else.
class MemoryCardFormatHandler : public UICallback {
 public:
  enum State : int32_t {
    kAsk = 0,
    kWaitAnswer = 1,
    kShowFormatting = 2,
    kLetNotifierAppear = 3,
    kFormat = 4,
    kShowSuccess = 5,
    kShowFailure = 6,
    kSuccessShown = 7,
    kFailureShown = 8,
  };
  static constexpr float kNotifierDelay = 0.25f;
  static constexpr float kSuccessSeconds = 3.0f;

  MemoryCardFormatHandler() : UICallback(kFormatCardEvent) {}
  static UICallback* Make();
  bool Begin() override;
  bool Update() override;
  void End() override {}

  int32_t state = kAsk;
  int32_t device = 0;
  float timer = 0.0f;

 private:
  // One step of the state machine; true when finished. `again` asks for
  // the next state to run in the same frame.
  bool Step(bool present, bool unformatted, bool& again);
  void TellParent(int32_t answer);
};

// Event 105: shows "controller_invalid" until that dialog has gone; ends at
// once when the controller is connected again.
class ControllerRemovedHandler : public UICallback {
 public:
  ControllerRemovedHandler() : UICallback(kControllerRemovedEvent) {}
  static UICallback* Make();
  bool Begin() override { return false; }
  bool Update() override;
  // Lets queued movies play again.
  void End() override;

  uint8_t depth = 0;
};

// Event 200: leaves the running match now.
class LeaveMatchHandler : public UICallback {
 public:
  // What leaving asks of the program: the map state leaves the running
  // map and the player's input goes back to no scheme.
  using LeaveHook = void (*)();

  explicit LeaveMatchHandler(int32_t id = kLeaveMatchEvent) : UICallback(id) {}
  static UICallback* Make();
  static void SetLeaveHook(LeaveHook hook);
  bool Begin() override { return false; }
  bool Update() override;

 protected:
  static void Leave();
};

// Event 201: asks "dialog_ask_quit_mp" first (once no other dialog is
// shown); yes leaves, no keeps the match.
class AskLeaveMatchHandler : public LeaveMatchHandler {
 public:
  AskLeaveMatchHandler() : LeaveMatchHandler(kAskLeaveMatchEvent) {}
  static UICallback* Make();
  bool Update() override;

  uint8_t firstFrame = 1;
};

// Registers events 100 and 105 (when the registry exists).
namespace FrontEndEvents {
void Register();
}
// Registers events 200 and 201 (when the registry exists).
namespace LeaveMatchEvents {
void Register();
}
