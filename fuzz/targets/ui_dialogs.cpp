// The "uidialogs" record: a tune-record body checked as the dialog
// service checks it, then every section's package name read.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/UIDialogs.h"
#include "ui/UIRecord.h"

VX_FUZZ_TARGET(ui_dialogs) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  const UIRecord block = UIRecord::Of(record.Get());
  if (!UIDialogs::CheckBlock(block)) return;
  volatile uint32_t sink = 0;
  for (uint32_t section : {720u, 1304u, 1888u, 3056u, 3252u}) {
    const char* name = nullptr;
    if (block.String(section, name) && name != nullptr) sink = sink + static_cast<uint8_t>(name[0]);
  }
}
