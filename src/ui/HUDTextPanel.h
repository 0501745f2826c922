// A panel of text lines over a frame, filled line by line (the memorial
// wall's columns of names): lines are laid out from the first line's place
// downwards, one line step apart, up to the record's line count; a line
// past that is refused with a report.
//
// Record (236 bytes, read in place; docs/hud-elements.md):
//    0  text style (36 bytes, UITextHolder.h)
//   36  x, 40 y of the first line (layout units)
//   44  line step: each later line sits this much lower
//   48  lines at most (1 to kMaxLines)
//   52  the frame: an item-list record (132 bytes)
//  184  reserved to the end
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/UTF8String.h"
#include "ui/UIItemList.h"
#include "ui/UIRecord.h"
#include "ui/UITextHolder.h"

class HUDTextPanel : public UIAllocated {
 public:
  static constexpr uint32_t kRecordSize = 236;
  static constexpr uint32_t kFrameAt = 52;
  // Room for the memorial wall's columns: 30 blank lines, then the names.
  static constexpr uint32_t kMaxLines = 1024;

  HUDTextPanel() = default;
  ~HUDTextPanel();
  HUDTextPanel(const HUDTextPanel&) = delete;
  HUDTextPanel& operator=(const HUDTextPanel&) = delete;

  // Reads the record (which must outlive the panel) and loads its frame;
  // false, with a report, when it is bad or its font is not loaded.
  bool Load(UIPackage* package, const UIRecord& record);
  // Adds a line in the style's colour; false when the panel is full or
  // not loaded.
  bool AppendLine(const vrk::UTF8String& text);
  void Update(float dt);
  void Draw();
  // Removes every line (the panel is filled anew).
  void ClearLines() { Clear(); }

  int32_t GetLineCount() const { return lines_.GetCount(); }
  uint32_t GetMaxLines() const { return maxLines_; }
  vrk::UTF8String GetLine(int32_t i) const;
  // Where line i stands (layout units).
  float GetLineY(int32_t i) const { return y_ - static_cast<float>(i) * lineStep_; }

 private:
  struct Line : UIAllocated {
    vrk::UTF8String text;
    UITextHolder holder;
  };
  bool ReadLayout(const UIRecord& record, const char*& why);
  void Clear();

  UITextStyle style_;
  float x_ = 0.0f, y_ = 0.0f, lineStep_ = 0.0f;
  uint32_t maxLines_ = 0;
  bool loaded_ = false;
  UIItemList* frame_ = nullptr;
  vrk::Array<Line*> lines_{UIAllocated::kCategory};
};
