#include "app/GameInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ControllerTestRig.h"
#include "game/cinematics/GameCameraSystem.h"  // the camera's on-foot scheme
#include "game/core/ControllerLayout.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerInput.h"
#include "platform/ControllerManager.h"
#include "render/textures/TextMacros.h"
#include "support/ProgramFiles.h"
#include "tools/ControllerConfigurationWriter.h"

namespace {

using controllertest::ControllerRig;
using controllertest::RunOnEe;

// On foot: jump (6) unassigned, chat (2) on button 3, pause (0) on start;
// sticks 0-3; inventory pairs.
tools::ControllerLayout OnFootSource() {
  tools::ControllerLayout l;
  l.buttons = {{0, 12}, {1, 13}, {2, 3}, {3, 11}, {6, -1}, {17, 9}, {50, 2}, {57, 1}, {40, 0}};
  l.sticks = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {40, 2}};
  l.axisButtons = {{54, 55, 0}, {56, 99, 1}};
  return l;
}

tools::ControllerLayout VehicleSource() {
  tools::ControllerLayout l;
  l.buttons = {{108, 11}, {109, 10}, {120, 5}, {121, 7}, {113, 4}, {112, 6}};
  l.sticks = {{100, 1}, {101, 0}, {103, 1}, {104, 0}, {108, 2}, {109, 3}};
  return l;
}

class GameInputTest : public ControllerRig {
 protected:
  // On the EE: input started, the manager, and the layouts read from a
  // written record.
  void Start() {
    StartInput();
    CreateControllerManager();
    vrk::TuneData* record =
        LoadRecord("controller_configuration", tools::ControllerConfigurationRecord({OnFootSource()}, {VehicleSource()}));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(ReadControllerLayout(*record, kLayoutsOnFoot, 0, onFoot_));
    ASSERT_TRUE(ReadControllerLayout(*record, kLayoutsVehicle, 0, vehicle_));
  }
  void Stop() {
    GameInput::Destroy();
    DestroyControllerManager();
    vrk::ClearTextMacros();
    onFoot_ = ControllerLayout();
    vehicle_ = ControllerLayout();
    StopInput();
  }

  static int32_t ButtonOf(InputMap* map, int32_t id) {
    auto it = map->Buttons().find(id);
    return it == map->Buttons().end() ? -1 : it->second.button;
  }
  static bool Active(InputMap* map) { return map->IsActive(); }

  ControllerLayout onFoot_;
  ControllerLayout vehicle_;
};

