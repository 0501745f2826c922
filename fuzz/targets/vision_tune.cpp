// The vision mode's tune record: a symbol list and the record's body. The
// record is read, the mode built from it, switched on with a flash and its
// layers running for a few updates, and switched off again.
#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "render/screen/FullScreenEffect.h"
#include "render/screen/WorldLook.h"
#include "support/EeRunner.h"
#include "world/environment/VisionMode.h"

VX_FUZZ_TARGET(vision_tune) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    vrk::FullScreenEffectManager::Create();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> record =
          vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol(vrk::VisionMode::kTuneName));
      vrk::VisionMode* mode = vrk::VisionMode::Create();
      vrk::VisionFlashDef flash;
      flash.effectA = "fx/flash";
      flash.effectB = "fx/other";
      flash.weightA = 1.0f;
      flash.fadeIn = 0.1f;
      flash.crossFade = 0.1f;
      flash.oneShot = 1;
      mode->SetEnabled(true);
      mode->SetLayerD(true);
      mode->SetLayerE(true);
      mode->StartFlash(&flash, 1.0f);
      for (int frame = 0; frame < 6; ++frame) {
        mode->Tick(0.05f);
        for (int l = 0; l < vrk::kVisionOverlayLists; ++l) {
          for (vrk::VisionOverlay* o : mode->GetOverlays(l)) {
            float scroll = 0.0f;
            vrk::ScrollOverlay(*o, &scroll);
          }
        }
        mode->Draw(0);
        vrk::FullScreenEffectManager::ClearActive();
      }
      mode->SetEnabled(false);
      vrk::VisionMode::Destroy();
    }
    vrk::FullScreenEffectManager::Destroy();
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
    vrk::ResetWorldLook();
  });
}
