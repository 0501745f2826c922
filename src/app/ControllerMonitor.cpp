#include "app/ControllerMonitor.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/ControllerDevice.h"
#include "platform/PS2Pad.h"
#include "platform/PadInput.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIElement.h"

ControllerMonitor* ControllerMonitor::s_instance = nullptr;

void ControllerMonitor::Create() {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(ControllerMonitor), kCategory);
  if (p) s_instance = ::new (p) ControllerMonitor();
}

void ControllerMonitor::Destroy() {
  if (!s_instance) return;
  s_instance->~ControllerMonitor();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
}

void ControllerMonitor::Update(float dt) {
  // Watched every frame: a pad plugged for less than a check still counts.
  ControllerDevice* pad = PadInput::GetPad();
  if (pad != nullptr && pad->IsConnected()) padSeen_ = true;
  countdown_ -= dt;
  if (countdown_ < 0.0f) {
    ControllerDevice* device = PadInput::GetDevice();
    const int32_t before = state_;
    state_ = device != nullptr && device->IsConnected() ? kConnected : kDisconnected;
    if (before == kDisconnected && state_ == kConnected && padSeen_)
      vrk::GetDebugStream().Printf("controller monitor: the controller is back\n");
    // Missing at a check after a pad was there: a pad just plugged in for
    // the first time is not reported gone by the check before it.
    padLost_ = state_ == kDisconnected && padSeen_;
    countdown_ = kCheckInterval;
  }
  // Notifiers and progress dialogs hold the dialogs' busy counter: the
  // monitor waits for them as for a suppressing screen.
  const bool busy = suppressCount_ > 0 || UIDialogs::GetBusyCounter().IsHeld();
  if (UIEventRegistry::IsActive(kControllerRemovedEvent)) {
    // Plugged back in under a screen that suppresses the message: take it
    // away here; otherwise the message's own handler closes it.
    if (state_ == kConnected && busy) UIEventRegistry::PopTop();
    return;
  }
  if (state_ != kDisconnected || busy || !padLost_) return;
  const HUDManager* hud = HUDManager::Get();
  // A screen still entering or leaving is not interrupted.
  const UIElement* top = hud != nullptr ? hud->GetTopScreen() : nullptr;
  if (top != nullptr && !top->IsActive()) return;
  vrk::GetDebugStream().Printf("controller monitor: the controller is gone; asking for it back\n");
  UIEventRegistry::Dispatch(kControllerRemovedEvent);
}

void ControllerMonitor::Suppress() { ++suppressCount_; }

void ControllerMonitor::Unsuppress() {
  if (--suppressCount_ == 0) {
    state_ = kUnknown;
    padLost_ = false;
    countdown_ = kCheckInterval;
  }
}
