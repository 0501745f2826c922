// The cinematic game host and the game camera system: creatures taken under
// cinematic control and given back, the world told of each step of a
// cinematic, end callbacks, the world fade and light flashes; the override
// camera with its kept view, and the on-foot scheme following the mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicPlayer.h"
#include "game/cinematics/GameCameraSystem.h"
#include "game/cinematics/GameCinematicHost.h"
#include "game/objects/GameMessages.h"
#include "game/support/ImpactEffectManager.h"
#include "ui/HUDManager.h"
#include "ui/UIScreens.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using console::test::RunOnEe;

struct Heard {
  uint32_t id;
  int32_t words[3];
  vrk::Creature* follow;
};

// Records the messages of these tests; answers the state query with its
// state words and the field-of-view query with its fov (when above 0).
class Listener : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    const uint32_t id = m.GetId();
    Heard h{id, {0, 0, 0}, nullptr};
    if (id == game::ControlStateQuery::kId) {
      auto* q = m.Payload<game::ControlStateQuery>();
      q->status = state[0];
      q->first = state[1];
      q->second = state[2];
    } else if (id == game::DoorSides::kId) {
      const auto* s = m.Payload<game::DoorSides>();
      h.words[0] = s->first;
      h.words[1] = s->second;
      h.words[2] = s->reset;
    } else if (id == game::WorldPresence::kId) {
      h.words[0] = m.Payload<game::WorldPresence>()->presence;
    } else if (id == vrk::kMsgCameraInput) {
      h.words[0] = m.Payload<vrk::CameraInputPayload>()->on;
    } else if (id == game::CameraFollow::kId) {
      h.follow = m.Payload<game::CameraFollow>()->creature;
    } else if (id == vrk::kMsgCameraGetFieldOfView) {
      if (fov <= 0.0f) return false;
      m.Payload<vrk::CameraFieldOfViewPayload>()->degrees = fov;
    } else {
      return false;
    }
    heard.push_back(h);
    return true;
  }
  std::vector<Heard> Of(uint32_t id) const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.id == id) out.push_back(h);
    return out;
  }
  std::vector<Heard> heard;
  int32_t state[3] = {0, 0, 0};
  float fov = 0.0f;
};
vrk::Behavior* ListenerFactory(vrk::Creature*) { return new Listener; }

vrk::Creature* MakeListener(const char* name) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  setup.mainBehavior = &ListenerFactory;
  return new vrk::Creature(setup);
}
Listener& Of(vrk::Creature* c) { return *static_cast<Listener*>(c->GetMainBehavior()); }

std::vector<int> g_calls;

class CinematicHostCamera : public gametest::GameTest {
 protected:
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
  }
};

// Taking a door under control twice in one cinematic saves its state once
// and sends it two control messages; the end gives it its saved sides back
// once (open: status 3). A creature that died before the end is skipped,
// and a new cinematic starts with an empty list.
TEST_F(CinematicHostCamera, ControlledCreaturesAreGivenBackOnce) {
  RunOnEe([] {
    GameCinematicHost host(nullptr);
    vrk::Creature* gate = MakeListener("gate");
    vrk::Creature* hatch = MakeListener("hatch");
    Of(gate).state[0] = 3;
    Of(gate).state[1] = 7;
    Of(gate).state[2] = 9;
    vrk::Cinematic cinematic(vrk::Symbol("cut"));
    cinematic.presentation = 1;
    host.OnBegin(&cinematic);
    host.ControlCreature(vrk::Symbol("gate"), true);
    Of(gate).state[0] = 2;  // what it answers later is not asked again
    host.ControlCreature(vrk::Symbol("gate"), false);
    host.ControlCreature(vrk::Symbol("hatch"), true);
    host.ControlCreature(vrk::Symbol("nobody"), true);
    EXPECT_EQ(host.GetControlledCount(), 2);
    EXPECT_EQ(Of(gate).Of(game::ControlStateQuery::kId).size(), 1u);
    std::vector<Heard> sides = Of(gate).Of(game::DoorSides::kId);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0].words[2], 1);
    EXPECT_EQ(sides[1].words[2], 0);
    EXPECT_EQ(sides[1].words[0], 0);

    delete hatch;
    host.OnEnd(&cinematic);
    sides = Of(gate).Of(game::DoorSides::kId);
    ASSERT_EQ(sides.size(), 3u);
    EXPECT_EQ(sides[2].words[0], 7);
    EXPECT_EQ(sides[2].words[1], 9);
    EXPECT_EQ(sides[2].words[2], 1) << "it was open";
    EXPECT_EQ(host.GetControlledCount(), 0);

    host.ControlCreature(vrk::Symbol("gate"), true);
    host.OnBegin(&cinematic);
    EXPECT_EQ(host.GetControlledCount(), 0) << "a beginning cinematic forgets earlier ones";
  });
}

