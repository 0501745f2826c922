// The UI event handlers that open and close the shared and in-game screens.
// The options and controls handlers let the menu that raised the event play
// its exit animation before the settings screen goes on top of it (the menu
// stays below, deactivated).
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "ui/UIEventRegistry.h"

class UIElement;

enum ScreenSetEvent : int32_t {
  kOpenControlsEvent = 501,
  kOpenOptionsEvent = 503,
  kCloseInGameScreenEvent = 505,
  kOpenFriendsEvent = 510,
};

// Exits the top screen, waits until it has exited, then pushes a shared
// screen.
class OpenSharedScreenHandler : public UICallback {
 public:
  OpenSharedScreenHandler(int32_t id, const char* screen) : UICallback(id), screen_(screen) {}
  bool Begin() override { return false; }
  bool Update() override;

  uint8_t exitRequested = 0;

 private:
  const char* screen_;
  UIElement* exiting_ = nullptr;
};

class OpenOptionsHandler : public OpenSharedScreenHandler {
 public:
  OpenOptionsHandler() : OpenSharedScreenHandler(kOpenOptionsEvent, "optionsscreen") {}
  static UICallback* Make();
};

class OpenControlsHandler : public OpenSharedScreenHandler {
 public:
  OpenControlsHandler() : OpenSharedScreenHandler(kOpenControlsEvent, "controlsscreen") {}
  static UICallback* Make();
};

class OpenFriendsHandler : public UICallback {
 public:
  OpenFriendsHandler() : UICallback(kOpenFriendsEvent) {}
  static UICallback* Make();
  bool Begin() override { return false; }
  bool Update() override;
};

class CloseInGameScreenHandler : public UICallback {
 public:
  CloseInGameScreenHandler() : UICallback(kCloseInGameScreenEvent) {}
  static UICallback* Make();
  bool Begin() override { return false; }
  bool Update() override;
};
