// The sample level's ladder and riot door, played in-process: the yard's
// ladder takes a player who faces it and presses the action button up its
// face, and the riot door in the yard's east side is born with a door panel
// at each of its model's two markers, each passing the hack query on to
// the door, which (outside a team game) asks for its hack time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "game/objects/GameMessages.h"
#include "game/objects/LevelHelpers.h"
#include "game/objects/RiotDoor.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerInput.h"
#include "platform/PS2System.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"

namespace {

namespace fs = std::filesystem;

// The player's input, one frame at a time, in place of the pads.
class HeldInput : public game::PlayerControls {
 public:
  void SetControlScheme(int32_t) override {}
  game::PlayerInputFrame ReadFrame() override { return frame; }
  game::PlayerInputFrame frame;
};

vrk::Creature* Named(const char* name) {
  for (vrk::Creature* c : vrk::GetActiveCreatures())
    if (std::string(c->GetName().GetText()) == name) return c;
  return nullptr;
}

// Boots skirmish into the sample level, runs `body` with the application,
// and shuts it down.
template <typename Body>
void InTheSampleLevel(const char* hostName, Body body) {
  const fs::path host = boot_test::UseSampleDisc(hostName);
  console::test::RunOnEe([&] {
    const char* const options[] = {"level=sample"};
    boot_test::BootSkirmishFromDisc(1, options);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    testing::internal::CaptureStdout();
    const int started = app->Init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 1);
    body(*app);
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

void RunFrames(GameApplication& app, int count) {
  for (int i = 0; i < count; ++i) {
    app.RunUpdateSteps(0.05f, 0);
    ++g_frameCounter;
  }
}

std::string StateOf(vrk::Creature* hero) {
  game::PlayerBehavior* player = game::GetPlayerBehavior(hero->GetMainBehavior());
  return player != nullptr ? player->GetStateName().CStr() : "";
}

TEST(SampleClimbAndHack, ThePlayerFacingTheYardLadderClimbsItWithTheActionButton) {
  InTheSampleLevel("vx_sample_ladder", [](GameApplication& app) {
    HeldInput input;
    game::SetPlayerControls(&input);
    // The player lands in the yard from its start, then stands 3 units in
    // front of the ladder's face (x -19, y 46 to 52), looking at it.
    RunFrames(app, 30);
    vrk::Creature* hero = vrk::GetPlayerCreature();
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(StateOf(hero), "Idle");
    hero->SetPosition(vrk::Vector4(-16.0f, 49.0f, 1.0f, 1.0f));
    hero->SetOrientation(vrk::Vector4(0.0f, 0.0f, 3.14159265f, 0.0f));
    RunFrames(app, 2);
    input.frame.buttons[game::kButtonAction] = true;
    RunFrames(app, 1);
    input.frame.buttons[game::kButtonAction] = false;
    RunFrames(app, 1);
    ASSERT_EQ(StateOf(hero), "Ladder") << "the action button takes the ladder it faces";
    RunFrames(app, 5);  // the grab delay
    const float start = hero->GetPosition().z;
    input.frame.walk = -1.0f;  // the stick pushed forward
    RunFrames(app, 3);
    input.frame.walk = 0.0f;
    RunFrames(app, 1);
    EXPECT_EQ(StateOf(hero), "Ladder") << "short of the top the player stays on the ladder";
    EXPECT_NEAR(hero->GetPosition().z - start, 15.0f, 0.01f) << "three frames at the climb speed of 100";
    EXPECT_NEAR(std::fabs(hero->GetOrientation().z), 3.14159265f, 1e-3f) << "facing the ladder (west)";
    game::SetPlayerControls(nullptr);
  });
}

TEST(SampleClimbAndHack, TheYardRiotDoorsPanelsPassTheHackQueryToTheDoor) {
  InTheSampleLevel("vx_sample_riot_door", [](GameApplication& app) {
    RunFrames(app, 2);
    vrk::Creature* door = Named("yard_riot_door_1");
    ASSERT_NE(door, nullptr);
    auto* riot = dynamic_cast<game::RiotDoor*>(door->GetMainBehavior());
    ASSERT_NE(riot, nullptr);
    const float ys[2] = {29.5f, 32.5f};  // markers 1 and 2: south and north of the barrier
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      vrk::Creature* panel = riot->GetPanel(i);
      ASSERT_NE(panel, nullptr) << "a panel at each marker";
      EXPECT_NEAR(panel->GetPosition().x, 16.6f, 1e-4f);
      EXPECT_NEAR(panel->GetPosition().y, ys[i], 1e-4f);
      auto* doorSwitch = dynamic_cast<game::DoorSwitch*>(panel->GetMainBehavior());
      ASSERT_NE(doorSwitch, nullptr);
      EXPECT_EQ(doorSwitch->GetDoor(), door) << "the panel knows the door that made it";
      game::HackQuery hack;
      EXPECT_TRUE(panel->SendMessage(vrk::CreatureMessage(game::HackQuery::kId, 0, &hack)));
      EXPECT_EQ(hack.hackTime, 2.0f) << "outside a team game the door bars everyone";
    }
  });
}

}  // namespace