// Every creature hears the cinematic announced (0), begun (1) and ended
// (2); the end callbacks run in order after the last broadcast, and the two
// removals take every entry or the first.
TEST_F(CinematicHostCamera, TheWorldHearsEachStepAndEndCallbacksRun) {
  RunOnEe([] {
    GameCinematicHost host(nullptr);
    vrk::Creature* wall = MakeListener("wall");
    vrk::Cinematic cinematic(vrk::Symbol("cut"));
    cinematic.presentation = 1;
    g_calls.clear();
    auto one = [] { g_calls.push_back(1); };
    auto two = [] { g_calls.push_back(2); };
    host.AddEndCallback(one);
    host.AddEndCallback(two);
    host.AddEndCallback(one);
    host.AddEndCallback(two);
    host.OnRequested(&cinematic);
    host.OnBegin(&cinematic);
    host.OnEnd(&cinematic);
    std::vector<Heard> phases = Of(wall).Of(game::WorldPresence::kId);
    ASSERT_EQ(phases.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(phases[i].words[0], i);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 1, 2}));

    host.RemoveEndCallbackEntry(one);
    host.RemoveEndCallback(two);
    g_calls.clear();
    host.OnEnd(&cinematic);
    EXPECT_EQ(g_calls, (std::vector<int>{1}));
  });
}

// The world fade is the HUD's: fading out to the colour, back over a time,
// and stopped at once by a fade back of no time. Flashes light the impact
// manager's lights, on the creature when attached.
TEST_F(CinematicHostCamera, FadesUseTheHudAndFlashesTheImpactLights) {
  RunOnEe([] {
    HUDManager::Create();
    RegisterHUDTypes();
    ImpactEffectManager::Create();
    HUDManager& hud = *HUDManager::Get();
    GameCinematicHost host(nullptr);
    const vrk::Vector4 black(0.0f, 0.0f, 0.0f, 1.0f);
    host.FadeWorld(vrk::CinematicHost::kFadeTo, black, nullptr, 2.0f);
    hud.Update(1.0f);
    EXPECT_FLOAT_EQ(hud.GetFader().GetCoverage(), 0.5f);
    host.FadeWorld(vrk::CinematicHost::kFadeBack, black, nullptr, 0.0f);
    EXPECT_FALSE(hud.IsFading()) << "time 0 stops the fade";
    EXPECT_EQ(hud.GetFader().GetCoverage(), 0.0f);
    host.FadeWorld(vrk::CinematicHost::kFadeBack, black, nullptr, 2.0f);
    hud.Update(0.5f);
    EXPECT_FLOAT_EQ(hud.GetFader().GetCoverage(), 0.75f) << "fading back from the colour";

    ImpactEffectManager& effects = *ImpactEffectManager::Get();
    vrk::Creature* lamp = MakeListener("lamp");
    host.Flash(vrk::Vector3(1.0f, 2.0f, 3.0f), black, false, nullptr, 10.0f, 0.5f);
    EXPECT_TRUE(effects.IsFlashLit(0));
    host.Flash(vrk::Vector3(0.0f, 0.0f, 0.0f), black, true, lamp, 10.0f, 0.5f);
    EXPECT_TRUE(effects.IsAttachedLightLit(0));
    ImpactEffectManager::Destroy();
    HUDManager::Destroy();
  });
}

std::vector<int> g_scheme;
void RecordScheme(bool on) { g_scheme.push_back(on ? 1 : 0); }

