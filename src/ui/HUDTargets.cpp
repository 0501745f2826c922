#include "ui/HUDTargets.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"

namespace {

HUDProjector* s_projector = nullptr;

bool Finite(const vrk::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void HUDProjector::Install(HUDProjector* projector) { s_projector = projector; }
HUDProjector* HUDProjector::Get() { return s_projector; }

bool PlaceHUDMarker(UIModelItem& marker, const HUDProjector& projector, const vrk::Vector3& point) {
  float x = 0.0f, y = 0.0f;
  if (!Finite(point) || !projector.Project(point, x, y) || !std::isfinite(x) || !std::isfinite(y)) {
    marker.SetFlag(UIElement::kHidden, true);
    return false;
  }
  const vrk::Vector3 at = marker.GetPosition();
  marker.SetTranslation(vrk::Vector3(x - 320.0f, 240.0f - y, at.z));
  marker.SetFlag(UIElement::kHidden, false);
  return true;
}

// ---- "hudtaggroup" ----

HUDTagGroup::HUDTagGroup(const HUDTrackedPoints* points, const UIRecord& record) : points_(points), record_(record) {}

// One hidden marker per tag the group can show, each from the record's.
bool HUDTagGroup::Load(UIPackage* package) {
  if (record_.GetRemaining() < kRecordSize || !record_.Word(kMaximumAt, maximum_)) {
    vrk::ReportError("hudtaggroup: record outside its block\n");
    return false;
  }
  if (maximum_ > kMaxMarkers) {
    vrk::ReportError("hudtaggroup: %u markers, %u taken\n", maximum_, kMaxMarkers);
    maximum_ = kMaxMarkers;
  }
  for (uint32_t j = 0; j < maximum_; ++j) {
    if (markers_[j] != nullptr) continue;
    markers_[j] = new UIModelItem(0, UIRecord(), record_);
    markers_[j]->SetFlag(kHidden, true);
    AddChild(markers_[j], true);
  }
  return UIContainer::Load(package);
}

void HUDTagGroup::Update(float seconds) {
  placed_ = 0;
  const HUDProjector* projector = HUDProjector::Get();
  const uint32_t count = points_ == nullptr ? 0 : points_->count < kMaxMarkers ? points_->count : kMaxMarkers;
  for (uint32_t i = 0; i < count && placed_ < maximum_ && projector != nullptr; ++i)
    if (PlaceHUDMarker(*markers_[placed_], *projector, points_->points[i])) ++placed_;
  for (uint32_t j = placed_; j < maximum_; ++j) markers_[j]->SetFlag(kHidden, true);
  UIContainer::Update(seconds);
}

vrk::Vector3 HUDTagGroup::GetPlacedPosition(uint32_t j) const {
  return j < placed_ ? markers_[j]->GetPosition() : vrk::Vector3();
}

// ---- "hudtarget", "hudvehicletarget" ----

HUDTarget::HUDTarget(const HUDTrackedPoints* points, const UIRecord& record)
    : UIModelItem(0, UIRecord(), record), points_(points), record_(record) {}

bool HUDTarget::Load(UIPackage* package) {
  if (record_.GetRemaining() < kRecordSize || !record_.Float(kHeightAt, height_)) {
    vrk::ReportError("hudtarget: record outside its block\n");
    return false;
  }
  if (!std::isfinite(height_)) height_ = 0.0f;
  return UIModelItem::Load(package);
}

// The first point is the target; none (or no camera) hides the marker.
void HUDTarget::Update(float seconds) {
  UIModelItem::Update(seconds);
  const HUDProjector* projector = HUDProjector::Get();
  shown_ = false;
  if (points_ != nullptr && points_->count > 0 && projector != nullptr) {
    const vrk::Vector3& p = points_->points[0];
    shown_ = PlaceHUDMarker(*this, *projector, vrk::Vector3(p.x, p.y + height_, p.z));
  }
  SetFlag(kHidden, !shown_);
}

void HUDTarget::Draw() {
  if (shown_) UIModelItem::Draw();
}

// ---- registration ----

namespace {

UIElement* MakeTagGroup(void* a, void*, const UIRecord& record) {
  return new HUDTagGroup(static_cast<const HUDTrackedPoints*>(a), record);
}

UIElement* MakeTarget(void* a, void*, const UIRecord& record) {
  return new HUDTarget(static_cast<const HUDTrackedPoints*>(a), record);
}

}  // namespace

int RegisterHUDTargetTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("hudtaggroup"), &MakeTagGroup) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudtarget"), &MakeTarget) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudvehicletarget"), &MakeTarget) ? 1 : 0;
  return n;
}
