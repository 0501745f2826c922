#include "app/ControllerMonitor.h"

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIElement.h"

namespace {

using controllertest::ControllerRig;
using controllertest::RunOnEe;

constexpr int32_t kRemoved = ControllerMonitor::kControllerRemovedEvent;

// A screen whose activity the test sets.
struct Screen : UIElement {
  bool active = true;
  bool IsActive() const override { return active; }
};
UIElement* NewScreen(void*, void*, const UIRecord&) { return new Screen; }
const vrk::Symbol& ScreenType() {
  static const vrk::Symbol* type = new vrk::Symbol("controllermonitortestscreen");
  return *type;
}

// The message's handler stays until it is taken away.
struct Message : UICallback {
  bool Begin() override { return false; }
  bool Update() override { return false; }
};
UICallback* NewMessage() {
  auto* message = new Message;
  message->eventId = kRemoved;
  return message;
}

class ControllerMonitorTest : public ControllerRig {
 protected:
  void Start(bool plugged = true) {
    StartInput();
    UIEventRegistry::Create();
    UIEventRegistry::Register(kRemoved, &NewMessage);
    HUDManager::Create();
    HUDManager::AddHUDType(ScreenType(), &NewScreen);
    ControllerMonitor::Create();
    if (!plugged) return;
    PlugAndSettle();
    // Frames of no time until the pad answers: the monitor has seen it.
    for (int i = 0; i < 4 && !ControllerMonitor::Get()->HasSeenPad(); ++i) {
      Poll();
      ControllerMonitor::Get()->Update(0.0f);
    }
  }
  void Stop() {
    ControllerMonitor::Destroy();
    HUDManager::Destroy();
    UIEventRegistry::Destroy();
    StopInput();
  }
  // Frames of a quarter second: the pads, then the monitor, as each frame
  // runs them.
  static void Run(float seconds) {
    for (float t = 0.0f; t < seconds; t += 0.25f) {
      Poll();
      ControllerMonitor::Get()->Update(0.25f);
    }
  }
  static bool Shown() { return UIEventRegistry::IsActive(kRemoved); }
};

TEST_F(ControllerMonitorTest, APulledControllerIsReportedAtTheNextCheck) {
  RunOnEe([&] {
    Start();
    ControllerMonitor* m = ControllerMonitor::Get();
    Run(1.25f);
    EXPECT_EQ(m->GetState(), ControllerMonitor::kConnected);
    EXPECT_FALSE(Shown());

    pads.Unplug();
    Run(0.75f);
    EXPECT_FALSE(Shown()) << "checked once a second";
    Run(0.5f);  // the first frame after the second is up
    EXPECT_EQ(m->GetState(), ControllerMonitor::kDisconnected);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), kRemoved);

    // Plugged back in with nothing suppressing: the message is its own
    // handler's to close.
    pads.Plug();
    Run(1.5f);
    EXPECT_EQ(m->GetState(), ControllerMonitor::kConnected);
    EXPECT_TRUE(Shown());
    Stop();
  });
}

TEST_F(ControllerMonitorTest, SuppressingScreensAndRefusingHudScreensKeepTheMessageAway) {
  RunOnEe([&] {
    Start();
    ControllerMonitor* m = ControllerMonitor::Get();
    pads.Unplug();

    m->Suppress();
    m->Suppress();
    Run(2.0f);
    EXPECT_EQ(m->GetState(), ControllerMonitor::kDisconnected);
    EXPECT_FALSE(Shown());
    m->Unsuppress();
    Run(1.0f);
    EXPECT_FALSE(Shown()) << "still suppressed once";
    m->Unsuppress();
    EXPECT_EQ(m->GetState(), ControllerMonitor::kUnknown);
    EXPECT_FLOAT_EQ(m->GetCountdown(), 1.0f);

    ASSERT_NE(HUDManager::Get()->PushScreen(ScreenType()), 0);
    auto* screen = static_cast<Screen*>(HUDManager::Get()->GetTopScreen());
    screen->active = false;
    Run(2.0f);
    EXPECT_FALSE(Shown()) << "the HUD's top screen is not active";
    screen->active = true;
    UIDialogs::GetBusyCounter().Acquire();  // a notifier is up
    Run(2.0f);
    EXPECT_FALSE(Shown()) << "a notifier holds the busy counter";
    UIDialogs::GetBusyCounter().Release();
    screen->active = false;
    screen->active = true;
    Run(0.25f);
    EXPECT_TRUE(Shown());
    HUDManager::Get()->PopScreen();
    Stop();
  });
}

TEST_F(ControllerMonitorTest, PluggedBackUnderASuppressingScreenTheMonitorTakesTheMessageAway) {
  RunOnEe([&] {
    Start();
    ControllerMonitor* m = ControllerMonitor::Get();
    pads.Unplug();
    Run(1.25f);
    ASSERT_TRUE(Shown());
    m->Suppress();  // a screen that handles the controller opens
    Run(1.25f);
    EXPECT_TRUE(Shown()) << "still out: the message stays";
    pads.Plug();
    Run(1.25f);
    EXPECT_FALSE(Shown());
    Stop();
  });
}

// A run that never had a pad is not asked to reconnect one; once a pad has
// been there, its going is reported.
TEST_F(ControllerMonitorTest, WithoutAPadEverPluggedNothingAsksForItBack) {
  RunOnEe([&] {
    Start(false);
    ControllerMonitor* m = ControllerMonitor::Get();
    Run(3.0f);
    EXPECT_EQ(m->GetState(), ControllerMonitor::kDisconnected);
    EXPECT_FALSE(m->HasSeenPad());
    EXPECT_FALSE(Shown());
    PlugAndSettle();
    Run(1.25f);
    EXPECT_TRUE(m->HasSeenPad());
    EXPECT_FALSE(Shown()) << "a pad plugged in for the first time is not gone";
    pads.Unplug();
    Run(1.25f);
    EXPECT_TRUE(Shown());
    Stop();
  });
}

}  // namespace
