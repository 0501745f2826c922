#include "ui/UIStaticText.h"

#include <string>

#include "foundation/DebugOutput.h"
#include "render/textures/TextMacros.h"
#include "ui/HUDManager.h"
#include "ui/UIItemAnimation.h"
#include "world/models/ModelSetInst.h"

namespace {

bool Differs(const vrk::Vector4& a, const vrk::Vector4& b) {
  return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
}

}  // namespace

UIStaticTextItem::UIStaticTextItem(const UIRecord& record) : record_(record) {
  flags = kTextItem;
  holder_.Init(&style_);
}

UIStaticTextItem::~UIStaticTextItem() {
  if (ownsModel_) delete model_;
}

// Every field, the cursor and backdrop records included, checked against
// the block once.
bool UIStaticTextItem::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  uint32_t maxChars = 0;
  bool ok = r.GetRemaining() >= kRecordSize && r.String(0, fields_.name) && style_.Read(r, 4) &&
            r.String(40, fields_.key) && r.String(44, fields_.table) && r.Float(48, fields_.wrap) &&
            r.Word(52, maxChars) && r.Word(56, fields_.colourable) && r.Word(60, fields_.noOverlay) &&
            r.Word(64, fields_.ignoreHudAlpha);
  uint32_t cursor = 0, backdrop = 0;
  ok = ok && r.Word(76, cursor) && r.Word(80, backdrop);
  ok = ok && (cursor == 0 || r.Array(76, 1, kCursorSize, cursor_));
  ok = ok && (backdrop == 0 || r.Array(80, 1, kBackdropSize, backdrop_));
  fields_.maxChars = static_cast<int32_t>(maxChars);
  recordRead_ = ok;
  if (!ok) vrk::ReportError("uistatictextitem: record outside its block\n");
  return ok;
}

bool UIStaticTextItem::EnsureBuilt(bool releaseFlag) {
  if (!needsBuild_) return true;
  if (!ReadRecord()) return false;
  releaseDestroys_ = releaseFlag;
  vrk::StringTableType* tables = vrk::StringTableType::s_instance;
  table_ = vrk::RefPtr<vrk::StringTable>(
      fields_.table != nullptr ? vrk::FindStringTable(tables, vrk::Symbol(fields_.table)) : nullptr);
  if (table_.Get() == nullptr) return false;
  vrk::UTF8String text(".");
  if (fields_.key != nullptr) table_->Lookup(vrk::Symbol(fields_.key), text);
  UITextCursor* cursor = nullptr;
  const char* code = nullptr;
  vrk::Vector4 c;
  float period = 1.0f;
  if (cursor_.IsValid() && cursor_.String(0, code) && cursor_.Colour(4, c) && cursor_.Float(20, period)) {
    cursor = new UITextCursor;
    if (cursor != nullptr) {
      cursor->code = code != nullptr ? static_cast<int8_t>(code[0]) : 0;
      cursor->colour[0] = c.x, cursor->colour[1] = c.y, cursor->colour[2] = c.z, cursor->colour[3] = c.w;
      cursor->period = period;
    }
  }
  if (!holder_.CreateText(position_, text, cursor, fields_.wrap)) {
    delete cursor;
    return false;
  }
  // Built only now: without its table or font the item tries again later.
  needsBuild_ = false;
  return true;
}

bool UIStaticTextItem::Load(UIPackage* package) {
  if (!ReadRecord() || !LoadItemAnimation(*this, record_, 68, 72, "uistatictextitem")) return false;
  if (fields_.name == nullptr) return false;
  const vrk::Matrix* transform = nullptr;
  const UIPackage::Found found = UIPackage::FindLocator(package, vrk::Symbol(fields_.name), &transform);
  if (ownsModel_) delete model_;
  ownsModel_ = found.owned != 0;
  model_ = found.model;
  if (model_ != nullptr && model_->GetTransform() != nullptr) transform = model_->GetTransform();
  if (transform == nullptr) return false;
  if (animation != nullptr && model_ != nullptr) animation->AddTarget(model_, vrk::Symbol(fields_.name));
  position_ = vrk::Vector3(transform->m[3][0], transform->m[3][1], transform->m[3][2]);
  record_.Colour(8, colour_);
  if (!EnsureBuilt(false)) return false;
  vrk::Vector4 fill, frameColour;
  uint32_t frame = 0, bevelA = 0, bevelB = 0;
  if (backdrop_.IsValid() && backdrop_.Colour(0, fill) && backdrop_.Word(16, frame) &&
      backdrop_.Word(20, bevelA) && backdrop_.Word(24, bevelB) && backdrop_.Colour(28, frameColour))
    holder_.CreateBackdrop(fill, frame != 0, frameColour, bevelA != 0, bevelB != 0, 1.0f - position_.z);
  return true;
}

void UIStaticTextItem::Reset() {
  holder_.Release(releaseDestroys_);
  needsBuild_ = true;
}

void UIStaticTextItem::ResetPosition() {
  EnsureBuilt(true);
  holder_.ResetOrigin();
  holder_.SetPosition(position_);
}

