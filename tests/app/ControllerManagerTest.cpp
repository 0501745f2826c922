// Input maps and the controller manager: controls handed out by priority,
// exclusive maps, controls held across a switch until released, axis
// buttons, modifiers, and the response curves of "controller_axis_response".
#include <memory>

#include "ControllerTestRig.h"
#include "platform/ControllerManager.h"
#include "platform/InputMap.h"
#include "tools/ControllerAxisResponseWriter.h"

namespace controllertest {
namespace {

using namespace console::host;

struct MapDeleter {
  void operator()(InputMap* m) const { delete m; }
};
using MapPtr = std::unique_ptr<InputMap, MapDeleter>;

MapPtr NewMap(uint8_t priority) { return MapPtr(new (vrk::kMemInput) InputMap(priority)); }

class ControllerManagerTest : public ControllerRig {
 protected:
  // Input started, the manager made (after any response record), a pad in.
  void Start() {
    CreateControllerManager();
    PlugAndSettle();
  }
  void Stop() {
    DestroyControllerManager();
    StopInput();
  }
  static void Frame() { GetControllerManager()->Update(); }
};

TEST_F(ControllerManagerTest, TheHigherPriorityMapTakesAControlAndReleaseFreesItAfterASwitch) {
  RunOnEe([&] {
    StartInput();
    Start();
    MapPtr low = NewMap(128), high = NewMap(192);
    low->MapControl(1, 5, InputMap::kPlain, 0);
    high->MapControl(7, 5, InputMap::kPlain, 0);
    low->Activate(0);
    high->Activate(0);
    pads.Press(kPadCross, true);  // game button 5
    Frame();
    EXPECT_TRUE(high->IsDown(7));
    EXPECT_TRUE(high->WasPressed(7));
    EXPECT_FALSE(low->IsDown(1)) << "the first map in priority order uses the button";

    high->Deactivate();
    EXPECT_FALSE(high->IsActive());
    EXPECT_FALSE(high->IsDown(7)) << "a map switched off is cleared";
    Frame();
    EXPECT_FALSE(low->IsDown(1)) << "held until the player lets go";
    pads.Press(kPadCross, false);
    Frame();  // the release frame still counts (changed)
    Frame();  // let go: free again
    EXPECT_FALSE(low->IsDown(1));
    EXPECT_FALSE(GetControllerManager()->IsButtonHeld(5));
    pads.Press(kPadCross, true);
    Frame();
    EXPECT_TRUE(low->WasPressed(1));
    high.reset();
    low.reset();
    Stop();
  });
}

TEST_F(ControllerManagerTest, AnExclusiveMapHidesEveryControlFromTheMapsAfterIt) {
  RunOnEe([&] {
    StartInput();
    Start();
    MapPtr game = NewMap(128), menu = NewMap(192);
    game->MapAxis(0, 0);
    game->MapControl(2, 7, InputMap::kPlain, 0);
    game->MapPressure(3, 7);
    menu->MapControl(0, 5, InputMap::kPlain, 0);  // binds nothing the game map binds
    game->Activate(0);
    pads.Stick(kPadLeftX, 255, 128);
    pads.Press(kPadSquare, true);  // game button 7
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(game->GetAxis(0), 1.0f);
    EXPECT_TRUE(game->IsDown(2));
    EXPECT_FLOAT_EQ(game->GetPressure(3), 1.0f);
    menu->Activate(1);
    EXPECT_TRUE(menu->IsActive());
    EXPECT_FLOAT_EQ(game->GetAxis(0), 0.0f);
    EXPECT_FALSE(game->IsDown(2));
    EXPECT_FLOAT_EQ(game->GetPressure(3), 0.0f);
    const ControllerManager::Entry* first = GetControllerManager()->GetEntries().begin();
    EXPECT_EQ(first->map, menu.get()) << "sorted by priority, highest first";
    EXPECT_TRUE(first->exclusive);
    menu->Deactivate();
    pads.Stick(kPadLeftX, 128, 128);
    pads.Press(kPadSquare, false);
    Frame();
    pads.Stick(kPadLeftX, 255, 128);
    Frame();
    EXPECT_FLOAT_EQ(game->GetAxis(0), 1.0f) << "the game map sees the stick again once it was let go";
    menu.reset();
    game.reset();
    Stop();
  });
}

TEST_F(ControllerManagerTest, AxisButtonsPressNearFullDeflectionAndReleaseInsideHalf) {
  // Raw x bytes that give axis values of about 0.897, 0.966, 0.598 and 0.402.
  struct Step {
    int x;
    bool down, changed;
  };
  const Step steps[] = {{246, false, false}, {252, true, true}, {220, true, false}, {203, false, true}};
  RunOnEe([&] {
    StartInput();
    Start();
    MapPtr map = NewMap(128);
    map->MapAxisButtons(10, 11, 0);
    map->MapControl(11, 3, InputMap::kPlain, 0);  // the same id as a d-pad button too
    map->Activate(0);
    for (const Step& s : steps) {
      pads.Stick(kPadLeftX, s.x, 128);
      Frame();
      EXPECT_EQ(map->IsDown(11), s.down) << s.x;
      EXPECT_EQ(map->WasPressed(11), s.down && s.changed) << s.x;
      EXPECT_EQ(map->WasReleased(11), !s.down && s.changed) << s.x;
      EXPECT_FALSE(map->IsDown(10)) << "the negative direction stays up";
    }
    // Held on the d-pad while the axis button is down: neither counts as a
    // fresh press.
    pads.Stick(kPadLeftX, 255, 128);
    pads.Press(kPadRight, true);
    Frame();
    EXPECT_TRUE(map->IsDown(11));
    EXPECT_FALSE(map->WasPressed(11));
    map.reset();
    Stop();
  });
}

TEST_F(ControllerManagerTest, AModifierDecidesWhoSeesTheButton) {
  RunOnEe([&] {
    StartInput();
    Start();
    MapPtr high = NewMap(192), low = NewMap(128), chord = NewMap(160);
    high->MapControl(1, 3, InputMap::kWithoutModifier, 8);  // right, unless L1 is held
    chord->MapControl(2, 3, InputMap::kWithModifier, 8);    // right, only while L1 is held
    low->MapControl(3, 3, InputMap::kPlain, 0);
    high->Activate(0);
    chord->Activate(0);
    low->Activate(0);
    pads.Press(kPadRight, true);
    Frame();
    EXPECT_TRUE(high->IsDown(1));
    EXPECT_FALSE(chord->IsDown(2));
    EXPECT_FALSE(low->IsDown(3));
    pads.Press(kPadL1, true);  // game button 8
    Frame();
    EXPECT_FALSE(high->IsDown(1)) << "reads up while the modifier is held";
    EXPECT_TRUE(chord->IsDown(2)) << "and leaves the button to the next map";
    EXPECT_FALSE(low->IsDown(3));
    high.reset();
    chord.reset();
    low.reset();
    Stop();
  });
}

TEST_F(ControllerManagerTest, ResponseCurvesShapeStickPairsAndPressures) {
  RunOnEe([&] {
    StartInput();
    const std::array<tools::ResponseCurve, 3> curves = {
        tools::ResponseCurve{0.5f, 0.25f, 0.75f, 0.5f}, tools::ResponseCurve{0.2f, 0.2f, 0.8f, 0.8f},
        tools::ResponseCurve{0.5f, 0.1f, 0.9f, 0.9f}};
    ASSERT_NE(LoadRecord("controller_axis_response", tools::ControllerAxisResponseRecord(curves)), nullptr);
    Start();
    ControllerManager& m = *GetControllerManager();
    ASSERT_NE(m.GetResponseRecord(), nullptr);
    EXPECT_NEAR(m.CircularPairResponse(1, 0.3f, 0.4f), 0.15f, 1e-6);
    EXPECT_NEAR(m.CircularPairResponse(1, 0.4f, 0.3f), 0.2f, 1e-6);
    EXPECT_EQ(m.CircularPairResponse(1, 0.0f, 0.0f), 0.0f);
    struct Case {
      float x, y;
    };
    const Case curve0[] = {{-0.5f, 0}, {0, 0}, {0.25f, 0.125f}, {0.5f, 0.25f}, {0.625f, 0.375f},
                           {0.75f, 0.5f}, {0.875f, 0.75f}, {1, 1}, {1.5f, 1}};
    for (const Case& c : curve0) EXPECT_NEAR(m.AxisResponse(1, c.x), c.y, 1e-6) << c.x;
    EXPECT_FLOAT_EQ(m.AxisResponse(0, 0.3f), 0.3f) << "kind 0 passes through";
    EXPECT_FLOAT_EQ(m.AxisResponse(3, 0.3f), 0.3f);
    EXPECT_NEAR(m.PressureResponse(1, 0.5f), 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(m.PressureResponse(2, 0.5f), 0.5f);

    // Through the pad: the stick's dead zone, then the pair's curve.
    MapPtr map = NewMap(128);
    map->MapAxis(0, 0);
    map->MapAxis(1, 1);
    map->SetControllerAxisCircularPairResponse(0, 1, 1);
    map->MapPressure(5, 5);
    map->SetControllerButtonPressureResponse(5, 1);
    map->Activate(0);
    pads.Stick(kPadLeftX, 168, 128);
    Frame();
    EXPECT_FLOAT_EQ(map->GetAxis(0), 0.0f);
    EXPECT_FLOAT_EQ(map->GetAxis(1), 0.0f);
    pads.Stick(kPadLeftX, 255, 128);
    Frame();
    EXPECT_FLOAT_EQ(map->GetAxis(0), 1.0f);
    EXPECT_FLOAT_EQ(map->GetAxis(1), 0.0f);
    pads.Press(kPadCross, true);
    pads.ports[0].channels[kPadPressCross] = 255;
    Frame();
    EXPECT_FLOAT_EQ(map->GetPressure(5), 1.0f);
    map.reset();
    Stop();
  });
}

TEST_F(ControllerManagerTest, AResponseRecordThatCannotServeIsReportedAndResponsesStayLinear) {
  struct Case {
    tools::TuneRecord record;
    const char* report;  // null: no report, curves in use
  };
  tools::TuneRecord small;
  small.data.assign(20, 0);
  const std::array<tools::ResponseCurve, 3> unordered = {
      tools::ResponseCurve{0.8f, 0.2f, 0.3f, 0.9f}, tools::ResponseCurve{}, tools::ResponseCurve{}};
  const Case cases[] = {
      {small, "holds 20 bytes"},
      {tools::ControllerAxisResponseRecord(unordered), "curve 0"},
  };
  for (const Case& c : cases) {
    RunOnEe([&] {
      StartInput();
      LoadRecord("controller_axis_response", c.record);
      testing::internal::CaptureStderr();
      CreateControllerManager();
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << err;
      EXPECT_FLOAT_EQ(GetControllerManager()->AxisResponse(1, 0.6f), 0.6f);
      EXPECT_FLOAT_EQ(GetControllerManager()->CircularPairResponse(1, 0.3f, 0.4f), 0.3f);
      Stop();
    });
  }
}

TEST_F(ControllerManagerTest, MapsOutsideTheManagerDoNothing) {
  RunOnEe([&] {
    StartInput();
    MapPtr orphan = NewMap(100);  // made before the manager: never registered
    Start();
    EXPECT_TRUE(GetControllerManager()->GetEntries().IsEmpty());
    orphan->MapControl(0, 5, InputMap::kPlain, 0);
    orphan->Activate(1);
    EXPECT_FALSE(orphan->IsActive());
    pads.Press(kPadCross, true);
    Frame();
    EXPECT_FALSE(orphan->IsDown(0));
    EXPECT_EQ(orphan->GetAxis(42), 0.0f) << "an id never mapped reads at rest";
    EXPECT_FALSE(orphan->WasReleased(42));
    // Inserting an id again keeps the first binding.
    MapPtr map = NewMap(1);
    map->MapControl(0, 5, InputMap::kPlain, 0);
    map->MapControl(0, 6, InputMap::kPlain, 0);
    EXPECT_EQ(map->Buttons().at(0).button, 5);
    map->Activate(0);
    Frame();
    map.reset();
    EXPECT_TRUE(GetControllerManager()->GetEntries().IsEmpty()) << "a map leaves the manager when deleted";
    Stop();
    orphan.reset();
  });
}

}  // namespace
}  // namespace controllertest
