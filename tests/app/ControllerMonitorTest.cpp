#include "app/ControllerMonitor.h"

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIScreen.h"

namespace {

using controllertest::ControllerRig;
using controllertest::RunOnEe;

constexpr int32_t kRemoved = ControllerMonitor::kControllerRemovedEvent;

struct Screen : UIScreen {
  bool allows = true;
  bool AllowsSystemMessages() const override { return allows; }
};

class ControllerMonitorTest : public ControllerRig {
 protected:
  void Start() {
    StartInput();
    UIEventRegistry::Create();
    UIEventRegistry::Register(kRemoved, nullptr);
    HUDManager::Create();
    ControllerMonitor::Create();
    PlugAndSettle();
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

    Screen screen;
    screen.allows = false;
    HUDManager::Get()->PushScreen(&screen);
    Run(2.0f);
    EXPECT_FALSE(Shown()) << "the HUD's top screen refuses system messages";
    screen.allows = true;
    Run(0.25f);
    EXPECT_TRUE(Shown());
    HUDManager::Get()->RemoveScreen(&screen);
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

}  // namespace
