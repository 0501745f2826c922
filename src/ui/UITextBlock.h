// One positioned, word-wrapped text on a glyph batch: laid out once when the
// text is set, then moved, recoloured and anchored at its position without
// another layout.
#pragma once
#include <cstdint>

#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "ui/UIGlyphBatch.h"

class UITextBlock : public UIAllocated {
 public:
  // The text's escapes are expanded, then it is laid out and anchored at
  // position (layout units; z is the text's depth). hAnchor also aligns the
  // rows. wrapWidth is in screen fractions. Takes the cursor (may be null).
  UITextBlock(const vrk::UTF8String& text, vrk::PixmapFont* font, const float colour[4], const vrk::Vector3& position,
              int32_t hAnchor, int32_t vAnchor, UITextCursor* cursor, float wrapWidth, float scaleX, float scaleY);

  // Lays the text out in wrapped lines, replacing the old ones or below
  // them, and anchors the whole again.
  void SetText(const vrk::UTF8String& text, bool append);
  // Re-anchors at p unless p is the current position and nothing moved the
  // text since; true when it re-anchored.
  bool SetPosition(const vrk::Vector3& p);
  // The next SetPosition re-anchors even at the same position.
  void MarkDirty() { dirty_ = true; }

  UIGlyphBatch& GetBatch() { return batch_; }
  const UIGlyphBatch& GetBatch() const { return batch_; }
  int32_t GetLineCount() const { return lineCount_; }
  const vrk::Vector3& GetPosition() const { return position_; }

 private:
  int32_t lineCount_ = 0;
  UIGlyphBatch batch_;
  vrk::Vector3 position_;
  float wrapWidth_;
  int32_t hAnchor_, vAnchor_;
  bool dirty_ = true;
};
