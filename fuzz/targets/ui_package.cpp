// UI package bodies: a symbol list and a "uipackag" body, read, then every
// locator and named record looked at.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "ui/UIAnimation.h"
#include "ui/UIPackage.h"

VX_FUZZ_TARGET(ui_package) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<UIPackage> package(UIPackage::Read(body.Input(), vrk::Symbol("fuzzed")));
  if (!package) return;
  for (int32_t i = 0; i < package->GetEntryCount(); ++i) package->GetModelSet(i);
  vrk::Vector3 position, angles;
  UIPackage::FindLocatorPoint(package.Get(), vrk::Symbol("panel"), &position, &angles);
  const UIRecord record = package->FindRecord(vrk::Symbol("panel"));
  if (record.IsValid()) vrk::RefPtr<UIAnimationSet> set(UIAnimationSet::Read(record, "fuzzed"));
}
