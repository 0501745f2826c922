// Screen warp effects: installing, replacing, updating and removing a
// scene's effect with its draw callback, the effects' per-vertex warps and
// query answers, dead creatures behind handles, and the picture changed by
// an installed warp once the frame has run through VU1 and the GS.
#include "world/environment/ScreenWarp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CreatureWorld.h"
#include "console/gs/Gs.h"
#include "render/device/RenderDevice.h"
#include "../render/RenderTestUtil.h"
#include "render/screen/ScreenGrid.h"
#include "render/device/Vu1ProgramCache.h"
#include "support/EeRunner.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/environment/Scene.h"

namespace {

using console::test::RunOnEe;
using vrk::Scene;
using vrk::ScreenWarpEffect;

int g_stopped = 0;
int g_deleted = 0;

struct CountingWave : vrk::WaveWarp {
  ~CountingWave() override { ++g_deleted; }
  void Stop() override { ++g_stopped; }
};

struct CountingRipple : vrk::RippleWarp {
  ~CountingRipple() override { ++g_deleted; }
  void Stop() override { ++g_stopped; }
};

CountingWave* Wave(float duration, float amplitude) {
  auto* w = new CountingWave;
  w->duration = duration;
  w->amplitude = amplitude;
  return w;
}

class ScreenWarpTest : public testing::Test {
 protected:
  void SetUp() override {
    g_stopped = g_deleted = 0;
    RunOnEe([] { vrk::ResetScreenWarps(); });
  }
  void TearDown() override {
    RunOnEe([] { vrk::ResetScreenWarps(); });
  }
};

TEST_F(ScreenWarpTest, TheSameTypeUpdatesTheRunningEffectAndAnotherReplacesIt) {
  RunOnEe([] {
    Scene scene;
    CountingWave* first = Wave(1.0f, 0.1f);
    vrk::SetScreenWarp(first, &scene);
    EXPECT_EQ(vrk::GetScreenWarp(&scene), first);
    EXPECT_EQ(scene.GetCallbackCount(), 1);
    const int32_t slot = vrk::GetScreenWarpSlot(&scene);
    EXPECT_GE(slot, 0);

    // A second wave lends its parameters and dies; the first stays.
    vrk::SetScreenWarp(Wave(2.0f, 0.3f), &scene);
    EXPECT_EQ(vrk::GetScreenWarp(&scene), first);
    EXPECT_EQ(first->duration, 2.0f);
    EXPECT_EQ(first->amplitude, 0.3f);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(g_stopped, 0);
    EXPECT_EQ(vrk::GetScreenWarpSlot(&scene), slot);
    EXPECT_EQ(scene.GetCallbackCount(), 1);

    // A ripple stops and deletes the wave and registers a new callback.
    auto* ripple = new CountingRipple;
    vrk::SetScreenWarp(ripple, &scene);
    EXPECT_EQ(g_stopped, 1);
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(vrk::GetScreenWarp(&scene), ripple);
    EXPECT_EQ(scene.GetCallbackCount(), 1);
    EXPECT_GE(vrk::GetScreenWarpSlot(&scene), 0);

    // Removing twice: the second time nothing happens.
    vrk::SetScreenWarp(nullptr, &scene);
    EXPECT_EQ(g_stopped, 2);
    EXPECT_EQ(g_deleted, 3);
    EXPECT_EQ(scene.GetCallbackCount(), 0);
    EXPECT_EQ(vrk::GetScreenWarpSlot(&scene), -1);
    vrk::SetScreenWarp(nullptr, &scene);
    EXPECT_EQ(g_stopped, 2);
    EXPECT_EQ(g_deleted, 3);

    // Shutdown deletes without stopping.
    vrk::SetScreenWarp(Wave(1.0f, 0.1f), &scene);
    vrk::ClearScreenWarps();
    EXPECT_EQ(g_deleted, 4);
    EXPECT_EQ(g_stopped, 2);
    EXPECT_EQ(vrk::GetScreenWarp(&scene), nullptr);
  });
}

TEST_F(ScreenWarpTest, EachSceneKeepsItsOwnCallbackAndAFullSceneDrawsNothing) {
  RunOnEe([] {
    Scene a, b;
    vrk::SetScreenWarp(Wave(1.0f, 0.1f), &a);
    vrk::SetScreenWarp(new CountingRipple, &b);
    vrk::SetScreenWarp(nullptr, &b);
    EXPECT_EQ(a.GetCallbackCount(), 1) << "removing b's effect leaves a's callback";
    EXPECT_EQ(b.GetCallbackCount(), 0);

    Scene full;
    for (int i = 0; i < Scene::kMaxCallbacks; ++i) full.AddDrawCallback([](void*, float) {}, nullptr, 0);
    auto* wave = Wave(1.0f, 0.1f);
    vrk::SetScreenWarp(wave, &full);
    EXPECT_EQ(vrk::GetScreenWarp(&full), wave) << "installed, but with no slot";
    EXPECT_EQ(vrk::GetScreenWarpSlot(&full), -1);
  });
}

struct Sample {
  float u, v, a;
};

Sample WarpAt(ScreenWarpEffect& e, float x, float y, float t) {
  float u = -1, v = -1, extra = 0, rgba[4] = {};
  e.Warp(x, y, t, &u, &v, &extra, rgba);
  EXPECT_EQ(extra, 1.0f);
  return {u, v, rgba[3]};
}

TEST_F(ScreenWarpTest, TheEffectsWarpTheirVertices) {
  RunOnEe([] {
    const float pi = 3.14159265f;
    vrk::ShockwaveWarp shock;
    shock.amplitude = 0.02f;
    shock.ringWidth = 0.1f;
    shock.frequency = pi;
    shock.alpha = 0.75f;
    vrk::RippleWarp ripple;
    ripple.amplitude = 0.1f;
    ripple.radius = 2.0f;
    ripple.frequency = pi;
    vrk::ShiftWarp shift;
    shift.shift = -0.1f;
    vrk::PullWarp pull;
    pull.pull = 0.1f;
    vrk::WaveWarp wave;
    wave.duration = 2.0f;
    wave.amplitude = 0.1f;
    wave.speed = pi / 2;

    struct Case {
      const char* name;
      ScreenWarpEffect* effect;
      float speed;
      int32_t options;
      float x, y, t;
      Sample expected;
    } cases[] = {
        // Ring radius 0.5 (speed 0.5 after 3 s, and -0.5 after 1 s); 0.05
        // outside the ring pushes outwards by the amplitude.
        {"shockwave forwards", &shock, 0.5f, 0, 1.05f, 0.5f, 3.0f, {1.07f, 0.5f, 0.75f}},
        {"shockwave backwards", &shock, -0.5f, 0, 1.05f, 0.5f, 1.0f, {1.07f, 0.5f, 0.75f}},
        {"shockwave off the ring", &shock, 0.5f, 0, 0.7f, 0.5f, 3.0f, {0.7f, 0.5f, 0.0f}},
        // d 0.5: amplitude 0.1 x (1 - d) x sin(pi / 2).
        {"ripple radial", &ripple, 0.0f, 0, 1.0f, 0.5f, 0.0f, {1.05f, 0.5f, 1.0f}},
        {"ripple without fall-off", &ripple, 0.0f, vrk::RippleWarp::kNoFalloff, 1.0f, 0.5f, 0.0f, {1.1f, 0.5f, 1.0f}},
        {"ripple rows", &ripple, 0.0f, 2, 0.2f, 1.0f, 0.0f, {0.2f, 1.05f, 1.0f}},
        {"ripple unknown shape", &ripple, 0.0f, 5, 0.2f, 1.0f, 0.0f, {0.2f, 1.0f, 1.0f}},
        {"shift", &shift, 0.0f, 0, 0.3f, 0.4f, 0.0f, {0.31f, 0.4f, 1.0f}},
        {"pull towards the centre", &pull, 0.0f, 0, 0.5f, 0.9f, 0.0f, {0.5f, 0.8f, 1.0f}},
        // k = 0.5: amplitude x k x sin(pi / 2), fading by k.
        {"wave", &wave, 0.0f, 0, 0.2f, 0.0f, 1.0f, {0.25f, 0.0f, 0.5f}},
        {"wave past its duration", &wave, 0.0f, 0, 0.2f, 0.0f, 2.5f, {0.2f, 0.0f, 0.0f}},
    };
    for (Case& c : cases) {
      shock.speed = c.speed;
      ripple.options = c.options;
      const Sample s = WarpAt(*c.effect, c.x, c.y, c.t);
      EXPECT_NEAR(s.u, c.expected.u, 1e-5f) << c.name;
      EXPECT_NEAR(s.v, c.expected.v, 1e-5f) << c.name;
      EXPECT_NEAR(s.a, c.expected.a, 1e-6f) << c.name;
    }
    // The time offset is added to the effect time.
    vrk::SetScreenWarpTimeOffset(1.0f);
    EXPECT_NEAR(WarpAt(wave, 0.2f, 0.0f, 0.0f).u, 0.25f, 1e-5f);
  });
}

TEST_F(ScreenWarpTest, QueryAnswers) {
  vrk::TintWarp tint;
  tint.fillRed = 10.7f;
  tint.fillGreen = 20.0f;
  tint.fillBlue = 30.0f;
  tint.fillAlpha = 40.0f;
  vrk::PullWarp pull;
  pull.fillGrey = 64;
  pull.fillAlpha = 32;
  vrk::ShockwaveWarp shock;
  vrk::RippleWarp ripple;
  vrk::WaveWarp wave;
  vrk::ShiftWarp shift;
  const struct {
    ScreenWarpEffect* effect;
    int32_t code;
    uintptr_t answer;
  } kCases[] = {
      {&tint, 8, 0x281E140A}, {&tint, 4, 2},  {&tint, 7, 1},   {&tint, 1, 0},     {&pull, 8, 0x20404040},
      {&pull, 3, 0},          {&pull, 4, 1},  {&shift, 3, 1},  {&shock, 9, 32},   {&shock, 10, 32},
      {&ripple, 9, 16},       {&ripple, 4, 1}, {&wave, 4, 3},  {&wave, 20, 1},    {&wave, 9, 1},
      {&wave, 8, static_cast<uintptr_t>(-1)},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.effect->Query(c.code), c.answer) << c.effect->GetType() << " " << c.code;
  EXPECT_EQ(shift.Query(19), reinterpret_cast<uintptr_t>(&ScreenWarpEffect::WarpThunk));
}

TEST_F(ScreenWarpTest, ADeadCreatureReadsAsNone) {
  uint32_t frame = 1;
  RunOnEe([&] {
    worldtest::EnterCreatureWorld(&frame);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("target");
    setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new vrk::Behavior; };
    auto* creature = new vrk::Creature(setup);
    vrk::TintWarp tint(creature);
    vrk::WeakRef handle = creature->GetWeakRef();
    EXPECT_EQ(tint.GetCreature(), creature);
    delete creature;
    EXPECT_EQ(tint.GetCreature(), nullptr);
    tint.Start();
    tint.Stop();
    EXPECT_EQ(vrk::SetCreatureRenderAnimSwitches(handle, 1, 0, 1), 0);
    EXPECT_EQ(vrk::SetCreatureRenderAnimSwitches(vrk::WeakRef(), 1, 1, 1), 1);
    worldtest::LeaveCreatureWorld();
  });
}