TEST_F(GameInputTest, LayoutsFromTheRecordBuildTheMaps) {
  RunOnEe([&] {
    Start();
    EXPECT_EQ(onFoot_.FindButton(2), 3);
    EXPECT_EQ(onFoot_.FindButton(6), -1);
    EXPECT_EQ(onFoot_.FindStick(3), 2);
    ASSERT_EQ(onFoot_.axisButtons.GetCount(), 2);

    GameInput::Create(onFoot_, vehicle_);
    GameInput* in = GameInput::Get();
    InputMap* foot = in->GetPlayerMap();
    EXPECT_EQ(ButtonOf(foot, 1), 13);
    EXPECT_EQ(ButtonOf(foot, 17), 9);
    EXPECT_EQ(ButtonOf(foot, 6), -1) << "unassigned: not bound";
    EXPECT_EQ(ButtonOf(foot, 0), -1) << "pause is the pause map's";
    EXPECT_EQ(ButtonOf(foot, 50), -1) << "inventory is the inventory map's";
    EXPECT_EQ(foot->Axes().size(), 4u) << "sticks 0-3 only";
    EXPECT_EQ(foot->Axes().at(0).partner, 0) << "paired with stick 1's axis";
    EXPECT_EQ(foot->Axes().at(0).kind, 2);
    EXPECT_EQ(foot->Axes().at(3).kind, 1);

    InputMap* car = in->GetVehicleMap();
    EXPECT_EQ(ButtonOf(car, 108), 11);
    EXPECT_EQ(ButtonOf(car, 112), 6);
    EXPECT_EQ(ButtonOf(car, 113), -1) << "113 is the vehicle chat";
    EXPECT_EQ(car->Pressures().at(120).button, 5);
    EXPECT_EQ(car->Pressures().at(120).kind, 1);
    EXPECT_EQ(car->Pressures().at(121).kind, 0);
    EXPECT_EQ(car->Axes().at(108).kind, 1);

    EXPECT_EQ(ButtonOf(in->GetChatMap(), 0), 3) << "on foot: the layout's button 2";
    in->SetMode(GameInput::kModeVehicle);
    EXPECT_EQ(ButtonOf(in->GetChatMap(), 0), 4) << "in a vehicle: the layout's button 113";

    PauseInputMap pause(onFoot_);
    EXPECT_EQ(ButtonOf(&pause, 0), 12);
    InventoryInputMap inventory(onFoot_);
    EXPECT_EQ(ButtonOf(&inventory, 50), 2);
    EXPECT_EQ(ButtonOf(&inventory, 3), 11);
    EXPECT_EQ(inventory.AxisButtons().count(54), 1u);
    EXPECT_EQ(inventory.AxisButtons().count(56), 0u) << "a pair reaching outside 50-57";
    KeyboardInputMap keys;
    EXPECT_EQ(ButtonOf(&keys, 3), 4);
    EXPECT_EQ(keys.AxisButtons().at(1).axis, 1);
    Stop();
  });
}

TEST_F(GameInputTest, ModesSuspendAndMenuStates) {
  RunOnEe([&] {
    Start();
    GameInput::Create(onFoot_, vehicle_);
    GameInput* in = GameInput::Get();
    InputMap* foot = in->GetPlayerMap();
    InputMap* car = in->GetVehicleMap();
    EXPECT_FALSE(Active(foot));
    EXPECT_FALSE(Active(car));

    in->SetMode(GameInput::kModeOnFoot);
    EXPECT_TRUE(Active(foot));
    EXPECT_FALSE(Active(in->GetChatMap())) << "no session: the talk button's button stays the on-foot control's";
    in->SetSessionChat(true);
    EXPECT_TRUE(Active(in->GetChatMap()));
    in->SetSessionChat(false);

    // A vehicle while suspended: on-foot maps off, nothing on until the last
    // resume.
    in->Suspend();
    in->Suspend();
    EXPECT_FALSE(Active(foot));
    in->SetMode(GameInput::kModeVehicle);
    EXPECT_FALSE(Active(car));
    in->Resume();
    EXPECT_FALSE(Active(car));
    in->Resume();
    EXPECT_TRUE(Active(car));
    EXPECT_FALSE(Active(foot));
    in->Resume();  // unmatched: ignored
    EXPECT_EQ(in->GetSuspendCount(), 0);

    // Two menu states, then a game state: suspended once, resumed once.
    in->SetMenuState(3);
    in->SetMenuState(3);
    EXPECT_EQ(in->GetSuspendCount(), 1);
    EXPECT_FALSE(Active(car));
    in->SetMenuState(1);
    EXPECT_EQ(in->GetSuspendCount(), 0);
    EXPECT_TRUE(Active(car));
    Stop();
  });
}

