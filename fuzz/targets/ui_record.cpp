// UI records: a tune-record body, then every word of its block read as a
// field, a C-string pointer and an array pointer counted by the next word.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/UIRecord.h"

VX_FUZZ_TARGET(ui_record) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  const UIRecord view = UIRecord::Of(record.Get());
  volatile uint32_t sink = 0;
  for (uint32_t at = 0; at < record->GetSize() + 8; at += 4) {
    const char* text = nullptr;
    if (view.String(at, text) && text != nullptr) sink = sink + static_cast<uint8_t>(text[0]);
    uint32_t count = 0;
    view.Word(at + 4, count);
    UIRecord array;
    if (view.Array(at, count, 4, array) && count > 0) {
      uint32_t last = 0;
      array.Word((count - 1) * 4, last);
      sink = sink + last;
    }
  }
}
