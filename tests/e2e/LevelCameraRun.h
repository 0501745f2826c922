// The sample level played in this process and seen from its own camera.
// The player's view is its own; for the pictures of the scene as the
// level's designer placed the view, the player's seat is left empty once
// the level has started, and the fly camera takes the frame of the level's
// first camera (the gate camera) again. A process boots the console once.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/GameApplication.h"
#include "cinematics/CameraManager.h"
#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/gs/Gs.h"
#include "console/host/png/PngWriter.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "platform/PS2System.h"
#include "skirmish/SkirmishRoot.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"

namespace e2e {

// Boots skirmish on the sample level with `host` as its host folder, calls
// `started` with the application once the level is up, empties the
// player's seat and plays the frame loop until VBlank `last`, writing the
// picture of each VBlank of `shots`. False (with a test failure) when the
// level did not start.
inline bool PlaySampleLevelFromItsCamera(const std::filesystem::path& host,
                                         const std::vector<std::pair<uint64_t, std::filesystem::path>>& shots,
                                         uint64_t last, const std::function<void(GameApplication&)>& started = {}) {
  console::Settings settings = console::GetSettings();
  settings.discDir = support::BuiltDisc().string();
  settings.hostDir = host.string();
  for (const auto& [vblank, file] : shots) settings.screenshots.push_back({vblank, console::HostString(file.string().c_str())});
  console::SetSettings(settings);
  static console::host::PngWriter png;
  console::gs::SetDisplayBackends(nullptr, &png);
  bool ok = false;
  console::test::RunOnEe([&] {
    skirmish::Install();
    CreatePS2System();
    const char* const argv[] = {"cdrom0:\\SKIRMISH.ELF;1", "level=sample"};
    GetPS2System()->SelectBootSource(2, argv);
    vrk::CommandLine::s_instance->SetProgramName(argv[0]);
    vrk::CommandLine::s_instance->Parse(1, argv + 1);
    sceSifInitRpc(0);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    testing::internal::CaptureStdout();
    const int init = app->Init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(init, 1);
    if (started) started(*app);
    const auto emptySeat = [] {
      vrk::CameraManager* cameras = vrk::CameraManager::Get();
      if (cameras != nullptr && cameras->GetPlayerCamera() != nullptr) cameras->SetPlayerCamera(nullptr);
    };
    emptySeat();
    // The program's frame loop, as the game application runs it.
    FrameStepper stepper;
    float dt = stepper.Start();
    testing::internal::CaptureStdout();
    while (app->IsRunning() && console::VBlankCount() < last) {
      if (app->IsActive()) {
        app->Tick(dt);
        dt = stepper.Next();
        ++g_frameCounter;
      }
      if (PS2System* system = GetPS2System()) system->Update();
      emptySeat();  // a player made later (a respawn) would take it again
    }
    testing::internal::GetCapturedStdout();
    ok = console::VBlankCount() >= last;
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  return ok;
}

}  // namespace e2e
