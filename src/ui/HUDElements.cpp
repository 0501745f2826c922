#include "ui/HUDElements.h"

#include <cmath>
#include <cstdio>

#include "foundation/DebugOutput.h"
#include "foundation/UTF8String.h"
#include "ui/HUDManager.h"
#include "world/models/ModelSetInst.h"

namespace {

// The model item at offset at inside record, or null when its model slot
// is null (the item is optional) or outside the block (reported).
UIModelItem* OptionalModelItem(const UIRecord& record, uint32_t at, const char* owner, bool& ok) {
  const char* model = nullptr;
  if (!record.String(at, model)) {
    vrk::ReportError("%s: model item record outside its block\n", owner);
    ok = false;
    return nullptr;
  }
  return model != nullptr ? new UIModelItem(0, UIRecord(), record.Element(1, at)) : nullptr;
}

}  // namespace

// ---- fade weight and element timer ----

float HUDFadeWeight::Weight(float elapsed) const {
  float w = 0.0f;
  if (fadeIn > 0.0f && elapsed < fadeIn) {
    w = elapsed / fadeIn;
  } else if (fadeOut > 0.0f && elapsed < std::fmax(fadeIn, 0.0f) + fadeOut) {
    w = 1.0f - (elapsed - std::fmax(fadeIn, 0.0f)) / fadeOut;
  }
  return std::isnan(w) ? 0.0f : std::fmin(std::fmax(w, 0.0f), 1.0f);
}

float HUDFadeWeight::Value(float elapsed) const {
  const float w = Weight(elapsed);
  return start * (1.0f - w) + end * w;
}

void HUDElementTimer::Advance(float dt) {
  elapsed += dt;
  const float period = rise + fall;
  if (elapsed < period || (mode != 2 && mode != 3)) return;
  if (mode == 3) {
    const float swap = rise;
    rise = fall;
    fall = swap;
  }
  elapsed -= period;
}

// ---- "hudmeterbar" ----

HUDMeterBar::HUDMeterBar(const float* fraction, const UIRecord& record) : record_(record), fraction_(fraction) {}

float HUDMeterBar::Clamp(float fraction) {
  if (std::isnan(fraction)) return 0.0f;
  return std::fmin(std::fmax(fraction, 0.0f), 1.0f);
}

// The bar first, then its frame; the bar's rest transform is the full bar.
bool HUDMeterBar::Load(UIPackage* package) {
  bool ok = record_.GetRemaining() >= kRecordSize && record_.Word(kAxisAt, axis_);
  if (!ok) {
    vrk::ReportError("hudmeterbar: record outside its block\n");
    return false;
  }
  if (bar_ == nullptr) {
    bar_ = new UIModelItem(0, UIRecord(), record_);
    AddChild(bar_, true);
    if (UIModelItem* frame = OptionalModelItem(record_, kFrameAt, "hudmeterbar", ok)) AddChild(frame, true);
    if (!ok) return false;
  }
  if (!UIContainer::Load(package) || bar_->GetModel() == nullptr) return false;
  rest_ = *bar_->GetModel()->GetTransform();
  shown_ = -1.0f;
  return true;
}

// The bar model is scaled along its axis from its origin (its empty end).
void HUDMeterBar::Stretch(float fraction) {
  vrk::ModelSetInst* model = bar_ != nullptr ? bar_->GetModel() : nullptr;
  if (model == nullptr) return;
  vrk::Matrix scale, scaled;
  vrk::Matrix::SetScale(scale, axis_ == 1 ? vrk::Vector3(1.0f, fraction, 1.0f) : vrk::Vector3(fraction, 1.0f, 1.0f));
  vrk::Matrix::Multiply(scaled, rest_, scale);
  model->SetTransform(scaled);
}

void HUDMeterBar::Update(float seconds) {
  const float fraction = Clamp(fraction_ != nullptr ? *fraction_ : 0.0f);
  if (fraction != shown_) {
    Stretch(fraction);
    shown_ = fraction;
  }
  UIContainer::Update(seconds);
}

// ---- "hudcirclemeter", "hudcurvedmeter" ----

HUDCircleMeter::HUDCircleMeter(const float* fraction, const UIRecord& record)
    : UIModelItem(0, UIRecord(), record), fraction_(fraction), record_(record) {}

bool HUDCircleMeter::Load(UIPackage* package) {
  if (record_.GetRemaining() < kRecordSize || !record_.Float(56, start_) || !record_.Float(60, sweep_)) {
    vrk::ReportError("hudcirclemeter: record outside its block\n");
    return false;
  }
  if (!std::isfinite(start_) || !std::isfinite(sweep_)) start_ = sweep_ = 0.0f;
  return UIModelItem::Load(package);
}

