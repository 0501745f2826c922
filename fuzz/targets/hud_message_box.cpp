// The HUD message object's record: a tune-record body whose block starts
// with the record, loaded, then fed messages and updated.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/HUDMessageBox.h"

VX_FUZZ_TARGET(hud_message_box) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  HUDMessageBox box;
  if (!box.Load(UIRecord::Of(record.Get()))) return;
  box.AddMessage(vrk::UTF8String("fuzz"), vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
  for (float dt : {0.0f, 0.5f, -1.0f, 100.0f}) {
    box.Update(dt);
    box.Draw();
  }
  box.Reset();
}
