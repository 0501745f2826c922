// UI animation sets: a tune-record body whose block starts with a set; a
// set that reads is played, every animation through its length and a loop,
// on two bound targets.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/TuneData.h"
#include "ui/UIAnimation.h"
#include "world/models/ModelSetInst.h"

VX_FUZZ_TARGET(ui_animation) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new vrk::TuneData);
  if (!record || !record->Read(body.Input())) return;
  vrk::RefPtr<UIAnimationSet> set(UIAnimationSet::Read(UIRecord::Of(record.Get()), "fuzzed"));
  if (!set) return;
  vrk::ModelSetInst panel, other;
  panel.SetTransform(vrk::Matrix::kIdentity);
  other.SetTransform(vrk::Matrix::kIdentity);
  UIAnimation player(set.Get(), vrk::Symbol(), false);
  player.AddTarget(&panel, vrk::Symbol("panel"));
  player.AddTarget(&other, vrk::Symbol("other"));
  for (int32_t i = 0; i < set->GetCount(); ++i) {
    if (!player.Play(set->Get(i).name)) continue;
    for (int step = 0; step < 4; ++step) {
      player.Update(set->Get(i).length / 3.0f + 0.01f);
      float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      player.ApplyColour(rgba);
      vrk::Vector3 at;
      player.FindTarget(&panel, at);
    }
    player.Stop(true, true);
  }
}
