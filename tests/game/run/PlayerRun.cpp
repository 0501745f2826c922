// player_run: a player on a flat floor, driven by a pad script, one log
// line per tick (tick, time, position, vertical speed, health, state and
// the jump's phase). The player drops 200 units at the start: it lands
// within one frame of sqrt(400 / g) and takes the tune's fall damage for
// that height; then it runs forward, jumps, lets go of the stick and lands
// without damage, and turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerStates.h"
#include "tests/game/FloorFixture.h"

namespace {

using game::PlayerBehavior;
namespace T = game::PlayerTuneOffset;

// COUNT BUTTONS STRAFE WALK TURN PITCH per line; buttons joined by '+'
// ("jump", "duck", "attack", ...) or '-'.
constexpr const char* kPadScript = R"(
90  -     0  0   0    0
30  -     0 -1   0    0
1   jump  0 -1   0    0
60  -     0  0   0    0
20  -     0  0   0.5  0
10  -     0  0   0    0
)";

std::vector<game::PlayerInputFrame> ParsePadScript(const char* text) {
  std::vector<game::PlayerInputFrame> frames;
  std::istringstream in(text);
  int count = 0;
  std::string buttons;
  game::PlayerInputFrame f;
  while (in >> count >> buttons >> f.strafe >> f.walk >> f.turn >> f.pitch) {
    for (bool& b : f.buttons) b = false;
    if (buttons.find("jump") != std::string::npos) f.buttons[game::kButtonJump] = true;
    if (buttons.find("duck") != std::string::npos) f.buttons[game::kButtonDuck] = true;
    for (int i = 0; i < count; ++i) frames.push_back(f);
  }
  return frames;
}

// A listener of the game events (broadcast group 4): the kinds it heard.
std::vector<int32_t> g_eventKinds;
class EventListener : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::GameEvent::kId) return false;
    const auto* event = m.Payload<game::GameEvent>();
    g_eventKinds.push_back(event->kind);
    heardAbout = game::HandleCreature(event->creature);
    return true;
  }
  static inline vrk::Creature* heardAbout = nullptr;
};
vrk::Behavior* MakeListener(vrk::Creature*) { return new EventListener; }

// The floor, and a low ceiling over x 100 ... 200 at z 40, facing down.
class PlayerRun : public gametest::PlayerOnFloorTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override {
    return {{-5000, -5000, 5000, 5000, 0}, {100, -50, 200, 50, 40, true}};
  }
};

