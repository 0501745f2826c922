// The frames around a map's load: the loading screen shown with the region
// loader's progress callback installed, its closing run in frames paced
// 33,000 microseconds apart on the virtual clock, then the fade-in.
#include "app/LoadingScreenFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/Timer.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "tools/HUDTuneWriter.h"
#include "tools/ResourceWriter.h"
#include "ui/HUDManager.h"
#include "world/regions/NamedBigFile.h"

namespace {

using console::test::RunOnEe;

// A "hud" record with a loading screen of four marks and a closing of
// closeTime seconds (no texts: no font is loaded here).
vrk::RefPtr<vrk::TuneData> HudTune(float closeTime) {
  tools::HUDTuneDesc hud;
  tools::HUDLoadingScreenDesc screen;
  screen.markCount = 4;
  screen.markTime = 0.1f;
  screen.closeTime = closeTime;
  hud.loadingScreen = screen;
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::HUDTuneRecord(hud), locals);
  vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Size()));
  vrk::RefPtr<vrk::TuneData> tune(new vrk::TuneData);
  EXPECT_TRUE(tune->Read(input));
  return tune;
}

TEST(LoadingScreenFrames, TheClosingRunsInPacedFramesAndTheMapFadesIn) {
  RunOnEe([] {
    HUDManager::Create();
    vrk::RefPtr<vrk::TuneData> tune = HudTune(0.3f);
    HUDManager& hud = *HUDManager::Get();
    ASSERT_TRUE(hud.Init(UIRecord::Of(tune.Get())));
    ASSERT_NE(hud.GetLoadingScreen(), nullptr);

    BeginLoadingScreen();
    EXPECT_TRUE(hud.IsLoadingMode());
    EXPECT_EQ(vrk::RegionProgressCallback, &LoadingScreenFrame);
    EXPECT_FALSE(hud.IsLoadingScreenClosed());
    // The region loader's calls keep it animating.
    vrk::RegionProgressCallback(0.15f);
    EXPECT_EQ(hud.GetLoadingScreen()->GetLitMark(), 1);

    const uint32_t start = vrk::GetCycleCount();
    EndLoadingScreen(vrk::Symbol("sample"));
    const uint32_t spent = vrk::GetElapsedMicroseconds(start);
    // 0.3 s of closing in steps of at least 33 ms: ten frames.
    EXPECT_GE(spent, 10u * 33000u);
    EXPECT_LT(spent, 11u * 33000u);
    EXPECT_TRUE(hud.IsLoadingScreenClosed());
    EXPECT_FALSE(hud.IsLoadingMode());
    EXPECT_EQ(vrk::RegionProgressCallback, nullptr);
    EXPECT_TRUE(hud.IsFading());
    EXPECT_FLOAT_EQ(hud.GetFader().GetCoverage(), 1.0f) << "from opaque black";
    HUDManager::Destroy();
  });
}

TEST(LoadingScreenFrames, WithoutALoadingScreenTheMapLoadsAtOnce) {
  RunOnEe([] {
    HUDManager::Create();
    HUDManager& hud = *HUDManager::Get();
    const uint32_t start = vrk::GetCycleCount();
    BeginLoadingScreen();
    EndLoadingScreen(vrk::Symbol("sample"));
    EXPECT_LT(vrk::GetElapsedMicroseconds(start), 33000u) << "no closing to wait for";
    EXPECT_EQ(vrk::RegionProgressCallback, nullptr);
    EXPECT_FALSE(hud.IsLoadingMode());
    EXPECT_TRUE(hud.IsFading());
    HUDManager::Destroy();
  });
}

int s_services = 0;
void CountService() { ++s_services; }

// Every loading-screen frame services the network once, while a service is
// installed: the opening frame, each closing frame and the last one.
TEST(LoadingScreenFrames, EachFrameServicesTheNetwork) {
  RunOnEe([] {
    HUDManager::Create();
    vrk::RefPtr<vrk::TuneData> tune = HudTune(0.3f);
    ASSERT_TRUE(HUDManager::Get()->Init(UIRecord::Of(tune.Get())));
    s_services = 0;
    SetLoadingNetworkService(&CountService);
    BeginLoadingScreen();
    EXPECT_EQ(s_services, 1);
    vrk::RegionProgressCallback(0.05f);
    EXPECT_EQ(s_services, 2) << "the region loader's frames too";
    EndLoadingScreen(vrk::Symbol("sample"));
    EXPECT_EQ(s_services, 13) << "ten closing frames and the last";
    SetLoadingNetworkService(nullptr);
    LoadingScreenFrame(0.0f);
    EXPECT_EQ(s_services, 13);
    HUDManager::Destroy();
  });
}

}  // namespace
