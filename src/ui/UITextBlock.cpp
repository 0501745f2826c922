#include "ui/UITextBlock.h"

#include "render/textures/TextMacros.h"

namespace {

UIFrameBlock ScreenFrame(float depth) {
  UIFrameBlock block;
  block.depth = depth;
  return block;
}

}  // namespace

UITextBlock::UITextBlock(const vrk::UTF8String& text, vrk::PixmapFont* font, const float colour[4],
                         const vrk::Vector3& position, int32_t hAnchor, int32_t vAnchor, UITextCursor* cursor,
                         float wrapWidth, float scaleX, float scaleY)
    : batch_(font, hAnchor, ScreenFrame(position.z)),
      position_(position),
      wrapWidth_(wrapWidth),
      hAnchor_(hAnchor),
      vAnchor_(vAnchor) {
  batch_.SetScale(scaleX, scaleY);
  batch_.SetColour(colour);
  batch_.SetCursor(cursor);
  SetText(vrk::UTF8String(ExpandTextEscapes(text.Bytes())), false);
}

void UITextBlock::SetText(const vrk::UTF8String& text, bool append) {
  if (append) {
    batch_.RemoveAnchor();
  } else {
    batch_.ClearMesh();
    lineCount_ = 0;
  }
  vrk::UTF8String rest = text;
  int32_t n = rest.Count();
  int32_t c = batch_.FitChars(rest, wrapWidth_);
  while (c < n) {
    const bool lineFeed = rest.CodePointAt(c) == '\n';
    if (c == 0 && !lineFeed) c = 1;  // every line takes something
    vrk::UTF8String line;
    line.AppendPrefix(rest, c);
    const int32_t taken = c + (lineFeed ? 1 : 0);
    rest.Erase(0, taken);
    n -= taken;
    if (line.Count() == 0) line = vrk::String(" ");
    batch_.AddLine(lineCount_++, line);
    c = batch_.FitChars(rest, wrapWidth_);
  }
  if (n > 0 || batch_.GetCursor() != nullptr) batch_.AddLine(lineCount_++, rest);
  batch_.Anchor(hAnchor_, vAnchor_, position_.x, position_.y);
}

bool UITextBlock::SetPosition(const vrk::Vector3& p) {
  if (!dirty_ && p.x == position_.x && p.y == position_.y && p.z == position_.z) return false;
  position_ = p;
  batch_.Anchor(hAnchor_, vAnchor_, p.x, p.y);
  dirty_ = false;
  return true;
}
