// The controllers' tune records: the first byte picks "rumbledatabase" (even)
// or "controller_axis_response" (odd); then a symbol list and the record's
// body. The record is read, then used as start-up uses it: the rumble manager
// makes its effects and plays each for a few frames, or the controller manager
// takes its curves and shapes a sweep of inputs.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "platform/ControllerManager.h"
#include "platform/RumbleManager.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(controller_tune) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    {
      const bool rumble = (data[0] & 1) == 0;
      fuzz::BodyInput body(data + 1, size - 1);
      vrk::RefPtr<vrk::RefObject> record = vrk::GetTuneDataType()->Read(
          body.Input(), vrk::Symbol(rumble ? RumbleManager::kDatabaseName : ControllerManager::kResponseRecordName));
      if (rumble) {
        CreateRumbleManager();
        RumbleManager& r = *GetRumbleManager();
        for (const char* name : {"hit", "HIT", "engine", "", "a"}) r.Play(name, 0);
        for (int frame = 0; frame < 4; ++frame) r.Update(0.3f);
        DestroyRumbleManager();
      } else {
        CreateControllerManager();
        const ControllerManager& m = *GetControllerManager();
        for (int kind = 0; kind < 4; ++kind) {
          for (float x = -1.25f; x <= 1.25f; x += 0.125f) {
            m.AxisResponse(kind, x);
            m.PressureResponse(kind, x);
            m.CircularPairResponse(kind, x, 0.5f);
          }
        }
        DestroyControllerManager();
      }
    }
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}
