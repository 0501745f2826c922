// The HUD's loading-screen description: a tune-record body whose block
// starts with the description, loaded, then shown, animated and closed.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/HUDLoadingScreen.h"

VX_FUZZ_TARGET(hud_loading_screen) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  HUDLoadingScreen screen;
  if (!screen.Load(UIRecord::Of(record.Get()))) return;
  screen.Start();
  volatile int32_t sink = 0;
  for (float dt : {0.0f, 0.05f, 0.3f, -1.0f, 100.0f}) {
    screen.Update(dt);
    sink = sink + screen.GetLitMark();
    screen.Draw();
  }
  screen.StartClosing();
  screen.Update(0.1f);
  sink = sink + (screen.IsIdle() ? 1 : 0);
}
