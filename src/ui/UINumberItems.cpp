#include "ui/UINumberItems.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/DebugOutput.h"
#include "foundation/UTF8String.h"
#include "ui/HUDManager.h"
#include "ui/UIItemAnimation.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace {

bool Differs(const vrk::Vector4& a, const vrk::Vector4& b) {
  return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
}

vrk::Vector4 Times(const vrk::Vector4& a, const vrk::Vector4& b) {
  return vrk::Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

void Play(const char* sound) {
  if (sound != nullptr) vrk::PlaySound(sound, nullptr);
}

// The locator's model (kept, owned when the package made it) and place.
bool ResolveLocator(UIPackage* package, const char* name, bool& owned, vrk::ModelSetInst*& model,
                    vrk::Vector3& position) {
  if (name == nullptr) return false;
  const vrk::Matrix* transform = nullptr;
  const UIPackage::Found found = UIPackage::FindLocator(package, vrk::Symbol(name), &transform);
  if (owned) delete model;
  owned = found.owned != 0;
  model = found.model;
  if (model != nullptr && model->GetTransform() != nullptr) transform = model->GetTransform();
  if (transform == nullptr) return false;
  position = vrk::Vector3(transform->m[3][0], transform->m[3][1], transform->m[3][2]);
  return true;
}

// Advances the animation and lets it colour c; where it places the model.
bool Animate(UIAnimation* animation, vrk::ModelSetInst* model, float seconds, vrk::Vector4& c, vrk::Vector3& at) {
  if (animation == nullptr) return false;
  animation->Update(seconds);
  float rgba[4] = {c.x, c.y, c.z, c.w};
  animation->ApplyColour(rgba);
  c = vrk::Vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
  return model != nullptr && animation->FindTarget(model, at);
}

void SetTextColour(UITextHolder& text, const vrk::Vector4& c) {
  const float rgba[4] = {c.x, c.y, c.z, c.w};
  text.SetColour(rgba);
}

}  // namespace

bool IsSafeNumberFormat(const char* format, bool floating) {
  if (format == nullptr) return false;
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.') {
      ++p;
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    if (*p == '\0') return false;
    const char* kinds = floating ? "fFeEgGaA" : "dixXou";
    if (std::strchr(kinds, *p) == nullptr) return false;
    ++conversions;
  }
  return conversions == 1;
}

// ---- HUDInteger ----

HUDInteger::HUDInteger(const int32_t* valueSource, const UIRecord& record)
    : record_(record), valueSource_(valueSource) {
  flags = kNumberItem;
  text_.Init(&style_);
  ReadRecord();
}

HUDInteger::~HUDInteger() {
  if (ownsModel_) delete model_;
}

bool HUDInteger::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Colour(4, recordColour_) && r.Int(20, style_.hAlign) &&
                  r.Int(24, style_.vAnchor) && r.String(28, name_) && r.String(32, format_) &&
                  r.String(36, style_.font) && r.Float(40, style_.scaleX) && r.Float(44, style_.scaleY) &&
                  r.Word(48, colourable_) && r.Word(52, noOverlay_);
  if (!ok) {
    vrk::ReportError("hudinteger: record outside its block\n");
    return false;
  }
  style_.colour[0] = recordColour_.x, style_.colour[1] = recordColour_.y;
  style_.colour[2] = recordColour_.z, style_.colour[3] = recordColour_.w;
  if (format_ != nullptr && !IsSafeNumberFormat(format_, false)) {
    vrk::ReportError("hudinteger: format \"%s\" is not one integer conversion\n", format_);
    format_ = nullptr;
  }
  recordRead_ = true;
  return true;
}

bool HUDInteger::Load(UIPackage* package) {
  if (!ReadRecord() || !LoadItemAnimation(*this, record_, 56, 60, "hudinteger")) return false;
  colour_ = recordColour_;
  if (!ResolveLocator(package, name_, ownsModel_, model_, position_)) return false;
  if (animation != nullptr && model_ != nullptr) animation->AddTarget(model_, vrk::Symbol(name_));
  if (!text_.CreateText(position_, vrk::UTF8String("0"), nullptr, 1.0f)) return false;
  SetTextColour(text_, colour_);
  shownColour_ = colour_;
  return true;
}

