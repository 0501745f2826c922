#include "ui/UISelectors.h"

#include <algorithm>

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"

namespace {

constexpr float kPixelY = 0.0020833334f;  // 1/480

bool ReadColour(const UIRecord& r, uint32_t at, vrk::Vector4& out) {
  return r.Float(at, out.x) && r.Float(at + 4, out.y) && r.Float(at + 8, out.z) && r.Float(at + 12, out.w);
}

}  // namespace

// ---- the scroll bar ----

bool UIScrollBar::Load(UIPackage* package) {
  uint32_t type = 0;
  const char* topName = nullptr;
  const char* bottomName = nullptr;
  vrk::Vector4 colour;
  if (record_.GetRemaining() < kRecordSize || !record_.Word(0, type) || !record_.String(4, topName) ||
      !record_.String(8, bottomName) || !ReadColour(record_, 12, colour) || !record_.Float(28, minimumLength_)) {
    vrk::ReportError("uiscrollbar: record outside its block\n");
    return false;
  }
  if (type != kRecordType || topName == nullptr || bottomName == nullptr ||
      !UIPackage::FindLocatorPoint(package, vrk::Symbol(topName), &top_, nullptr) ||
      !UIPackage::FindLocatorPoint(package, vrk::Symbol(bottomName), &bottom_, nullptr)) {
    vrk::ReportError("uiscrollbar: not a scroll bar record, or a locator the package lacks\n");
    return false;
  }
  const uint32_t packed = PackUIColour(colour);
  const float bottomX = LayoutToScreen(bottom_).x;
  const float topX = LayoutToScreen(top_).x;
  const float xs[4] = {bottomX, bottomX, topX, topX};
  for (int i = 0; i < 4; ++i) {
    thumb_[i] = UIShapeVertex{};
    thumb_[i].x = xs[i];
    thumb_[i].z = -top_.z;
    thumb_[i].colour = packed;
  }
  return true;
}

// The thumb is visibleRows / totalRows of the track long (at least the
// record's minimum) and starts as far down as the first visible row; one
// that would run past the track's bottom is moved up to end there.
void UIScrollBar::Update(float) {
  const float range = top_.y - bottom_.y;
  float high = top_.y;
  float low = bottom_.y;
  if (totalRows_ > 0 && visibleRows_ < totalRows_) {
    const float length =
        std::max(minimumLength_, static_cast<float>(visibleRows_) / static_cast<float>(totalRows_) * range);
    const int32_t first = firstRow_ != nullptr ? *firstRow_ : 0;
    high = top_.y - static_cast<float>(first) / static_cast<float>(totalRows_) * range;
    low = high - length;
    if (low < bottom_.y) {
      low = bottom_.y;
      high = bottom_.y + length;
    }
  }
  const float ys[4] = {low, high, high, low};
  for (int i = 0; i < 4; ++i) thumb_[i].y = (ys[i] - 240.0f) * -kPixelY;
}

void UIScrollBar::CollectDraws(bool overlay, UIShapeDrawList& out) const {
  if (!HasFlag(kHidden)) out.AddQuads(nullptr, thumb_, 1, overlay ? kDrawFlags | 0x100 : kDrawFlags);
}

void UIScrollBar::Draw() {
  UIShapeDrawList list;
  CollectDraws(false, list);
  list.Submit();
}

void UIScrollBar::DrawOverlay() {
  UIShapeDrawList list;
  CollectDraws(true, list);
  list.Submit();
}

// ---- the factories ----

namespace {

UIElement* MakeScrollBar(void* firstRow, void*, const UIRecord& record) {
  return new UIScrollBar(static_cast<const int32_t*>(firstRow), record);
}

}  // namespace

int RegisterSelectorTypes() {
  return HUDManager::AddHUDType(vrk::Symbol("uiscrollbar"), &MakeScrollBar) ? 1 : 0;
}