// In a network session the talk button works with no control mode: the
// on-foot chat map alone, through modes, suspensions and a rebuild.
TEST_F(GameInputTest, ASessionKeepsTheTalkButtonWithoutAMode) {
  RunOnEe([&] {
    Start();
    GameInput::Create(onFoot_, vehicle_);
    GameInput* in = GameInput::Get();
    InputMap* foot = in->GetPlayerMap();
    EXPECT_FALSE(Active(in->GetChatMap()));
    in->SetSessionChat(true);
    EXPECT_TRUE(Active(in->GetChatMap()));
    EXPECT_FALSE(Active(foot));
    in->RebuildOnFoot(onFoot_);
    EXPECT_TRUE(Active(in->GetChatMap())) << "rebuilt, the talk button stays on";
    EXPECT_FALSE(Active(in->GetPlayerMap()));
    in->SetMode(GameInput::kModeVehicle);
    EXPECT_TRUE(Active(in->GetChatMap()));
    EXPECT_EQ(ButtonOf(in->GetChatMap(), 0), 4) << "the vehicle's";
    in->SetMode(GameInput::kModeNone);
    EXPECT_TRUE(Active(in->GetChatMap()));
    in->Suspend();
    EXPECT_FALSE(Active(in->GetChatMap()));
    in->Resume();
    EXPECT_TRUE(Active(in->GetChatMap()));
    in->SetSessionChat(false);
    EXPECT_FALSE(Active(in->GetChatMap()));
    Stop();
  });
}

// ---- the camera's on-foot scheme ----
// The camera mode switches the on-foot controls: on from no controls, off
// when they are active; a vehicle's controls are left to the seat.
TEST_F(GameInputTest, TheCameraModeSwitchesTheOnFootControls) {
  RunOnEe([&] {
    Start();
    GameInput::Create(onFoot_, vehicle_);
    GameInput* in = GameInput::Get();
    auto* cameras = new game::GameCameraSystem();
    struct Case {
      int32_t before;
      int32_t mode;
      int32_t after;
    };
    const Case cases[] = {
        {GameInput::kModeNone, 4, GameInput::kModeOnFoot},       {GameInput::kModeOnFoot, 2, GameInput::kModeNone},
        {GameInput::kModeOnFoot, 0, GameInput::kModeOnFoot},     {GameInput::kModeOnFoot, 1, GameInput::kModeNone},
        {GameInput::kModeVehicle, 0, GameInput::kModeVehicle},   {GameInput::kModeVehicle, 1, GameInput::kModeVehicle},
        {GameInput::kModeNone, -1, GameInput::kModeOnFoot},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from input mode " << c.before);
      in->SetMode(c.before);
      cameras->SetMode(c.mode);
      EXPECT_EQ(in->GetMode(), c.after);
      EXPECT_EQ(Active(in->GetPlayerMap()), c.after == GameInput::kModeOnFoot);
    }
    delete cameras;
    Stop();
  });
}
// ---- end of the camera's on-foot scheme ----

TEST_F(GameInputTest, TextMacrosShowTheGlyphOfTheAssignedControl) {
  RunOnEe([&] {
    Start();
    const vrk::Symbol jump("BUT_PlayerJump");
    vrk::SetTextMacro(jump, 1234, 1);  // an older macro of that name
    vrk::SortTextMacros();
    GameInput::Create(onFoot_, vehicle_);
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("BUT_PlayerChat"), 1), 6163) << "button 3";
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("BUT_PauseMenu"), 1), 6169) << "button 12";
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("STK_PlayerTurnLeftRight"), 2), 6166) << "axis 2";
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("STK_MouseLookHorizontal"), 2), 6166);
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("STK_PlayerWalkFwdBack"), 2), 6165) << "axis 1";
    EXPECT_EQ(vrk::FindTextMacro(jump, 1), 1234) << "unassigned: the older macro stays";
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("BUT_PlayerDuck"), 1), -1) << "no binding: none set";
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("BUT_VHCL_Accelerate"), 1), 6147) << "button 5";
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("STK_VHCL_TURRET_Tilt"), 2), 6166) << "axis 3";

    // A rebuilt layout rebinds its macros and maps.
    ControllerLayout swapped;
    swapped.buttons.Add(ControllerBinding{2, 7});
    GameInput::Get()->RebuildOnFoot(swapped);
    EXPECT_EQ(vrk::FindTextMacro(vrk::Symbol("BUT_PlayerChat"), 1), 6144);
    EXPECT_EQ(ButtonOf(GameInput::Get()->GetChatMap(), 0), 7);
    Stop();
  });
}

