// Controller layouts: a symbol list and a tune-record body read as the
// "controller_configuration" record, then every layout of both lists read
// from it, as the game input reads them.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/core/ControllerLayout.h"
#include "platform/TuneData.h"

VX_FUZZ_TARGET(controller_layout) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new (vrk::TuneData::kAnonymousCategory) vrk::TuneData());
  if (!record || !record->Read(body.Input())) return;
  for (ControllerLayoutList list : {kLayoutsOnFoot, kLayoutsVehicle}) {
    const int32_t count = CountControllerLayouts(*record, list);
    for (int32_t i = 0; i < count && i < 16; ++i) {
      ControllerLayout layout;
      if (!ReadControllerLayout(*record, list, i, layout)) continue;
      for (int b = 0; b < layout.buttons.GetCount(); ++b) layout.FindButton(layout.buttons[b].id);
      for (int s = 0; s < layout.sticks.GetCount(); ++s) layout.FindStick(layout.sticks[s].id);
    }
  }
}
