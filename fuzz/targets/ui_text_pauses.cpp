// Paged message text: the bytes as UTF-8 text with pause markers, added
// split and single, then updated, paged and trimmed.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "ui/UIText.h"

VX_FUZZ_TARGET(ui_text_pauses) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const vrk::UTF8String text(bytes.c_str());
  UIText box(nullptr, 0, 0.0f, 0.0f, 3, UIFrameBlock());
  const vrk::Vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
  box.AddText(text, white, true, 1, nullptr, false, 0.0f);
  box.AddText(text, white, false, 2, nullptr, false, 0.25f);
  box.AddText(text, white, true, 3, nullptr, true, 0.0f);
  for (float dt : {0.0f, 0.5f, 2.0f, 10.0f, 1000.0f}) box.Update(dt);
  box.NextPage(true);
  box.PreviousPage();
  box.RemoveTagged(1);
  box.DropFirstLine();
  volatile bool sink = box.HasTimedPending();
  (void)sink;
  box.ClearAll();
}
