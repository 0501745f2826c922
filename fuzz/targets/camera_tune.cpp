// The cameras' tune records: the first byte picks "camerashakedatabase"
// (even) or "cameradata" (odd); then a symbol list and the record's body.
// The record is read, then used as start-up uses it: the shake manager makes
// its effects and runs named and custom shakes for a few frames, or the
// camera system takes its default lens.
#include "cinematics/CameraShake.h"
#include "cinematics/CameraSystem.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(camera_tune) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    {
      const bool shakes = (data[0] & 1) == 0;
      fuzz::BodyInput body(data + 1, size - 1);
      vrk::RefPtr<vrk::RefObject> record = vrk::GetTuneDataType()->Read(
          body.Input(), vrk::Symbol(shakes ? vrk::CameraShakeManager::kTableName : vrk::CameraSystem::kTuneName));
      if (shakes) {
        vrk::InitCameraShake();
        vrk::CameraShakeManager& m = *vrk::CameraShakeManager::Get();
        int32_t channel = 0;
        for (const char* name : {"boom", "BOOM", "quake", "", "a"}) m.Start(vrk::String(name), vrk::Vector3(), channel++ % 3);
        m.StartCustom(1, vrk::Vector3(0.1f, 0.2f, 0.3f), true, 2, vrk::Vector3(), 1.0f, 0.5f, 0.5f, 100.0f);
        for (int frame = 0; frame < 8; ++frame) {
          m.Update(0.1f);
          m.RampEnvelope(frame % 3, 0, 0.0f, 0.2f);
        }
        m.Stop(vrk::String("boom"), 0);
        vrk::ShutdownCameraShake();
      } else {
        vrk::CreateCameraSystem();
        vrk::CameraSystem::GetDefaultFieldOfView();
        vrk::DestroyCameraSystem();
      }
    }
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}