TEST(GameInputGlyphTest, GlyphsOfControlsAndAxes) {
  const int32_t buttons[16] = {6161, 6162, 6164, 6163, 6145, 6147, 6146, 6144,
                               6148, 6149, 6150, 6151, 6169, 6170, 6167, 6168};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(ButtonGlyph(c), buttons[c]) << c;
  EXPECT_EQ(ButtonGlyph(-1), -1);
  EXPECT_EQ(ButtonGlyph(16), -1);
  EXPECT_EQ(StickGlyph(1), 6165);
  EXPECT_EQ(StickGlyph(2), 6166);
  EXPECT_EQ(StickGlyph(4), -1);
}

// The sample data's on-foot layouts ("layout onfoot" lines of
// data/archive.txt), as make_disc reads them.
std::vector<tools::ControllerLayout> SampleOnFootLayouts() {
  std::vector<tools::ControllerLayout> layouts;
  std::ifstream in(support::BinDir().parent_path().parent_path() / "data" / "archive.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, kind, buttons;
    if (!(words >> word >> kind >> buttons) || word != "layout" || kind != "onfoot") continue;
    tools::ControllerLayout l;
    std::istringstream pairs(buttons);
    for (std::string pair; std::getline(pairs, pair, ',');) {
      const size_t colon = pair.find(':');
      l.buttons.push_back({std::stoi(pair.substr(0, colon)), std::stoi(pair.substr(colon + 1))});
    }
    layouts.push_back(l);
  }
  return layouts;
}

// Square (game button 7) is what the layout makes it: in every sample
// layout it reaches the player as the action button or the biomod button
// and never as an attack; a layout that puts the attack on square fires
// with it.
TEST_F(GameInputTest, SquareIsWhatTheLayoutBindsItTo) {
  std::vector<tools::ControllerLayout> layouts = SampleOnFootLayouts();
  ASSERT_GE(layouts.size(), 8u) << "the sample's eight on-foot layouts";
  tools::ControllerLayout attackOnSquare;
  attackOnSquare.buttons = {{3, 7}, {8, 4}};
  layouts.push_back(attackOnSquare);
  // The player's logical buttons 4-11 and the input ids they read.
  const std::pair<int, int32_t> kReads[] = {{game::kButtonAttack, 3}, {game::kButtonAlternateAttack, 4},
                                            {game::kButtonGrenade, 5}, {game::kButtonJump, 6},
                                            {game::kButtonDuck, 7},    {game::kButtonAction, 8},
                                            {game::kButtonInput, 2},   {game::kButtonScopeZoom, 10}};
  constexpr int32_t kSquare = 7;
  for (size_t i = 0; i < layouts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "layout " << i);
    RunOnEe([&] {
      StartInput();
      CreateControllerManager();
      vrk::TuneData* record =
          LoadRecord("controller_configuration", tools::ControllerConfigurationRecord({layouts[i]}, {VehicleSource()}));
      ASSERT_NE(record, nullptr);
      ASSERT_TRUE(ReadControllerLayout(*record, kLayoutsOnFoot, 0, onFoot_));
      ASSERT_TRUE(ReadControllerLayout(*record, kLayoutsVehicle, 0, vehicle_));
      GameInput::Create(onFoot_, vehicle_);
      GameInput::Get()->SetMode(GameInput::kModeOnFoot);
      PlugAndSettle();
      pads.Press(console::host::kPadSquare, true);
      GetControllerManager()->Update();
      const game::PlayerInputFrame f = game::GetPlayerControls()->ReadFrame();
      for (const auto& [button, id] : kReads)
        EXPECT_EQ(f.buttons[button], onFoot_.FindButton(id) == kSquare) << "logical button " << button;
      if (i < layouts.size() - 1) EXPECT_FALSE(f.buttons[game::kButtonAttack]) << "a sample layout fires on square";
      pads.Press(console::host::kPadSquare, false);
      Stop();
    });
  }
}

