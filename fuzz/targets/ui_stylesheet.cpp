// The UI style sheet: a tune-record body loaded as the style sheet, then
// every collection searched by the names the seeds use.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/UIStyleSheet.h"

VX_FUZZ_TARGET(ui_stylesheet) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  if (UIStyleSheet::LoadFrom(record.Get())) {
    volatile uint32_t sink = 0;
    for (const char* name : {"panel", "slidein", "blink", "teams"}) {
      sink = sink + UIStyleSheet::FindModelStyle(name).GetRemaining() +
             UIStyleSheet::FindAnimationSetStyle(name).GetRemaining() +
             UIStyleSheet::FindAnimationStyle(name).GetRemaining() +
             UIStyleSheet::FindClanColours(name).GetRemaining();
    }
    UIAnimation player(nullptr, vrk::Symbol("slidein"), false);
    player.Play(vrk::Symbol("enter"));
    player.Update(0.25f);
  }
  UIStyleSheet::Release();
}
