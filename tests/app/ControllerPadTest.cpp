// The engine's DualShock 2 pads: the round dead zone of the sticks, buttons
// that change on the frame they move, pressures, a pad unplugged or in
// digital mode, the motor bytes, and the pad driver's module.
#include <cmath>

#include "ControllerTestRig.h"
#include "console/sif/Sif.h"

namespace controllertest {
namespace {

using namespace console::host;

class ControllerPadTest : public ControllerRig {};

TEST_F(ControllerPadTest, SticksHaveARoundDeadZoneAndKeepTheirDirection) {
  struct Case {
    int x, y;
    float ax, ay;
  };
  const Case cases[] = {
      {128, 128, 0, 0},         {168, 128, 0, 0},          // inside the dead zone's radius 40
      {255, 128, 1, 0},         {0, 128, -1, 0},           // full deflection (clamped at 1)
      {255, 255, 0.70710677f, 0.70710677f},               // the corner keeps its direction
      {208, 128, 40.0f / 87, 0}, {128, 48, 0, -40.0f / 87},  // radius 80: part way
  };
  RunOnEe([&] {
    StartInput();
    PlugAndSettle();
    for (const Case& c : cases) {
      pads.Stick(kPadLeftX, c.x, c.y);
      pads.Stick(kPadRightX, c.y, c.x);  // the right stick swapped, on axes 2 and 3
      Poll();
      ASSERT_TRUE(Pad().IsConnected());
      EXPECT_NEAR(Pad().GetAxis(0), c.ax, 1e-6) << c.x << "," << c.y;
      EXPECT_NEAR(Pad().GetAxis(1), c.ay, 1e-6) << c.x << "," << c.y;
      EXPECT_NEAR(Pad().GetAxis(2), c.ay, 1e-6) << c.x << "," << c.y;
      EXPECT_NEAR(Pad().GetAxis(3), c.ax, 1e-6) << c.x << "," << c.y;
    }
    StopInput();
  });
}

TEST_F(ControllerPadTest, ButtonsChangeOnTheFrameTheyMoveAndUnpluggingReleasesThem) {
  RunOnEe([&] {
    StartInput();
    PlugAndSettle();
    pads.Press(kPadCross, true);  // game button 5
    Poll();
    EXPECT_TRUE(Pad().IsButtonDown(5));
    EXPECT_TRUE(Pad().IsButtonChanged(5));
    EXPECT_FALSE(Pad().IsButtonDown(6));
    Poll();
    EXPECT_TRUE(Pad().IsButtonDown(5));
    EXPECT_FALSE(Pad().IsButtonChanged(5)) << "held: changed on the first frame only";
    pads.Press(kPadCross, false);
    Poll();
    EXPECT_FALSE(Pad().IsButtonDown(5));
    EXPECT_TRUE(Pad().IsButtonChanged(5));

    pads.Press(kPadStart, true);  // game button 12
    pads.Stick(kPadLeftX, 255, 128);
    Poll();
    ASSERT_TRUE(Pad().IsButtonDown(12));
    pads.Unplug();
    Poll();
    EXPECT_FALSE(Pad().IsConnected());
    EXPECT_FALSE(Pad().IsButtonDown(12));
    EXPECT_TRUE(Pad().IsButtonChanged(12)) << "one frame with the button changed and up";
    EXPECT_EQ(Pad().GetAxis(0), 0.0f);
    Poll();
    EXPECT_FALSE(Pad().IsButtonChanged(12));
    StopInput();
  });
}

TEST_F(ControllerPadTest, PressuresComeFromTheirChannelsOrFromTheButton) {
  RunOnEe([&] {
    StartInput();
    PlugAndSettle();
    pads.Press(kPadCross, true);
    pads.ports[0].channels[kPadPressCross] = 51;
    pads.Press(kPadStart, true);  // start has no pressure channel
    Poll();
    EXPECT_FLOAT_EQ(Pad().GetPressure(5), 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(Pad().GetPressure(12), 1.0f);
    EXPECT_FLOAT_EQ(Pad().GetPressure(4), 0.0f);
    EXPECT_FLOAT_EQ(Pad().GetPressure(16), 0.0f) << "no button 16";
    // A pad in digital mode reports no sticks: it reads as released (once set
    // up again, and while it is).
    pads.ports[0].analog = false;
    Poll();
    EXPECT_FALSE(Pad().IsConnected());
    Poll();
    EXPECT_FALSE(Pad().IsConnected());
    EXPECT_FALSE(Pad().GetPort()->ReportsChannel(kPadLeftX));
    EXPECT_FALSE(Pad().IsButtonDown(5));
    EXPECT_FLOAT_EQ(Pad().GetPressure(5), 0.0f);
    StopInput();
  });
}

TEST_F(ControllerPadTest, AnyInputCountsPositiveAxesOnly) {
  RunOnEe([&] {
    StartInput();
    PlugAndSettle();
    Poll();
    EXPECT_FALSE(Pad().IsAnyInput());
    pads.Stick(kPadLeftX, 128 - 40 - 79, 128);  // about -0.9
    Poll();
    EXPECT_LT(Pad().GetAxis(0), -0.85f);
    EXPECT_FALSE(Pad().IsAnyInput()) << "a signed comparison";
    pads.Stick(kPadLeftX, 128 + 40 + 18, 128);  // about 0.2
    Poll();
    EXPECT_TRUE(Pad().IsAnyInput());
    pads.Stick(kPadLeftX, 128, 128);
    pads.Press(kPadSquare, true);
    Poll();
    EXPECT_TRUE(Pad().IsAnyButtonDown());
    EXPECT_TRUE(Pad().IsAnyInput());
    StopInput();
  });
}

TEST_F(ControllerPadTest, MotorBytesAreSentOnlyWhenTheyChange) {
  RunOnEe([&] {
    StartInput();
    PlugAndSettle();
    Poll();
    pads.motors.clear();
    Pad().SetSmallMotor(0, true);
    Pad().SetBigMotor(0, 0.5f);
    Pad().SetBigMotor(1, 0.9f);  // only index 0 exists
    Poll();
    ASSERT_EQ(pads.motors.size(), 1u);
    EXPECT_TRUE(pads.motors[0].small);
    EXPECT_EQ(pads.motors[0].big, 127) << "trunc(0.5 x 255)";
    Poll();
    EXPECT_EQ(pads.motors.size(), 1u) << "unchanged bytes are not sent again";
    Pad().SetBigMotor(0, 7.0f);  // held to full
    Pad().SetSmallMotor(0, false);
    Poll();
    ASSERT_EQ(pads.motors.size(), 2u);
    EXPECT_FALSE(pads.motors[1].small);
    EXPECT_EQ(pads.motors[1].big, 255);
    StopInput();
  });
}

TEST_F(ControllerPadTest, ThePadSystemLoadsItsDriverAndPortsByMode) {
  RunOnEe([&] {
    StartInput(0);
    EXPECT_GT(sceSifSearchModuleByName("ds2u_s1"), 0);
    EXPECT_EQ(PadInput::GetPadSystem()->GetPad(1), nullptr);
    PS2PadPort* port = Pad().GetPort();
    EXPECT_TRUE(port->IsOpen());
    EXPECT_GE(port->GetSocket(), 0);
    StopInput();
    EXPECT_LT(sceSifSearchModuleByName("ds2u_s1"), 0) << "unloaded with the pad system";

    StartInput(1);
    EXPECT_GT(sceSifSearchModuleByName("ds2u_d"), 0);
    ASSERT_NE(PadInput::GetPadSystem()->GetPad(1), nullptr);
    pads.Plug(1);
    pads.Press(kPadTriangle, true, 1);
    Poll();
    Poll();
    EXPECT_FALSE(Pad().IsConnected());
    EXPECT_TRUE(PadInput::GetPadSystem()->GetPad(1)->IsButtonDown(4));
    StopInput();
  });
}

}  // namespace
}  // namespace controllertest