void HUDCircleMeter::Update(float seconds) {
  UIModelItem::Update(seconds);
  angle_ = start_ + HUDMeterBar::Clamp(fraction_ != nullptr ? *fraction_ : 0.0f) * sweep_;
  SetRotationZ(angle_);
}

HUDCurvedMeter::HUDCurvedMeter(const float* fraction, const UIRecord& record)
    : HUDIcon(&picked_, record), fraction_(fraction) {}

int32_t HUDCurvedMeter::FrameOf(float fraction, int32_t frameCount) {
  if (frameCount <= 1) return 0;
  return static_cast<int32_t>(std::lround(HUDMeterBar::Clamp(fraction) * static_cast<float>(frameCount - 1)));
}

void HUDCurvedMeter::Update(float seconds) {
  vrk::ModelSetInst* model = GetModel();
  const int32_t frames = model != nullptr ? model->GetRenderAnimLength(vrk::ModelSetInst::kAllAnims, 0) : 0;
  picked_ = FrameOf(fraction_ != nullptr ? *fraction_ : 0.0f, frames);
  HUDIcon::Update(seconds);
}

// ---- "hudicon" ----

HUDIcon::HUDIcon(const int32_t* value, const UIRecord& record) : UIModelItem(0, UIRecord(), record), value_(value) {}

int32_t HUDIcon::FrameFor(int32_t value, int32_t frameCount) {
  if (value < 0) return kHiddenFrame;
  return frameCount > 0 && value >= frameCount ? frameCount - 1 : (frameCount > 0 ? value : 0);
}

void HUDIcon::Update(float seconds) {
  UIModelItem::Update(seconds);
  vrk::ModelSetInst* model = GetModel();
  const int32_t frames = model != nullptr ? model->GetRenderAnimLength(vrk::ModelSetInst::kAllAnims, 0) : 0;
  const int32_t frame = FrameFor(value_ != nullptr ? *value_ : kHiddenFrame, frames);
  if (frame != frame_ && frame != kHiddenFrame && model != nullptr)
    model->PlayRenderAnim(vrk::ModelSetInst::kAllAnims, frame, 0);
  frame_ = frame;
}

void HUDIcon::Draw() {
  if (frame_ != kHiddenFrame) UIModelItem::Draw();
}

// ---- "hudweaponicon", "hudbiomodicon" ----

HUDWeaponIcon::HUDWeaponIcon(const int32_t* id, const UIRecord& iconSet, const UIRecord& record)
    : HUDIcon(&mapped_, record), id_(id), set_(iconSet) {}

bool HUDWeaponIcon::Load(UIPackage* package) {
  if (!setRead_) {
    if (!set_.IsValid() || !set_.Word(4, count_)) {
      vrk::ReportError("hudweaponicon: no icon set\n");
      return false;
    }
    if (count_ > kMaxEntries) {
      vrk::ReportError("hudweaponicon: %u icons, %u taken\n", count_, kMaxEntries);
      count_ = kMaxEntries;
    }
    if (!set_.Array(0, count_, kEntrySize, entries_)) {
      vrk::ReportError("hudweaponicon: icon set outside its block\n");
      return false;
    }
    setRead_ = true;
  }
  return HUDIcon::Load(package);
}

int32_t HUDWeaponIcon::FrameOf(int32_t id) const {
  for (uint32_t i = 0; setRead_ && i < count_; ++i) {
    int32_t entryId = 0, frame = 0;
    const UIRecord e = entries_.Element(i, kEntrySize);
    if (e.Int(0, entryId) && e.Int(4, frame) && entryId == id) return frame;
  }
  return kHiddenFrame;
}

void HUDWeaponIcon::Update(float seconds) {
  mapped_ = id_ != nullptr ? FrameOf(*id_) : kHiddenFrame;
  HUDIcon::Update(seconds);
}

// ---- "hudvehicleweaponreticle" ----

bool HUDReticle::Load(UIPackage* package) {
  vrk::Vector4 colour;
  if (record_.GetRemaining() < kRecordSize || !record_.Colour(kColourAt, colour)) {
    vrk::ReportError("hudvehicleweaponreticle: record outside its block\n");
    return false;
  }
  if (!UIItemList::Load(package)) return false;
  SetColour(colour);
  return true;
}

void HUDReticle::SetColour(const vrk::Vector4& colour) {
  colour_ = colour;
  UIItemList::SetColour(colour);
}

bool HUDSpinnerReticle::Load(UIPackage* package) {
  if (record_.GetRemaining() < kRecordSize || !record_.Float(kRateAt, rate_)) {
    vrk::ReportError("hudspinnerreticle: record outside its block\n");
    return false;
  }
  if (!std::isfinite(rate_)) rate_ = 0.0f;
  angle_ = 0.0f;
  return HUDReticle::Load(package);
}