void HUDInteger::Update(float seconds) {
  const int32_t value = valueSource_ != nullptr ? *valueSource_ : 0;
  if (value != lastShown_) {
    char text[9];
    std::snprintf(text, sizeof text, format_ != nullptr ? format_ : "%d", value);
    text_.SetTextVerbatim(vrk::UTF8String(text));
    lastShown_ = value;
    ++formats_;
  }
  vrk::Vector4 c = colour_;
  vrk::Vector3 at;
  if (Animate(animation, model_, seconds, c, at)) text_.SetPosition(at);
  c.w *= hudAlphaFactor;
  if (Differs(c, colour_) || Differs(c, shownColour_)) {
    SetTextColour(text_, c);
    shownColour_ = c;
  }
}

void HUDInteger::Reset() {
  text_.Release(false);
  lastShown_ = kNothingShown;
}

void HUDInteger::Draw() {
  if (!HasFlag(kHidden)) text_.Draw();
}

void HUDInteger::DrawOverlay() {
  if (!HasFlag(kHidden) && noOverlay_ == 0) text_.DrawOverlay();
}

void HUDInteger::MoveBy(const vrk::Vector3& d) {
  position_ = vrk::Vector3(position_.x + d.x, position_.y + d.y, position_.z + d.z);
  text_.MoveBy(d);
}

void HUDInteger::Apply(const vrk::Vector4& c) {
  SetTextColour(text_, c);
  shownColour_ = c;
}

void HUDInteger::SetColour(const vrk::Vector4& c) {
  if (colourable_ == 0) return;
  colour_ = c;
  Apply(c);
}

void HUDInteger::RestoreColour() {
  colour_ = recordColour_;
  Apply(colour_);
}

void HUDInteger::ModulateColour(const vrk::Vector4& c) {
  if (colourable_ == 0) return;
  colour_ = Times(colour_, c);
  Apply(colour_);
}

// ---- UIEditInt ----

UIEditInt::UIEditInt(const UIRecord& record) : HUDInteger(nullptr, record) {
  SetValueSource(&value_);
  ReadEditRecord();
}

bool UIEditInt::ReadEditRecord() {
  if (editRead_) return true;
  const UIRecord& r = Record();
  Fields& f = fields_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(64, f.valueId) && r.Int(68, f.step) &&
                  r.Int(72, f.minimum) && r.Int(76, f.maximum) && r.String(80, f.stepSound) &&
                  r.Word(84, f.unitSelector) && r.Word(92, f.unitCount) && r.Array(88, f.unitCount, kUnitSize, f.units);
  if (!ok) {
    vrk::ReportError("uieditint: record outside its block\n");
    return false;
  }
  editRead_ = true;
  return true;
}

UIIntValue* UIEditInt::Bound() const {
  UIDataStore* store = UIDataStore::Get();
  return store != nullptr && editRead_ ? store->GetValue(fields_.valueId) : nullptr;
}

int32_t UIEditInt::GetMultiplier() const {
  UIDataStore* store = UIDataStore::Get();
  if (!editRead_ || fields_.unitCount == 0 || fields_.unitSelector == 0 || store == nullptr) return 1;
  const UIIntValue* selector = store->GetValue(fields_.unitSelector);
  if (selector == nullptr) return 1;
  for (uint32_t i = 0; i < fields_.unitCount; ++i) {
    int32_t key = 0, multiplier = 1;
    const UIRecord unit = fields_.units.Element(i, kUnitSize);
    if (unit.Int(0, key) && key == selector->current && unit.Int(4, multiplier))
      return multiplier >= 1 ? multiplier : 1;  // 0 or less would divide by nothing
  }
  return 1;
}