void UIStaticTextItem::Update(float seconds) {
  EnsureBuilt(true);
  vrk::Vector4 c = colour_;
  if (animation != nullptr) {
    animation->Update(seconds);
    float rgba[4] = {c.x, c.y, c.z, c.w};
    animation->ApplyColour(rgba);
    c = vrk::Vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
    vrk::Vector3 at;
    if (model_ != nullptr && animation->FindTarget(model_, at)) holder_.SetPosition(at);
  }
  if (fields_.ignoreHudAlpha == 0) c.w = c.w * hudAlphaFactor;
  if (Differs(c, colour_) || Differs(c, shownColour_)) {
    const float rgba[4] = {c.x, c.y, c.z, c.w};
    holder_.SetColour(rgba);
    shownColour_ = c;
  }
  if (cursor_.IsValid()) holder_.BlinkCursor(seconds);
}

void UIStaticTextItem::Draw() {
  if (!HasFlag(kHidden)) holder_.Draw();
}

void UIStaticTextItem::DrawOverlay() {
  if (!HasFlag(kHidden) && fields_.noOverlay == 0) holder_.DrawOverlay();
}

vrk::Vector3 UIStaticTextItem::GetPosition() const { return holder_.GetPosition(); }

void UIStaticTextItem::MoveBy(const vrk::Vector3& offset) {
  EnsureBuilt(true);
  holder_.MoveBy(offset);
}

void UIStaticTextItem::SetPosition(const vrk::Vector3& position) {
  EnsureBuilt(true);
  holder_.SetPosition(position);
}

void UIStaticTextItem::Apply(const vrk::Vector4& c) {
  EnsureBuilt(true);
  const float rgba[4] = {c.x, c.y, c.z, c.w};
  holder_.SetColour(rgba);
  shownColour_ = c;
}

void UIStaticTextItem::SetColour(const vrk::Vector4& c) {
  if (fields_.colourable == 0) return;
  colour_ = c;
  Apply(c);
}

void UIStaticTextItem::RestoreColour() {
  record_.Colour(8, colour_);
  Apply(colour_);
}

void UIStaticTextItem::ModulateColour(const vrk::Vector4& f) {
  if (fields_.colourable == 0) return;
  colour_ = vrk::Vector4(colour_.x * f.x, colour_.y * f.y, colour_.z * f.z, colour_.w * f.w);
  Apply(colour_);
}

// The table's text, or a miss text that shows the key and the table.
vrk::UTF8String UIStaticTextItem::KeyText(const vrk::Symbol& id) const {
  vrk::UTF8String text;
  if (!id.IsEmpty() && table_.Get() != nullptr && table_->Lookup(id, text)) return text;
  std::string miss = std::string("Key: <") + id.GetText() + ">\nnot in " + (fields_.table ? fields_.table : "");
  return vrk::UTF8String(miss.c_str());
}

void UIStaticTextItem::SetTextByKey(const vrk::Symbol& id) {
  EnsureBuilt(true);
  holder_.SetText(KeyText(id));
}

void UIStaticTextItem::AppendTextByKey(const vrk::Symbol& id) {
  EnsureBuilt(true);
  holder_.AppendText(KeyText(id));
}

void UIStaticTextItem::SetText(const vrk::UTF8String& text) {
  EnsureBuilt(true);
  if (fields_.maxChars < 1)
    holder_.SetTextVerbatim(text);
  else
    SetTextFitted(text, fields_.maxChars);
}

void UIStaticTextItem::SetTextFromName(const vrk::UTF8String& text) {
  SetText(vrk::UTF8String(ExpandTextEscapes(text.Bytes())));
}

void UIStaticTextItem::SetTextFitted(const vrk::UTF8String& text, int32_t n) {
  EnsureBuilt(true);
  if (n <= 0) {
    holder_.SetTextVerbatim(text);
    return;
  }
  std::string probe;
  for (int32_t left = n; left > 0;) {
    const int32_t take = left >= 5 ? 5 : (left >= 2 ? 2 : 1);
    probe.append(take == 5 ? "MMMMM" : (take == 2 ? "MM" : "M"));
    left -= take;
  }
  holder_.SetTextVerbatim(vrk::UTF8String(ExpandTextEscapes(vrk::String(probe.c_str()))));
  const float limit = GetTextWidth();
  holder_.SetTextVerbatim(text);
  vrk::UTF8String shown;
  shown.AppendPrefix(text, text.Count());
  while (GetTextWidth() > limit && shown.Count() >= 2) {
    shown.Erase(shown.Count() - 2, 2);
    shown.AppendCodePoint(0x2026);  // the ellipsis
    holder_.SetTextVerbatim(shown);
  }
}

vrk::UTF8String UIStaticTextItem::GetText() const {
  vrk::UTF8String text;
  if (fields_.key != nullptr && table_.Get() != nullptr) table_->Lookup(vrk::Symbol(fields_.key), text);
  return text;
}

float UIStaticTextItem::GetTextWidth() const {
  const UIRect bounds = holder_.GetBounds();
  return bounds.x1 - bounds.x0;
}

namespace {

UIElement* MakeStaticText(void*, void*, const UIRecord& record) { return new UIStaticTextItem(record); }

}  // namespace

int RegisterStaticTextType() {
  return HUDManager::AddHUDType(vrk::Symbol("uistatictextitem"), &MakeStaticText) ? 1 : 0;
}
