// The "uikeyboard" record: a tune-record body checked as the keyboard
// checks it, then its row menu's type name read.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/UIKeyboard.h"
#include "ui/UIRecord.h"

VX_FUZZ_TARGET(ui_keyboard) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  const UIRecord block = UIRecord::Of(record.Get());
  if (!UIKeyboard::CheckRecord(block)) return;
  volatile uint32_t sink = 0;
  const char* name = nullptr;
  if (block.Element(1, UIKeyboard::kRowMenuOffset).String(4, name) && name != nullptr) {
    sink = sink + static_cast<uint8_t>(name[0]);
  }
}