int64_t UIEditInt::Base(int64_t stored, int64_t multiplier) {
  return stored / (multiplier >= 1 ? multiplier : 1);
}

int32_t UIEditInt::Stored(int64_t multiplier, int64_t base) {
  const int64_t value = multiplier * base;  // |both| < 2^31: no overflow in 64 bits
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void UIEditInt::Rescale() {
  const int64_t base = Base(value_, multiplier_);
  multiplier_ = GetMultiplier();
  value_ = Stored(multiplier_, base);
}

void UIEditInt::Step(bool forward) {
  int64_t base = Base(value_, multiplier_);
  base += forward ? fields_.step : -static_cast<int64_t>(fields_.step);
  if (forward && base > fields_.maximum) base = fields_.maximum;
  if (!forward && base < fields_.minimum) base = fields_.minimum;
  Play(fields_.stepSound);
  multiplier_ = GetMultiplier();
  value_ = Stored(multiplier_, base);
  if (UIIntValue* bound = Bound()) {
    bound->current = value_;
    bound->Changed();
  }
}

bool UIEditInt::Load(UIPackage* package) {
  if (!ReadEditRecord() || !HUDInteger::Load(package)) return false;
  LoadValue();
  return true;
}

void UIEditInt::LoadValue() {
  UIIntValue* bound = Bound();
  if (bound == nullptr) return;
  value_ = bound->current;
  Rescale();
  bound->current = value_;
  Update(0.01f);
}

void UIEditInt::CommitValue() {
  UIIntValue* bound = Bound();
  if (bound == nullptr) return;
  savedMultiplier_ = multiplier_;
  bound->Commit();
}

void UIEditInt::RevertValue() {
  UIIntValue* bound = Bound();
  if (bound == nullptr) return;
  bound->Revert();
  const int64_t base = Base(bound->current, savedMultiplier_);
  multiplier_ = GetMultiplier();
  value_ = Stored(multiplier_, base);
  bound->current = value_;
  bound->Commit();
  savedMultiplier_ = multiplier_;
}

// A change of the unit selector converts the stored number at once.
void UIEditInt::Update(float seconds) {
  if (UIIntValue* bound = Bound()) {
    value_ = bound->current;
    Rescale();
    bound->current = value_;
  }
  HUDInteger::Update(seconds);
}

// ---- UIFloatItem ----

UIFloatItem::UIFloatItem(const UIRecord& record) : record_(record) {
  text_.Init(&style_);
  ReadRecord();
}

UIFloatItem::~UIFloatItem() {
  if (ownsModel_) delete model_;
}

bool UIFloatItem::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  Fields& f = fields_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(4, f.valueId) && r.Float(8, f.scale) &&
                  r.Float(12, f.step) && r.Float(16, f.minimum) && r.Float(20, f.maximum) && r.Float(24, f.dx) &&
                  r.Float(28, f.dy) && style_.Read(r, 32) && r.String(68, f.locator) && r.String(72, f.format) &&
                  r.Word(76, f.colourable) && r.Word(80, f.noOverlay) && r.Word(84, f.ignoreHudAlpha) &&
                  r.String(88, f.stepSound);
  if (!ok) {
    vrk::ReportError("uifloatitem: record outside its block\n");
    return false;
  }
  if (f.format != nullptr && !IsSafeNumberFormat(f.format, true)) {
    vrk::ReportError("uifloatitem: format \"%s\" is not one floating conversion\n", f.format);
    f.format = nullptr;
  }
  recordRead_ = true;
  return true;
}

UIFloatValue* UIFloatItem::Bound() const {
  UIDataStore* store = UIDataStore::Get();
  return store != nullptr && recordRead_ && fields_.valueId != 0 ? store->GetFloat(fields_.valueId) : nullptr;
}

