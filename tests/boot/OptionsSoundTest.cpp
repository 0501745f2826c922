// The options screen over the sample level, heard through the console's
// sound output: event 503 opens it, a lower music volume is heard at once
// (the level's music gets quieter), cancel brings back the volume of the
// opening, and accept keeps the new one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "SampleDisc.h"
#include "app/ControllerMonitor.h"
#include "app/GameApplication.h"
#include "console/core/Clock.h"
#include "console/spu2/Spu2.h"
#include "game/core/GameOptions.h"
#include "support/EeRunner.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"

namespace {

namespace fs = std::filesystem;

// The music's four notes, one a beat of 0.4 s, over and over: a stretch
// of 1.6 s holds each once, wherever it starts.
constexpr int kCycleFrames = 96;
// The level cinematic (from 5 s to 8 s) holds the music: the stretches
// come after it.
constexpr int kAfterCinematic = 9 * 60;

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(OptionsSound, AMusicVolumeChangeIsHeardAtOnceCancelRestoresItAndAcceptKeepsIt) {
  const fs::path host = boot_test::UseSampleDisc("vx_options_sound");
  const fs::path wav = host / "options.wav";
  console::Settings s = console::GetSettings();
  s.wavFile = wav.string().c_str();
  console::SetSettings(s);
  uint64_t begun = 0;
  // Four stretches of the output, as console cycles: before the screen,
  // with the volume lowered, after cancel, after accept.
  std::vector<std::pair<uint64_t, uint64_t>> windows;
  console::test::RunOnEe([&] {
    auto* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);
    begun = console::ClockCycles();
    ASSERT_TRUE(console::spu2::StartSoundOutput());
    // No pad is plugged here: the controller prompt stays away.
    ASSERT_NE(ControllerMonitor::Get(), nullptr);
    ControllerMonitor::Get()->Suppress();
    auto frame = [&] {
      const uint64_t until = console::ClockCycles() + console::kEeClockHz / 60;
      while (console::ClockCycles() < until) console::ReadCycleCounter();
      app->RunUpdateSteps(1.0f / 60.0f, 0);
      ++g_frameCounter;
    };
    auto listen = [&] {
      const uint64_t from = console::ClockCycles();
      for (int i = 0; i < kCycleFrames; ++i) frame();
      windows.emplace_back(from, console::ClockCycles());
    };
    auto topIs = [](const char* type) {
      const UIElement* top = HUDManager::Get()->PeekTopScreen();
      return top != nullptr && top->GetTypeSymbol() != nullptr && *top->GetTypeSymbol() == vrk::Symbol(type);
    };
    // Opens the screen and runs until it is active; then the widget moves.
    auto openAndLower = [&] {
      ASSERT_NE(UIEventRegistry::Dispatch(503), nullptr);
      for (int i = 0; i < 120 && !(topIs("optionsscreen") && HUDManager::Get()->PeekTopScreen()->IsActive()); ++i)
        frame();
      ASSERT_TRUE(topIs("optionsscreen"));
      UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current = 0.25f;
      frame();
    };
    auto leave = [&](int event) {
      UIEventRegistry::Dispatch(event);
      for (int i = 0; i < 120 && topIs("optionsscreen"); ++i) frame();
      EXPECT_FALSE(topIs("optionsscreen"));
    };
    for (int i = 0; i < kAfterCinematic; ++i) frame();
    listen();
    openAndLower();
    listen();
    leave(3);
    EXPECT_FLOAT_EQ(UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current, 1.0f);
    listen();
    openAndLower();
    leave(4);
    EXPECT_FLOAT_EQ(UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current, 0.25f);
    listen();
    console::spu2::FinishSoundOutput();
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  ASSERT_EQ(windows.size(), 4u);

  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> power;
  for (const auto& [from, to] : windows) {
    const size_t first = console::spu2::SampleAtCycle(from) - console::spu2::SampleAtCycle(begun);
    const size_t last = console::spu2::SampleAtCycle(to) - console::spu2::SampleAtCycle(begun);
    ASSERT_GT(last, first);
    ASSERT_GE(f.size(), 44 + 4 * last);
    std::vector<double> left;
    for (size_t i = first; i < last; ++i) left.push_back(static_cast<int16_t>(f[44 + 4 * i] | f[45 + 4 * i] << 8));
    power.push_back(Rms(left));
  }
  const double& before = power[0];
  ASSERT_GT(before, 100.0) << "the music is heard";
  // A quarter of the volume.
  EXPECT_LT(power[1], before / 2.5) << "lowered while the screen is open";
  EXPECT_NEAR(power[2], before, before * 0.1) << "cancel restores the music";
  EXPECT_LT(power[3], before / 2.5) << "accept keeps it lowered";
  fs::remove_all(host);
}

}  // namespace