// The draw buffer's left half black, its right half grey; one frame in
// which the scene draws (its callbacks run); the pixel at (100, 200).
TEST_F(ScreenWarpTest, AnInstalledWarpChangesThePicture) {
  RunOnEe([] {
    namespace gs = console::gs;
    constexpr uint32_t kDrawBlock = PS2RenderDevice::kDrawBuffer / 64;
    InstallVU1ProgramCache();
    PS2RenderDevice* device = CreateRenderDevice(false, 0x10000);
    device->SelectDisplayMode(1);
    {
      render_test::VBlankCounter vblanks;
      auto leftPixel = [&](Scene& scene) {
        for (int y = 0; y < 448; ++y)
          for (int x = 0; x < 512; ++x) gs::WritePixel(kDrawBlock, 8, gs::PSMCT32, x, y, x < 256 ? 0u : 0x404040u);
        EXPECT_EQ(device->BeginFrame(1.0f / 30), 1);
        PS2RenderDevice::View view;
        view.clearKind = 0;
        device->SetView(view);
        scene.Draw(vrk::NextDrawKey());
        device->FlushDrawLists();
        EXPECT_EQ(device->EndFrame(), 1);
        vblanks.Wait(3);
        return gs::ReadPixel(kDrawBlock, 8, gs::PSMCT32, 100, 200) & 0xFFFFFF;
      };
      Scene scene;
      EXPECT_EQ(leftPixel(scene), 0u) << "no warp";
      auto* shift = new vrk::ShiftWarp;
      shift->shift = std::sqrt(0.5f);  // samples half a screen to the right
      vrk::SetScreenWarp(shift, &scene);
      EXPECT_EQ(leftPixel(scene), 0x404040u) << "the right half drawn over the left";
      vrk::SetScreenWarp(nullptr, &scene);
      EXPECT_EQ(leftPixel(scene), 0u) << "removed";
    }
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  });
}

}  // namespace