// The angle stays within one turn, so it keeps its precision.
void HUDSpinnerReticle::Update(float seconds) {
  HUDReticle::Update(seconds);
  if (std::isfinite(seconds)) angle_ = std::fmod(angle_ + rate_ * seconds, 6.2831855f);
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* piece = dynamic_cast<UIModelItem*>(GetChild(i))) piece->SetRotationZ(angle_);
}

// ---- "hudcountdowntimer" ----

HUDCountdownTimer::HUDCountdownTimer(TimeFunction time, const UIRecord& record)
    : HUDInteger(nullptr, record), time_(time) {}

HUDCountdownTimer::~HUDCountdownTimer() { delete alternative_; }

std::string HUDCountdownTimer::Format(float seconds, bool hundredths) {
  // Kept to 0 and below 10^7 s, so every part fits its conversion.
  double s = std::isnan(seconds) ? 0.0 : std::fmin(std::fmax(static_cast<double>(seconds), 0.0), 9999999.0);
  const int64_t total = static_cast<int64_t>(std::floor(s * 100.0 + 1e-4));
  const long long minutes = total / 6000, secs = total / 100 % 60, cents = total % 100;
  char text[32];
  if (hundredths)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", minutes, secs, cents);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, secs);
  return text;
}

bool HUDCountdownTimer::Load(UIPackage* package) {
  const UIRecord& r = Record();
  bool ok = r.GetRemaining() >= kRecordSize && r.Word(kHundredthsAt, hundredths_);
  if (!ok) {
    vrk::ReportError("hudcountdowntimer: record outside its block\n");
    return false;
  }
  if (alternative_ == nullptr) alternative_ = OptionalModelItem(r, kAlternativeAt, "hudcountdowntimer", ok);
  if (!ok || !HUDInteger::Load(package)) return false;
  shown_.clear();
  return alternative_ == nullptr || alternative_->Load(package);
}

void HUDCountdownTimer::Reset() {
  HUDInteger::Reset();
  if (alternative_ != nullptr) alternative_->Reset();
}

void HUDCountdownTimer::Update(float seconds) {
  HUDInteger::Update(seconds);
  const std::string text = Format(time_ != nullptr ? time_() : 0.0f, hundredths_ != 0);
  if (text != shown_) {
    GetHolder().SetTextVerbatim(vrk::UTF8String(text.c_str()));
    shown_ = text;
  }
  if (alternative_ != nullptr) alternative_->Update(seconds);
}

void HUDCountdownTimer::Draw() {
  if (HasFlag(kHidden)) return;
  if (digitsHidden_ == 0) {
    HUDInteger::Draw();
  } else if (alternative_ != nullptr) {
    alternative_->Draw();
  }
}

void HUDCountdownTimer::DrawOverlay() {
  if (!HasFlag(kHidden) && digitsHidden_ == 0) HUDInteger::DrawOverlay();
}

// ---- registration ----

namespace {

UIElement* MakeMeterBar(void* a, void*, const UIRecord& record) {
  return new HUDMeterBar(static_cast<const float*>(a), record);
}

UIElement* MakeCircleMeter(void* a, void*, const UIRecord& record) {
  return new HUDCircleMeter(static_cast<const float*>(a), record);
}

UIElement* MakeCurvedMeter(void* a, void*, const UIRecord& record) {
  return new HUDCurvedMeter(static_cast<const float*>(a), record);
}

UIElement* MakeIcon(void* a, void*, const UIRecord& record) {
  return new HUDIcon(static_cast<const int32_t*>(a), record);
}

UIElement* MakeWeaponIcon(void* a, void* b, const UIRecord& record) {
  const UIRecord* set = static_cast<const UIRecord*>(b);
  return new HUDWeaponIcon(static_cast<const int32_t*>(a), set != nullptr ? *set : UIRecord(), record);
}

UIElement* MakeReticle(void*, void*, const UIRecord& record) { return new HUDReticle(record); }
UIElement* MakeSpinnerReticle(void*, void*, const UIRecord& record) { return new HUDSpinnerReticle(record); }

UIElement* MakeCountdownTimer(void* a, void*, const UIRecord& record) {
  return new HUDCountdownTimer(reinterpret_cast<HUDCountdownTimer::TimeFunction>(a), record);
}

}  // namespace

int RegisterHUDElementTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("hudmeterbar"), &MakeMeterBar) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudcirclemeter"), &MakeCircleMeter) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudcurvedmeter"), &MakeCurvedMeter) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudicon"), &MakeIcon) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudweaponicon"), &MakeWeaponIcon) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudbiomodicon"), &MakeWeaponIcon) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudcountdowntimer"), &MakeCountdownTimer) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudvehicleweaponreticle"), &MakeReticle) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudplayerweaponreticle"), &MakeReticle) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudspinnerreticle"), &MakeSpinnerReticle) ? 1 : 0;
  return n;
}