bool UIFloatItem::Load(UIPackage* package) {
  if (!ReadRecord() || !LoadItemAnimation(*this, record_, 92, 96, "uifloatitem")) return false;
  vrk::Vector3 at;
  if (!ResolveLocator(package, fields_.locator, ownsModel_, model_, at)) return false;
  if (animation != nullptr && model_ != nullptr) animation->AddTarget(model_, vrk::Symbol(fields_.locator));
  position_ = vrk::Vector3(at.x + fields_.dx, at.y + fields_.dy, at.z);
  if (!text_.CreateText(position_, vrk::UTF8String("0"), nullptr, 1.0f)) return false;
  colour_ = vrk::Vector4(style_.colour[0], style_.colour[1], style_.colour[2], style_.colour[3]);
  ShowValue();
  return true;
}

void UIFloatItem::ShowValue() {
  const UIFloatValue* bound = Bound();
  value_ = valueSource_ != nullptr ? *valueSource_ : (bound != nullptr ? bound->current : value_);
  const float shown = value_ * fields_.scale;
  if (shown == lastShown_) return;
  char text[33];
  std::snprintf(text, sizeof text, fields_.format != nullptr ? fields_.format : "%g", static_cast<double>(shown));
  lastShown_ = shown;
  text_.SetTextVerbatim(vrk::UTF8String(text));
}

void UIFloatItem::Update(float seconds) {
  ShowValue();
  vrk::Vector4 c = colour_;
  vrk::Vector3 at;
  if (Animate(animation, model_, seconds, c, at))
    text_.SetPosition(vrk::Vector3(at.x + fields_.dx, at.y + fields_.dy, at.z));
  if (fields_.ignoreHudAlpha == 0) c.w *= hudAlphaFactor;
  if (Differs(c, colour_)) SetTextColour(text_, c);
}

void UIFloatItem::Step(bool forward) {
  float v = forward ? value_ + fields_.step : value_ - fields_.step;
  if (forward && v > fields_.maximum) v = fields_.maximum;
  if (!forward && v < fields_.minimum) v = fields_.minimum;
  value_ = v;
  Play(fields_.stepSound);
  if (UIFloatValue* bound = Bound()) {
    bound->current = value_;
    bound->Changed();
  }
}

void UIFloatItem::CommitValue() {
  if (UIFloatValue* bound = Bound()) bound->Commit();
}

void UIFloatItem::RevertValue() {
  UIFloatValue* bound = Bound();
  if (bound == nullptr) return;
  bound->Revert();
  value_ = bound->current;
}

void UIFloatItem::Reset() {
  text_.Release(false);
  lastShown_ = -1.1f;
}

void UIFloatItem::ResetPosition() {
  text_.ResetOrigin();
  text_.SetPosition(position_);
}

void UIFloatItem::Draw() {
  if (!HasFlag(kHidden)) text_.Draw();
}

void UIFloatItem::DrawOverlay() {
  if (!HasFlag(kHidden) && fields_.noOverlay == 0) text_.DrawOverlay();
}

void UIFloatItem::Apply(const vrk::Vector4& c) { SetTextColour(text_, c); }

void UIFloatItem::SetColour(const vrk::Vector4& c) {
  if (fields_.colourable == 0) return;
  colour_ = c;
  Apply(c);
}

void UIFloatItem::RestoreColour() {
  colour_ = vrk::Vector4(style_.colour[0], style_.colour[1], style_.colour[2], style_.colour[3]);
  Apply(colour_);
}

namespace {

UIElement* MakeInteger(void* a, void*, const UIRecord& record) {
  return new HUDInteger(static_cast<const int32_t*>(a), record);
}
UIElement* MakeEditInt(void*, void*, const UIRecord& record) { return new UIEditInt(record); }
UIElement* MakeFloatItem(void*, void*, const UIRecord& record) { return new UIFloatItem(record); }

}  // namespace

int RegisterNumberItemTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("hudinteger"), &MakeInteger) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uieditint"), &MakeEditInt) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uifloatitem"), &MakeFloatItem) ? 1 : 0;
  return n;
}