TEST_F(PlayerRun, DropRunTurnAndJump) {
  console::test::RunOnEe([this] {
    gametest::ScriptedControls controls;
    controls.frames = ParsePadScript(kPadScript);
    game::SetPlayerControls(&controls);
    // The root stands one unit above the ground it found: start 201 up.
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 201, 1));
    ASSERT_TRUE(p->Tune().IsValid());
    EXPECT_EQ(controls.scheme, 1);
    p->Data().health = 100.0f;
    vrk::CreatureSetup listenerSetup;
    listenerSetup.name = vrk::Symbol("listener");
    listenerSetup.mainBehavior = &MakeListener;
    auto* listener = new vrk::Creature(listenerSetup);
    ASSERT_TRUE(game::BroadcastGroups::Join(game::BroadcastGroups::kGameEvents, listener));
    g_eventKinds.clear();
    const float g = p->Tune().F(T::kGravity);
    const float dt = 1.0f / 60.0f;
    const float expectedLanding = std::sqrt(400.0f / g);
    float landedAt = -1.0f;
    float fallStart = -1.0f;  // the fall counts from where the Fall state begins
    // The states, with the part of a jump past its apex (where fall damage
    // counts from) as "Fall".
    auto phase = [p] {
      const auto* jump = dynamic_cast<const game::JumpState*>(p->GetState());
      return std::string(jump != nullptr && jump->IsPastApex() ? "Fall" : p->GetStateName().CStr());
    };
    std::vector<std::string> states{phase()};
    float healthAfterDrop = 0.0f, yawBeforeTurn = 0.0f, yawAfterTurn = 0.0f, xAfterRun = 0.0f;
    for (size_t tick = 0; tick < controls.frames.size(); ++tick) {
      ++frame_;  // a new frame: the creature takes one process step a frame
      const std::string before = p->GetStateName().CStr();
      Step(p, dt);
      const std::string now = p->GetStateName().CStr();
      if (states.back() != phase()) states.push_back(phase());
      if (now == "Fall" && fallStart < 0.0f) fallStart = p->GetOwner()->GetPosition().z;
      const float time = static_cast<float>(tick + 1) * dt;
      const vrk::Vector4& pos = p->GetOwner()->GetPosition();
      std::printf("tick %3zu t %.4f pos %8.3f %8.3f %8.3f yaw %6.3f vz %9.3f health %6.2f %s (%s)\n", tick, time,
                  pos.x, pos.y, pos.z, p->GetOwner()->GetOrientation().z, p->Data().velocity.z, p->Data().health,
                  now.c_str(), phase().c_str());
      if (landedAt < 0 && before == "Fall" && now == "Idle") {
        landedAt = time;
        healthAfterDrop = p->Data().health;
      }
      if (tick == 119) xAfterRun = pos.x;
      if (tick == 180) yawBeforeTurn = p->GetOwner()->GetOrientation().z;
      if (tick == 200) yawAfterTurn = p->GetOwner()->GetOrientation().z;
    }
    ASSERT_GT(landedAt, 0.0f) << "the player never landed";
    EXPECT_LE(std::fabs(landedAt - expectedLanding), dt) << "landed at " << landedAt << " s";
    // About 200 units: between 160 (10) and 320 (60) -> 10 + (h - 160)/160 x 50.
    const float h = fallStart - 1.0f;
    EXPECT_NEAR(h, 200.0f, 0.2f);
    EXPECT_NEAR(100.0f - healthAfterDrop, 10.0f + (h - 160.0f) / 160.0f * 50.0f, 0.01f);
    EXPECT_GT(xAfterRun, 50.0f) << "the stick pushed forward runs along +x";
    EXPECT_NE(yawAfterTurn, yawBeforeTurn);
    // Drop, land, run forward, jump, fall past the apex, land with the stick
    // at rest.
    EXPECT_EQ(states, (std::vector<std::string>{"Idle", "Fall", "Idle", "Run", "Jump", "Fall", "Idle"}));
    EXPECT_NEAR(p->GetOwner()->GetPosition().z, 1.0f, 0.01f);
    EXPECT_EQ(p->Data().groundTooSteep, 0);
    EXPECT_NEAR(p->Data().groundNormal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(p->Data().health, healthAfterDrop, 0.01f) << "a jump on flat ground deals no damage";
    // The damaging landing, and only it, reached the game-event group.
    EXPECT_EQ(g_eventKinds, std::vector<int32_t>{game::GameEvent::kKindDamagingLanding});
    EXPECT_EQ(EventListener::heardAbout, p->GetOwner());
  });
}

TEST_F(PlayerRun, StandingRoomUnderALowCeiling) {
  console::test::RunOnEe([this] {
    // Body sphere 12 at 24 (top 36) fits under the ceiling at 40; the head
    // sphere 8 at 48 does not.
    PlayerBehavior* under = Spawn(vrk::Vector4(150, 0, 1, 1));
    PlayerBehavior* open = Spawn(vrk::Vector4(-150, 0, 1, 1));
    for (PlayerBehavior* p : {under, open}) p->Data().headHeight = 60.0f;
    EXPECT_TRUE(game::CanStand(*under->GetOwner(), under->Data(), under->Tune(), false));
    EXPECT_FALSE(game::CanStand(*under->GetOwner(), under->Data(), under->Tune(), true));
    EXPECT_TRUE(game::CanStand(*open->GetOwner(), open->Data(), open->Tune(), true));
    // A target below the creature never has its head blocked.
    EXPECT_FALSE(game::IsHeadBlocked(vrk::Vector3(150, 0, -5), *under->GetOwner(), under->Data(), under->Tune(), nullptr));
  });
}

}  // namespace
