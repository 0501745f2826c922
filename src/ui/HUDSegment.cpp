#include "ui/HUDSegment.h"

#include "foundation/DebugOutput.h"

HUDSegment::HUDSegment(const UIRecord& record) : record_(record) { SetFlag(kHidden, true); }

void HUDSegment::Show() {
  SetFlag(kHidden, false);
  Activate(false);
}

void HUDSegment::Hide() {
  if (IsHidden()) return;
  Deactivate(true);
  SetFlag(kHidden, true);
}

void HUDSegment::Draw() {
  if (!IsHidden()) UIScreen::Draw();
}

void HUDSegment::DrawOverlay() {
  if (!IsHidden()) UIScreen::DrawOverlay();
}

bool HUDSegment::LoadArt(const char* segmentName) {
  const char* name = nullptr;
  if (!record_.String(0, name) || name == nullptr || name[0] == '\0') {
    vrk::ReportError("HUDSegment : the %s segment names no art\n", segmentName);
    return false;
  }
  UIPackage* package = LoadUIPackage(name, nullptr);
  if (package == nullptr) {
    vrk::ReportError("HUDSegment : the %s segment's art \"%s\" is not loaded\n", segmentName, name);
    return false;
  }
  art_ = vrk::RefPtr<UIPackage>(package);
  SetPackage(package);
  return true;
}

bool HUDSegment::SubRecord(uint32_t slot, uint32_t size, const char* what, UIRecord& out) const {
  out = UIRecord();
  uint32_t address = 0;
  if (!record_.Word(slot, address)) {
    vrk::ReportError("HUDSegment : the segment record ends before its %s\n", what);
    return false;
  }
  if (address == 0) return true;
  if (record_.Array(slot, 1, size, out)) return true;
  vrk::ReportError("HUDSegment : the segment's %s lies outside its description\n", what);
  return false;
}
