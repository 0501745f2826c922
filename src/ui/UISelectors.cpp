#include "ui/UISelectors.h"

#include <algorithm>

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"
#include "ui/UIItemAnimation.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace {

constexpr float kPixelY = 0.0020833334f;  // 1/480

void Play(const char* sound) {
  if (sound != nullptr) vrk::PlaySound(sound, nullptr);
}

UIIntValue* IntValue(uint32_t id) {
  UIDataStore* store = UIDataStore::Get();
  return store != nullptr ? store->GetValue(id) : nullptr;
}

UIFloatValue* FloatValue(uint32_t id) {
  UIDataStore* store = UIDataStore::Get();
  return store != nullptr ? store->GetFloat(id) : nullptr;
}

int32_t Wrap(int32_t index, int32_t count) { return ((index % count) + count) % count; }

}  // namespace

// ---- the scroll bar ----

bool UIScrollBar::Load(UIPackage* package) {
  uint32_t type = 0;
  const char* topName = nullptr;
  const char* bottomName = nullptr;
  vrk::Vector4 colour;
  if (record_.GetRemaining() < kRecordSize || !record_.Word(0, type) || !record_.String(4, topName) ||
      !record_.String(8, bottomName) || !record_.Colour(12, colour) || !record_.Float(28, minimumLength_)) {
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

// ---- the text selector ----

UITextSelector::UITextSelector(const UIRecord& record)
    : UIStaticTextItem(record.Element(4, 1)), selector_(record) {
  ReadSelector();
}

bool UITextSelector::ReadSelector() {
  if (selectorRead_) return true;
  uint32_t count = 0;
  const UIRecord& r = selector_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(88, valueId_) && r.Word(96, count) &&
                  count <= 0x7FFFFFFF && r.Array(92, count, kOptionSize, options_) && r.String(100, stepSound_) &&
                  r.Word(104, locked_);
  if (!ok) {
    vrk::ReportError("uitextselector: record outside its block\n");
    return false;
  }
  count_ = static_cast<int32_t>(count);
  selectorRead_ = true;
  return true;
}

bool UITextSelector::Load(UIPackage* package) {
  return ReadSelector() && UIStaticTextItem::Load(package) && count_ > 0;
}

bool UITextSelector::ReadOption(int32_t index, Option& out) const {
  if (index < 0 || index >= count_) return false;
  const UIRecord o = options_.Element(static_cast<uint32_t>(index), kOptionSize);
  return o.String(0, out.key) && o.Int(4, out.value) && o.Word(8, out.conditionId) && o.Int(12, out.conditionValue);
}

// Unavailable while the condition's integer holds the condition value.
bool UITextSelector::Unavailable(int32_t index) const {
  Option o;
  if (!ReadOption(index, o) || o.conditionId == 0) return false;
  const UIIntValue* condition = IntValue(o.conditionId);
  return condition != nullptr && condition->current == o.conditionValue;
}

UIIntValue* UITextSelector::Bound() const { return selectorRead_ ? IntValue(valueId_) : nullptr; }

void UITextSelector::Step(int32_t direction) {
  if (locked_ != 0 || count_ <= 0) return;
  const int32_t start = Wrap(selected_, count_);
  int32_t i = start;
  do {
    i = Wrap(i + direction, count_);
  } while (Unavailable(i) && i != start);
  selected_ = i;
  Option o;
  if (!ReadOption(i, o)) return;
  ShowOption(o.key);
  Play(stepSound_);
  if (UIIntValue* bound = Bound()) {
    bound->current = o.value;
    bound->Changed();
  }
}

void UITextSelector::ShowOption(const char* key) { SetTextByKey(vrk::Symbol(key != nullptr ? key : "")); }

void UITextSelector::SelectByValue(int32_t value) {
  for (int32_t i = 0; i < count_; ++i) {
    Option o;
    if (!ReadOption(i, o) || o.value != value) continue;
    selected_ = i;
    ShowOption(o.key);
    return;
  }
}

void UITextSelector::SkipUnavailable() {
  if (locked_ != 0 || count_ <= 0) return;
  const int32_t start = Wrap(selected_, count_);
  int32_t i = start;
  while (Unavailable(i)) {
    i = Wrap(i + 1, count_);
    if (i == start) break;
  }
  if (i == start) return;
  selected_ = i;
  Option o;
  if (!ReadOption(i, o)) return;
  ShowOption(o.key);
  if (UIIntValue* bound = Bound()) bound->current = o.value;
}

void UITextSelector::LoadValue() {
  UIIntValue* bound = Bound();
  if (bound == nullptr) return;
  SelectByValue(bound->current);
  SkipUnavailable();
}

void UITextSelector::CommitValue() {
  if (UIIntValue* bound = Bound()) bound->Commit();
}

void UITextSelector::RevertValue() {
  UIIntValue* bound = Bound();
  if (bound == nullptr) return;
  bound->Revert();
  SelectByValue(bound->current);
}

// ---- the text list selector ----

bool UITextListSelector::ReadRecord() {
  if (recordRead_) return true;
  uint32_t count = 0;
  const UIRecord& r = record_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(0, valueId_) && r.Word(8, count) &&
                  count <= 0x7FFFFFFF && r.Array(4, count, kOptionSize, options_) && r.Colour(12, selectedColour_) &&
                  r.String(28, stepSound_) && r.Word(36, hasMarker_) && r.Float(40, markerOffset_.x) &&
                  r.Float(44, markerOffset_.y) && r.Float(48, markerOffset_.z);
  if (!ok) {
    vrk::ReportError("uitextlistselector: record outside its block\n");
    return false;
  }
  count_ = static_cast<int32_t>(count);
  recordRead_ = true;
  return true;
}

bool UITextListSelector::Load(UIPackage* package) {
  if (!ReadRecord() || count_ == 0) return false;
  for (int32_t i = 0; i < count_; ++i) {
    UIElement* text = HUDManager::CreateHUDType(vrk::Symbol("uistatictextitem"), nullptr, nullptr,
                                                options_.Element(static_cast<uint32_t>(i), kOptionSize));
    if (text == nullptr) return false;
    AddChild(text, true);
    if (!text->Load(package)) return false;
  }
  if (hasMarker_ != 0) {
    UIRecord markerRecord;
    if (!record_.Array(32, 1, UIModelItem::kRecordSize, markerRecord) || !markerRecord.IsValid()) {
      vrk::ReportError("uitextlistselector: marker outside its block\n");
      return false;
    }
    marker_ = dynamic_cast<UIModelItem*>(
        HUDManager::CreateHUDType(vrk::Symbol("uimodelitem"), nullptr, nullptr, markerRecord));
    if (marker_ == nullptr) return false;
    AddChild(marker_, true);
    if (!marker_->Load(package)) return false;
  }
  Refresh();
  return true;
}

void UITextListSelector::Refresh() {
  for (int32_t i = 0; i < count_ && i < GetChildCount(); ++i) GetChild(i)->RestoreColour();
  UIElement* chosen = selected_ < GetChildCount() ? GetChild(selected_) : nullptr;
  if (chosen == nullptr) return;
  chosen->SetColour(selectedColour_);
  if (marker_ == nullptr) return;
  marker_->ClearPlanarPosition();
  const vrk::Vector3 at = chosen->GetPosition();
  marker_->MoveBy(vrk::Vector3(at.x + markerOffset_.x, at.y + markerOffset_.y, 0.0f));
}

UIIntValue* UITextListSelector::Bound() {
  if (bound_ == nullptr && recordRead_) bound_ = IntValue(valueId_);
  return bound_;
}

bool UITextListSelector::OptionValue(int32_t index, int32_t& value) const {
  return index >= 0 && index < count_ &&
         options_.Element(static_cast<uint32_t>(index), kOptionSize).Int(UIStaticTextItem::kRecordSize, value);
}

void UITextListSelector::Step(int32_t direction) {
  if (count_ <= 0) return;
  selected_ = Wrap(selected_ + direction, count_);
  Refresh();
  Play(stepSound_);
  int32_t value = 0;
  UIIntValue* bound = Bound();
  if (bound != nullptr && OptionValue(selected_, value)) {
    bound->current = value;
    bound->Changed();
  }
}

void UITextListSelector::SelectByValue(int32_t value) {
  for (int32_t i = 0; i < count_; ++i) {
    int32_t v = 0;
    if (!OptionValue(i, v) || v != value) continue;
    selected_ = i;
    Refresh();
    return;
  }
}

void UITextListSelector::LoadValue() {
  if (UIIntValue* bound = Bound()) SelectByValue(bound->current);
}

void UITextListSelector::CommitValue() {
  if (UIIntValue* bound = Bound()) bound->Commit();
}

void UITextListSelector::RevertValue() {
  if (UIIntValue* bound = Bound()) bound->Revert();
}

// ---- the meter-bar selector ----

UIMeterBarSelector::UIMeterBarSelector(const UIRecord& record) : record_(record) {
  const UIRecord& r = record_;
  recordRead_ = r.GetRemaining() >= kRecordSize && r.Word(0, valueId_) && r.Float(8, step_) &&
                r.Float(12, minimum_) && r.Float(16, maximum_) && r.String(20, stepSound_);
  if (!recordRead_) vrk::ReportError("uimeterbarselector: record outside its block\n");
}

bool UIMeterBarSelector::Load(UIPackage* package) {
  UIRecord bar;
  if (!recordRead_) return false;
  if (!record_.Array(4, 1, 4, bar) || !bar.IsValid()) {
    vrk::ReportError("uimeterbarselector: no meter bar record\n");
    return false;
  }
  UIElement* element = HUDManager::CreateHUDType(vrk::Symbol("hudmeterbar"), &fraction_, nullptr, bar);
  if (element == nullptr) return false;
  AddChild(element, true);
  return element->Load(package);
}

UIFloatValue* UIMeterBarSelector::Bound() {
  if (bound_ == nullptr && recordRead_) bound_ = FloatValue(valueId_);
  return bound_;
}

// The fraction of a maximum of 0 or less is 0 (nothing to divide by).
void UIMeterBarSelector::SetValue(float value) {
  if (bound_ != nullptr) {
    bound_->current = value;
    bound_->Changed();
  }
  fraction_ = maximum_ > 0.0f ? value / maximum_ : 0.0f;
}

void UIMeterBarSelector::StepForward() {
  if (bound_ == nullptr) return;
  SetValue(std::min(maximum_, bound_->current + step_));
  Play(stepSound_);
}

void UIMeterBarSelector::StepBack() {
  if (bound_ == nullptr) return;
  SetValue(std::max(minimum_, bound_->current - step_));
  Play(stepSound_);
}

void UIMeterBarSelector::LoadValue() {
  UIFloatValue* bound = Bound();
  if (bound == nullptr) return;
  SetValue(bound->current);
  Update(0.001f);
}

void UIMeterBarSelector::CommitValue() {
  if (UIFloatValue* bound = Bound()) bound->Commit();
}

void UIMeterBarSelector::RevertValue() {
  if (UIFloatValue* bound = Bound()) bound->Revert();
}

// ---- the slider ----

UISliderItem::UISliderItem(const UIRecord& record)
    : UIModelItem(0, UIRecord(), record.Element(4, 1)), slider_(record) {
  const UIRecord& r = slider_;
  if (!(r.GetRemaining() >= kRecordSize && r.Word(0, valueId_) && r.String(60, startName_) &&
        r.String(64, endName_) && r.Float(68, valueScale_) && r.Float(72, fadeLow_) && r.Float(76, fadeHigh_))) {
    vrk::ReportError("uislideritem: record outside its block\n");
    slider_ = UIRecord();
  }
}

UISliderItem::~UISliderItem() {
  if (start_.owned) delete start_.model;
  if (end_.owned) delete end_.model;
}

bool UISliderItem::LoadEnd(UIPackage* package, const char* name, End& end) {
  if (name == nullptr) return false;
  const vrk::Matrix* transform = nullptr;
  const UIPackage::Found found = UIPackage::FindLocator(package, vrk::Symbol(name), &transform);
  if (end.owned) delete end.model;
  end.owned = found.owned != 0;
  end.model = found.model;
  if (end.model != nullptr && end.model->GetTransform() != nullptr) transform = end.model->GetTransform();
  if (transform == nullptr) return false;
  end.position = vrk::Vector3(transform->m[3][0], transform->m[3][1], transform->m[3][2]);
  if (animation != nullptr && end.model != nullptr) animation->AddTarget(end.model, vrk::Symbol(name));
  return true;
}

bool UISliderItem::Load(UIPackage* package) {
  if (!slider_.IsValid() || !UIModelItem::Load(package)) return false;
  uint32_t definition = 0;
  const char* style = nullptr;
  if (!slider_.Word(80, definition) || !slider_.String(84, style)) return false;
  if (definition != 0 || style != nullptr) {
    if (!LoadItemAnimation(*this, slider_, 80, 84, "uislideritem")) return false;
    if (animation != nullptr && GetModel() != nullptr) animation->AddTarget(GetModel(), vrk::Symbol(GetName()));
  }
  if (!LoadEnd(package, startName_, start_) || !LoadEnd(package, endName_, end_)) return false;
  Update(0.01f);
  return true;
}

// The knob sits at value x scale along the track (not clamped) and fades
// out below fade low.
void UISliderItem::Update(float seconds) {
  const UIFloatValue* bound = slider_.IsValid() ? FloatValue(valueId_) : nullptr;
  const float t = bound != nullptr ? bound->current * valueScale_ : 0.0f;
  if (animation != nullptr) {
    animation->Update(seconds);
    if (start_.model != nullptr) animation->FindTarget(start_.model, start_.position);
    if (end_.model != nullptr) animation->FindTarget(end_.model, end_.position);
  }
  float fade = 1.0f;
  if (t < fadeLow_)
    fade = 0.0f;
  else if (t < fadeHigh_)
    fade = fadeHigh_ - fadeLow_ > 0.0f ? (t - fadeLow_) / (fadeHigh_ - fadeLow_) : 1.0f;
  SetFade(fade);
  const vrk::Vector3& a = start_.position;
  const vrk::Vector3& b = end_.position;
  SetTranslation(vrk::Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t));
  UIModelItem::Update(0.0f);  // the animation has advanced already
}

// ---- the factories ----

namespace {

UIElement* MakeScrollBar(void* firstRow, void*, const UIRecord& record) {
  return new UIScrollBar(static_cast<const int32_t*>(firstRow), record);
}

template <class T>
UIElement* Make(void*, void*, const UIRecord& record) {
  return new T(record);
}

}  // namespace

int RegisterSelectorTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("uiscrollbar"), &MakeScrollBar) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uitextselector"), &Make<UITextSelector>) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uitextlistselector"), &Make<UITextListSelector>) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uimeterbarselector"), &Make<UIMeterBarSelector>) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uislideritem"), &Make<UISliderItem>) ? 1 : 0;
  return n;
}
