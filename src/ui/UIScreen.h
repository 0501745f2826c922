// A screen of the UI (the HUD's screens among them): what the rest of the
// game asks of the screen that is shown on top.
#pragma once

class UIScreen {
 public:
  virtual ~UIScreen() = default;
  // Whether system messages (a removed controller, a removed memory card)
  // may be shown over this screen.
  virtual bool AllowsSystemMessages() const { return true; }
  // One frame of the HUD's step while the screen is on the stack.
  virtual void Update(float) {}
};
