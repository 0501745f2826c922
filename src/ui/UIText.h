// Paged message text: a running list of lines in one glyph batch. Lines
// are visible, paged out (history), or pending until their appear time;
// a text may hold pause markers (the glyph code 0x181D, a number of
// seconds and "%") after which its next segment appears.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "ui/UIGlyphBatch.h"

namespace vrk {
class RefObject;
}

struct UITextLine {
  vrk::UTF8String text;
  vrk::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t tag = 0;
  float appearTime = 0.0f;
  vrk::WeakRef owner;
  bool hasOwner = false;
  bool scroll = false;
};

// One timed part of a text: its lines appear delay seconds after the text
// was added.
struct UITextSegment {
  float delay = 0.0f;
  vrk::Array<vrk::UTF8String> lines{vrk::kMemUI};
};

class UIText : public UIGlyphBatch {
 public:
  static constexpr int32_t kPauseMarker = 0x181D;

  UIText(vrk::PixmapFont* font, int32_t lineAlign, float x, float y, int32_t maxLines, const UIFrameBlock& block);

  void SetAnchors(int32_t h, int32_t v) {
    hAnchor_ = h;
    vAnchor_ = v;
  }
  // Adds text (see the source): single makes it one line; otherwise it is
  // split at pause markers and wrapped at wrapWidth (screen fractions).
  void AddText(const vrk::UTF8String& text, const vrk::Vector4& colour, bool scroll, int32_t tag,
               vrk::RefObject* owner, bool single, float wrapWidth);

  // Text segments split at pause markers, each wrapped into lines.
  void SplitTimed(const vrk::UTF8String& text, const vrk::UTF8String* prefix, int32_t everyN,
                  vrk::Array<UITextSegment>& out, float wrapWidth) const;
  void WrapInto(const vrk::UTF8String& text, const vrk::UTF8String* prefix, int32_t everyN,
                vrk::Array<vrk::UTF8String>& out, float wrapWidth) const;
  static int32_t CountUntilPause(const vrk::UTF8String& text);
  // Reads the seconds up to "%" and removes them and the "%" from text.
  static float ParseDelay(vrk::UTF8String& text);

  void Update(float seconds);
  void Rebuild();

  void NextPage(bool keepHistory);
  void PreviousPage();
  void DropFirstLine();
  void RemoveTagged(int32_t maxTag);
  void RemoveOrphans();
  void ClearAll();
  bool HasTimedPending() const;
  int32_t GetMaxLines() const { return maxLines_; }

  void SetPosition(float x, float y);
  void SetTint(const vrk::Vector4& tint);

  const vrk::Array<UITextLine>& GetLines() const { return lines_; }
  const vrk::Array<UITextLine>& GetHistory() const { return history_; }
  const vrk::Array<UITextLine>& GetPending() const { return pending_; }
  float GetClock() const { return clock_; }

 private:
  UITextLine MakeLine(const vrk::UTF8String& text, const vrk::Vector4& colour, bool scroll, int32_t tag,
                      vrk::RefObject* owner) const;
  void ScrollToFit();
  // Removes the visible lines pred picks; true when any went.
  template <class Pred>
  bool RemoveLines(Pred pred);

  int32_t hAnchor_ = 0;
  int32_t vAnchor_ = 0;
  float x_ = 0.0f;
  float y_ = 0.0f;
  vrk::Vector4 tint_{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t maxLines_ = 0;
  vrk::Array<UITextLine> lines_{vrk::kMemUI};
  vrk::Array<UITextLine> history_{vrk::kMemUI};
  vrk::Array<UITextLine> pending_{vrk::kMemUI};
  float clock_ = 0.0f;
};
