#include "app/LoadingScreenFrames.h"

#include <algorithm>

#include "app/PowerOffHandler.h"
#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"
#include "platform/ControllerManager.h"
#include "render/device/RenderDevice.h"
#include "ui/HUDManager.h"
#include "vrkSound/SoundManager.h"
#include "world/regions/NamedBigFile.h"

namespace {

// The pace of the closing frames.
constexpr uint32_t kFrameMicroseconds = 33000;
// Closing frames at most: a screen that never closes cannot hold the load.
constexpr int kMaxClosingFrames = 300;

LoadingNetworkService s_networkService = nullptr;

}  // namespace

void LoadingScreenFrame(float dt) {
  if (ControllerManager* manager = GetControllerManager()) manager->Update();
  HUDManager* hud = HUDManager::Get();
  if (hud != nullptr) hud->Update(std::min(dt, 0.1f));
  PS2RenderDevice* device = GetRenderDevice();
  if (device != nullptr && hud != nullptr) {
    device->BeginFrame(dt);
    hud->Render(device);
    device->EndFrame();
  }
  if (s_networkService != nullptr) s_networkService();
  if (vrk::SoundManager* sounds = vrk::GetSoundManager()) sounds->Update();
  PollPowerOff();
}

void SetLoadingNetworkService(LoadingNetworkService service) { s_networkService = service; }

void BeginLoadingScreen() {
  HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return;
  hud->SetLoadingMode(true);
  LoadingScreenFrame(0.0f);
  vrk::RegionProgressCallback = &LoadingScreenFrame;
}

int RunLoadingScreenClosing(LoadingFrame frame) {
  HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return 0;
  hud->StopLoadingScreen();
  int frames = 0;
  for (; !hud->IsLoadingScreenClosed() && frames < kMaxClosingFrames; ++frames) {
    const uint32_t start = vrk::GetCycleCount();
    uint32_t waited = 0;
    while ((waited = vrk::GetElapsedMicroseconds(start)) < kFrameMicroseconds) {
    }
    frame(static_cast<float>(waited) * 0.000001f);
  }
  if (frames > 0) vrk::GetDebugStream().Printf("HUD: loading screen closed after %d frames\n", frames);
  return frames;
}

void EndLoadingScreen(const vrk::Symbol& map) {
  HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return;
  RunLoadingScreenClosing(&LoadingScreenFrame);
  vrk::RegionProgressCallback = nullptr;
  hud->SetLoadingMode(false);
  LoadingScreenFrame(0.0f);
  // A loaded map comes in by a 1-second fade from opaque black.
  hud->FadeScreenTo(vrk::kColorBlack, 1.0f);
  vrk::GetDebugStream().Printf("HUD: map \"%s\" fades in from black over 1 s\n", map.GetText());
}