// Each mode: whether the selection holds, the on-foot scheme it leaves, and
// whether the new camera's pad input is switched off. Mode 2 turns the
// on-foot scheme off, mode 4 on; a mode without a camera falls back to 0.
TEST_F(CinematicHostCamera, TheOnFootSchemeFollowsTheCameraMode) {
  RunOnEe([] {
    game::GameCameraSystem::SetOnFootScheme(&RecordScheme);
    auto* cameras = new game::GameCameraSystem();
    vrk::Creature* seat = MakeListener("seat");
    vrk::Creature* player = MakeListener("player");
    vrk::AddPlayerCreature(player);
    cameras->SetOverrideCamera(seat);
    struct Case {
      int32_t mode;
      uint8_t result;
      int lastScheme;
      int32_t current;
    };
    const Case cases[] = {
        {2, 1, 0, 0}, {4, 1, 1, 0}, {1, 1, 0, 1}, {3, 1, 1, 0}, {5, 1, 0, 0}, {0, 1, 1, 0}, {-1, 0, 1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.mode);
      g_scheme.clear();
      Of(seat).heard.clear();
      EXPECT_EQ(cameras->SetMode(c.mode), c.result);
      ASSERT_FALSE(g_scheme.empty());
      EXPECT_EQ(g_scheme.front(), 1) << "switched on first";
      EXPECT_EQ(g_scheme.back(), c.lastScheme);
      if (c.result == 0) continue;
      EXPECT_EQ(cameras->GetCurrentIndex(), c.current);
      if (c.mode != 1) continue;
      EXPECT_EQ(cameras->GetCurrentCamera(), seat);
      const std::vector<Heard> input = Of(seat).Of(vrk::kMsgCameraInput);
      ASSERT_EQ(input.size(), 1u);
      EXPECT_EQ(input[0].words[0], 0);
      const std::vector<Heard> follow = Of(seat).Of(game::CameraFollow::kId);
      ASSERT_EQ(follow.size(), 1u);
      EXPECT_EQ(follow[0].follow, player);
    }
    vrk::RemovePlayerCreature(player);
    delete cameras;
    game::GameCameraSystem::SetOnFootScheme(nullptr);
  });
}

// The override camera's view is the current one; released, its last view
// stays (its field of view from its answer, else the default) and a new
// override in mode 1 is current at once.
TEST_F(CinematicHostCamera, ReleasingTheOverrideCameraKeepsItsView) {
  RunOnEe([] {
    auto* cameras = new game::GameCameraSystem();
    const game::CameraViewState initial = cameras->GetCurrentView();
    EXPECT_EQ(initial.position.w, 1.0f);
    EXPECT_EQ(initial.fieldOfView, 75.0f);
    vrk::Creature* seat = MakeListener("seat");
    vrk::Creature* turret = MakeListener("turret");
    Of(seat).fov = 50.0f;
    seat->SetPositionOrientation(vrk::Vector4(1.0f, 2.0f, 3.0f, 1.0f), vrk::Vector4(0.0f, 0.25f, 0.5f, 0.0f));
    cameras->SetOverrideCamera(seat);
    EXPECT_EQ(cameras->GetModeCamera(1), seat);
    EXPECT_EQ(cameras->GetCurrentView().fieldOfView, 50.0f);
    cameras->SetMode(1);
    cameras->SetOverrideCamera(nullptr);
    seat->SetPositionOrientation(vrk::Vector4(9.0f, 9.0f, 9.0f, 1.0f), vrk::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    game::CameraViewState kept = cameras->GetCurrentView();
    EXPECT_EQ(kept.position.x, 1.0f);
    EXPECT_EQ(kept.position.z, 3.0f);
    EXPECT_EQ(kept.orientation.z, 0.5f);
    EXPECT_EQ(kept.fieldOfView, 50.0f);

    cameras->SetOverrideCamera(turret);  // answers no field of view
    cameras->SetMode(1);
    EXPECT_EQ(cameras->GetCurrentCamera(), turret);
    cameras->SetOverrideCamera(seat);
    EXPECT_EQ(cameras->GetCurrentCamera(), seat) << "mode 1 is current: the new camera at once";
    cameras->SetOverrideCamera(turret);
    cameras->SetOverrideCamera(nullptr);
    EXPECT_EQ(cameras->GetCurrentView().fieldOfView, 75.0f) << "the system's default";
    delete cameras;
  });
}

}  // namespace
