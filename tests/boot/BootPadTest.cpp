// A pad plugged into the console reaches a program booted in-process as it
// reaches one started from main: the controller modules are loaded, the pad
// shows as connected, its buttons are read, and pulling it out is noticed.
#include <gtest/gtest.h>

#include <filesystem>

#include "SampleDisc.h"
#include "app/ControllerMonitor.h"
#include "app/GameApplication.h"
#include "console/host/Pads.h"
#include "console/pad/Pads.h"
#include "platform/PadInput.h"
#include "platform/PS2Pad.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"

namespace {

namespace fs = std::filesystem;

TEST(BootPad, APluggedPadIsConnectedReadAndMissedWhenPulledOut) {
  const fs::path host = boot_test::UseSampleDisc("vx_boot_pad");
  console::test::FakePads pads;
  pads.Plug();
  console::pad::SetPadSource(&pads);
  console::test::RunOnEe([&] {
    GameApplication* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);
    // Past the monitor's check interval, a frame at a time.
    auto run = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        app->RunUpdateSteps(1.0f / 60.0f, 0);
        ++g_frameCounter;
      }
    };
    run(70);
    ASSERT_NE(PadInput::GetPad(), nullptr);
    EXPECT_TRUE(PadInput::GetPad()->IsConnected());
    ASSERT_NE(ControllerMonitor::Get(), nullptr);
    EXPECT_EQ(ControllerMonitor::Get()->GetState(), ControllerMonitor::kConnected);

    pads.Press(console::host::kPadCross, true);
    run(1);
    EXPECT_TRUE(PadInput::GetPad()->IsAnyButtonDown());
    pads.Press(console::host::kPadCross, false);

    pads.Unplug();
    run(70);
    EXPECT_FALSE(PadInput::GetPad()->IsConnected());
    EXPECT_EQ(ControllerMonitor::Get()->GetState(), ControllerMonitor::kDisconnected);
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  console::pad::SetPadSource(nullptr);
  fs::remove_all(host);
}

}  // namespace
