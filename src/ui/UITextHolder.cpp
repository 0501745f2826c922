#include "ui/UITextHolder.h"

#include "render/textures/TexFontType.h"
#include "render/textures/TextMacros.h"
#include "ui/UIShapes.h"

bool UITextStyle::Read(const UIRecord& record, uint32_t at) {
  uint32_t h = 0, v = 0;
  const bool ok = record.String(at, font) && record.Float(at + 4, colour[0]) && record.Float(at + 8, colour[1]) &&
                  record.Float(at + 12, colour[2]) && record.Float(at + 16, colour[3]) && record.Word(at + 20, h) &&
                  record.Word(at + 24, v) && record.Float(at + 28, scaleX) && record.Float(at + 32, scaleY);
  hAlign = static_cast<int32_t>(h);
  vAnchor = static_cast<int32_t>(v);
  return ok;
}

bool UITextStyle::HasFont() const {
  vrk::TexFontType* fonts = vrk::TexFontType::Get();
  return font != nullptr && fonts != nullptr && fonts->FindFont(vrk::Symbol(font)) != nullptr;
}

UITextHolder::~UITextHolder() {
  delete backdrop_;
  DeleteText();
}

void UITextHolder::DeleteText() {
  delete text_;
  text_ = nullptr;
}

bool UITextHolder::CreateText(const vrk::Vector3& position, const vrk::UTF8String& text, UITextCursor* cursor,
                              float wrapWidth) {
  vrk::TexFontType* fonts = vrk::TexFontType::Get();
  vrk::PixmapFont* font = style_ != nullptr && style_->font != nullptr && fonts != nullptr
                              ? fonts->FindFont(vrk::Symbol(style_->font))
                              : nullptr;
  if (font == nullptr) return false;
  DeleteText();
  text_ = new UITextBlock(text, font, style_->colour, position, style_->hAlign, style_->vAnchor, cursor, wrapWidth,
                          style_->scaleX, style_->scaleY);
  return text_ != nullptr;
}

void UITextHolder::FitBackdrop(vrk::Vector3& a, vrk::Vector3& b) const {
  const UIRect bounds = GetBounds();
  a = LayoutToScreen(vrk::Vector3(bounds.x0 - 6.0f, bounds.y0 + 2.0f, 0.0f));
  b = LayoutToScreen(vrk::Vector3(bounds.x1 + 6.0f, bounds.y1 - 2.0f, 0.0f));
  a.z = b.z = backdropDepth_;
}

void UITextHolder::CreateBackdrop(const vrk::Vector4& fill, bool frame, const vrk::Vector4& frameColour, bool bevelA,
                                  bool bevelB, float depth) {
  backdropDepth_ = depth;
  bevelA_ = bevelA;
  bevelB_ = bevelB;
  vrk::Vector3 a, b;
  FitBackdrop(a, b);
  delete backdrop_;
  backdrop_ = new UIFlatRectItem(a, b, fill, frame, frameColour, bevelA, bevelB);
}

void UITextHolder::SetText(const vrk::UTF8String& text) {
  SetTextVerbatim(vrk::UTF8String(ExpandTextEscapes(text.Bytes())));
}

void UITextHolder::AppendText(const vrk::UTF8String& text) {
  if (text_ != nullptr) text_->SetText(vrk::UTF8String(ExpandTextEscapes(text.Bytes())), true);
}

void UITextHolder::SetTextVerbatim(const vrk::UTF8String& text) {
  if (text_ == nullptr) return;
  text_->SetText(text, false);
  if (backdrop_ == nullptr) return;
  vrk::Vector3 a, b;
  FitBackdrop(a, b);
  backdrop_->SetGeometry(a, b, backdrop_->GetColour(), bevelA_, bevelB_, 1.0f, 1.0f);
  if (backdrop_->GetFrameFlags() != 0) backdrop_->SetFrame(a, b, backdrop_->GetFrameColour(), bevelA_, bevelB_);
}

void UITextHolder::SetPosition(const vrk::Vector3& position) {
  if (text_ != nullptr) text_->SetPosition(position);
}

vrk::Vector3 UITextHolder::GetPosition() const {
  if (text_ == nullptr) return vrk::Vector3();
  const vrk::Vector3& p = text_->GetPosition();
  const UIGlyphBatch& batch = text_->GetBatch();
  // The pen origin is kept in screen fractions: back to layout units.
  return vrk::Vector3(p.x + batch.GetPenOriginX() * 640.0f, p.y - batch.GetPenOriginY() * 480.0f, p.z);
}

void UITextHolder::ResetOrigin() {
  if (text_ == nullptr) return;
  text_->GetBatch().ResetPenOrigin();
  text_->MarkDirty();
}

void UITextHolder::MoveBy(const vrk::Vector3& offset) {
  if (text_ == nullptr) return;
  text_->GetBatch().MoveBy(offset.x, offset.y);
  text_->MarkDirty();
}

void UITextHolder::SetColour(const float rgba[4]) {
  if (text_ == nullptr) return;
  text_->GetBatch().SetColour(rgba);
  text_->GetBatch().Recolour();
}

UIRect UITextHolder::GetBounds() const { return text_ != nullptr ? text_->GetBatch().GetLayoutBounds() : UIRect(); }

void UITextHolder::BlinkCursor(float seconds) {
  if (text_ != nullptr) text_->GetBatch().BlinkCursor(seconds);
}

void UITextHolder::Draw() {
  if (text_ != nullptr) text_->GetBatch().Draw(false);
  if (backdrop_ != nullptr) backdrop_->Draw();
}

void UITextHolder::DrawOverlay() {
  if (text_ != nullptr) text_->GetBatch().Draw(true);
  if (backdrop_ != nullptr) backdrop_->DrawOverlay();
}

void UITextHolder::Release(bool destroy) {
  if (text_ == nullptr) return;
  if (destroy)
    DeleteText();
  else
    text_->GetBatch().ClearMesh();
}
