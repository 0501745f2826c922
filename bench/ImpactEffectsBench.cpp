// The impact-effect manager's tracers: the streak quads of a full ring of
// 63 tracers built for one frame's draw, and the same ring drawn into a
// render device frame as world quads.
#include <benchmark/benchmark.h>

#include "game/support/ImpactEffectManager.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/vu1/Vu1.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1ProgramCache.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace {

// 63 tracers across the view, their blend modes cycling through the five
// when asked, advanced 0.3 s.
void AddTracers63(ImpactEffectManager* manager, bool cycleBlends) {
  TracerRecord record{};
  record.speed = 1000.0f;
  record.width = 2.0f;
  record.streakLength = 40.0f;
  for (int i = 0; i < 63; ++i) {
    if (cycleBlends) record.blend = i % 5;
    const float y = static_cast<float>(i) * 4.0f - 126.0f;
    manager->AddTracer(record, vrk::RecordExtent(), vrk::Vector3(50, y, 0), vrk::Vector3(1500, y * 2.0f, 30));
  }
  ImpactEffectManager::Update(0.3f);
}

void BuildTracerQuads63(benchmark::State& state) {
  console::test::RunOnEe([&] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    AddTracers63(manager, false);
    TracerVertex vertices[4 * TracerRing::kSize];
    const vrk::Vector3 eye(0, 0, 10), forward(1, 0, 0);
    uint32_t quads = 0;
    for (auto _ : state) {
      quads = manager->BuildTracerQuads(nullptr, 0, eye, forward, vertices, TracerRing::kSize);
      benchmark::DoNotOptimize(vertices);
    }
    state.counters["quads"] = quads;
    ImpactEffectManager::Destroy();
  });
}
BENCHMARK(BuildTracerQuads63);

// One frame of the device with the 63 tracers drawn from a camera creature
// at the origin looking along +x (the view turned to match).
void DrawTracers63(benchmark::State& state) {
  console::test::RunOnEe([&] {
    console::dma::ResetDmac();
    console::dma::WriteVif1(console::dma::Vif1Reg::FBRST, console::dma::kVifFbrstRst);
    console::vu1::PowerOn();
    for (int p = 1; p <= 3; ++p) console::gs::GifResetPath(p);
    InstallVU1ProgramCache();
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("camera");
    auto* camera = new vrk::Creature(setup);
    vrk::SetActiveCameraCreature(camera);
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    AddTracers63(manager, true);
    vrk::ViewRecord view;
    view.fov = 1.2f;
    view.farClip = 4000.0f;
    const float axes[3][3] = {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) view.camera.m[r][c] = axes[r][c];
    uint32_t batches = 0;
    for (auto _ : state) {
      device->BeginFrame(1.0f / 60);
      device->SetView(view);
      batches = manager->DrawTracers(*device);
      device->FlushDrawLists();
      device->EndFrame();
    }
    state.counters["batches"] = batches;
    ImpactEffectManager::Destroy();
    vrk::SetActiveCameraCreature(nullptr);
    delete camera;
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  });
}
BENCHMARK(DrawTracers63)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