TEST_F(GameInputTest, VehicleThrottlesFromThrustAndPressures) {
  RunOnEe([&] {
    Start();
    VehicleInputMap map(vehicle_);
    struct Case {
      float thrust, accelerate, brake, forward, reverse;
    };
    const Case cases[] = {
        {0.6f, 0.0f, 0.0f, 0.0f, 0.6f},   // stick back: reverse
        {-0.5f, 0.25f, 0.0f, 0.75f, 0.0f},
        {-0.8f, 0.9f, 0.0f, 1.0f, 0.0f},  // capped at 1
        {0.5f, 0.0f, 0.75f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
      map.Axes().at(100).value = c.thrust;
      map.Pressures().at(120).value = c.accelerate;
      map.Pressures().at(121).value = c.brake;
      EXPECT_FLOAT_EQ(VehicleForwardThrottle(map), c.forward) << c.thrust;
      EXPECT_FLOAT_EQ(VehicleReverseThrottle(map), c.reverse) << c.thrust;
    }
    Stop();
  });
}

// The record comes from a file: pointers and counts that reach outside it
// are reported and nothing of the layout is used.
TEST_F(GameInputTest, DamagedLayoutRecordsAreRefused) {
  RunOnEe([&] {
    StartInput();
    struct Case {
      const char* what;
      void (*damage)(tools::TuneRecord&);
      const char* report;
    };
    auto putWord = [](tools::TuneRecord& r, uint32_t at, int32_t v) { std::memcpy(r.data.data() + at, &v, 4); };
    static decltype(putWord) put = putWord;
    const Case cases[] = {
        {"layout count past the end", [](tools::TuneRecord& r) { put(r, 4, 1000); }, "layout list does not fit"},
        {"negative layout count", [](tools::TuneRecord& r) { put(r, 4, -1); }, "layout list does not fit"},
        {"button count past the end", [](tools::TuneRecord& r) { put(r, 16 + 4, 0x10000); }, "binding list does not fit"},
        {"a pointer not fixed up", [](tools::TuneRecord& r) { r.relocations.erase(r.relocations.begin() + 1); },
         "binding list does not fit"},
        {"record cut to its header", [](tools::TuneRecord& r) {
           r.data.resize(8);
           r.relocations.clear();
         }, "layout list does not fit"},
    };
    for (const Case& c : cases) {
      tools::TuneRecord record = tools::ControllerConfigurationRecord({OnFootSource()}, {VehicleSource()});
      c.damage(record);
      vrk::TuneData* loaded = LoadRecord(std::string("bad_") + c.what, record);
      ASSERT_NE(loaded, nullptr) << c.what;
      ControllerLayout layout;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(ReadControllerLayout(*loaded, kLayoutsOnFoot, 0, layout)) << c.what;
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
      EXPECT_EQ(layout.buttons.GetCount() + layout.sticks.GetCount() + layout.axisButtons.GetCount(), 0) << c.what;
    }

    // A control the pad does not have is read as unassigned.
    tools::ControllerLayout odd;
    odd.buttons = {{1, 16}, {2, 4}};
    odd.sticks = {{0, 7}};
    vrk::TuneData* loaded = LoadRecord("odd", tools::ControllerConfigurationRecord({odd}, {}));
    ControllerLayout layout;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReadControllerLayout(*loaded, kLayoutsOnFoot, 0, layout));
    EXPECT_FALSE(ReadControllerLayout(*loaded, kLayoutsOnFoot, 1, layout)) << "one layout only";
    EXPECT_FALSE(ReadControllerLayout(*loaded, kLayoutsVehicle, 0, layout)) << "an empty list";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("control the pad does not have"), std::string::npos) << err;
    ReadControllerLayout(*loaded, kLayoutsOnFoot, 0, layout);
    EXPECT_EQ(layout.FindButton(1), -1);
    EXPECT_EQ(layout.FindButton(2), 4);
    EXPECT_EQ(layout.FindStick(0), -1);
    StopInput();
  });
}

}  // namespace
