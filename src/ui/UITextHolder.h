// The text component that text-showing widgets embed: it reads the text
// style of the widget's record, owns the text block laid out in the style's
// font and an optional backdrop rectangle fitted around the text, and
// forwards the widget's position, colour and draw calls to them.
//
// Text style (36 bytes, a run of fields inside a widget's record): font
// name (C-string pointer, a "texfont" resource), colour (four floats RGBA),
// horizontal alignment (32-bit: row alignment and horizontal anchor),
// vertical anchor (32-bit), horizontal and vertical scale (floats).
#pragma once
#include <cstdint>

#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "ui/UIGlyphBatch.h"
#include "ui/UIRecord.h"
#include "ui/UITextBlock.h"

class UIFlatRectItem;

struct UITextStyle {
  static constexpr uint32_t kSize = 36;
  const char* font = nullptr;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t hAlign = 0;
  int32_t vAnchor = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;

  // The style at byte offset at of the record; false when it does not lie
  // inside the record's block.
  bool Read(const UIRecord& record, uint32_t at);
  // Whether the style names a font that is loaded.
  bool HasFont() const;
};

class UITextHolder : public UIAllocated {
 public:
  UITextHolder() = default;
  ~UITextHolder();
  UITextHolder(const UITextHolder&) = delete;
  UITextHolder& operator=(const UITextHolder&) = delete;

  // The owner's style (not owned; it outlives the holder).
  void Init(const UITextStyle* style) { style_ = style; }
  // Lays text out in the style's font at position (layout units); false,
  // without taking the cursor, when there is no style or no such font.
  bool CreateText(const vrk::Vector3& position, const vrk::UTF8String& text, UITextCursor* cursor, float wrapWidth);
  // A flat rectangle behind the text's bounds, 6 units wider on each side
  // and 2 taller (depth: its z in screen space).
  void CreateBackdrop(const vrk::Vector4& fill, bool frame, const vrk::Vector4& frameColour, bool bevelA,
                      bool bevelB, float depth);

  // Escapes expanded, then SetTextVerbatim.
  void SetText(const vrk::UTF8String& text);
  // Escapes expanded, laid out as further lines (the backdrop stays).
  void AppendText(const vrk::UTF8String& text);
  // Replaces the text and fits the backdrop around it again.
  void SetTextVerbatim(const vrk::UTF8String& text);

  void SetPosition(const vrk::Vector3& position);
  // The block's position plus the pen origin (x, y), in layout units.
  vrk::Vector3 GetPosition() const;
  void ResetOrigin();
  void MoveBy(const vrk::Vector3& offset);
  void SetColour(const float rgba[4]);
  UIRect GetBounds() const;
  void BlinkCursor(float seconds);
  void Draw();
  void DrawOverlay();
  // destroy: the block goes (the holder keeps none); else its mesh only.
  void Release(bool destroy);

  UITextBlock* GetText() const { return text_; }
  UIFlatRectItem* GetBackdrop() const { return backdrop_; }

 private:
  void FitBackdrop(vrk::Vector3& a, vrk::Vector3& b) const;
  void DeleteText();

  const UITextStyle* style_ = nullptr;
  UITextBlock* text_ = nullptr;
  UIFlatRectItem* backdrop_ = nullptr;
  float backdropDepth_ = 0.0f;
  bool bevelA_ = false, bevelB_ = false;
};
