// The text pop-up's record ("hudtextpopup"): a UI package body whose record
// of that name is made into a pop-up over a paged text with pause markers,
// loaded, run for a few frames and destroyed. No font is loaded, so a
// pop-up that loads leaves at once; the record's fields, its frame and its
// scroll bar are read on the way.
#include <memory>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "ui/HUDTextPopup.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIScreens.h"

VX_FUZZ_TARGET(text_popup) {
  RegisterHUDTypes();
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<UIPackage> package(UIPackage::Read(body.Input(), vrk::Symbol("fuzzed")));
  if (!package) return;
  const UIRecord record = package->FindRecord(vrk::Symbol("hudtextpopup"));
  if (!record.IsValid()) return;
  uint8_t done = 0;
  auto popup = std::make_unique<HUDTextPopup>("one\ntwo\xE1\xA0\x9D" "1%three", &done, record);
  if (popup->Load(package.Get())) {
    for (int frame = 0; frame < 4; ++frame) popup->Update(0.5f);
  }
  popup.reset();
  ClearInputFocusStack();
}
