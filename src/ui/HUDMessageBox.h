// The HUD message object: timed lines of text. An added message waits in
// the pending list until a row is free, then is shown for its time; when a
// row leaves, the rows below it scroll up into its place, and a row taken
// meanwhile follows them up from below the last.
//
// Record (a record of the HUD tune, 60 bytes; 32-bit words and floats,
// positions in layout units, x right and y up from the screen's middle):
//    0  text style (36 bytes, UITextHolder.h)
//   36  x, 40 y of the first row
//   44  row step: each later row sits this much lower
//   48  rows shown at most (1 to kMaxRows)
//   52  default display time in seconds (above 0)
//   56  scroll time: seconds the rows take to move up one row (0: at once)
//
// A message box of a HUD package (240 bytes) holds that layout, then the
// box's frame at 60 (an item-list record, 132 bytes), then reserved bytes
// to its end.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "ui/UIGlyphBatch.h"
#include "ui/UIItemList.h"
#include "ui/UIRecord.h"
#include "ui/UITextHolder.h"

class HUDMessageBox : public UIAllocated {
 public:
  static constexpr uint32_t kSize = 60;
  static constexpr uint32_t kMaxRows = 8;
  static constexpr uint32_t kBoxRecordSize = 240;
  static constexpr uint32_t kFrameAt = 60;
  // Messages waiting beyond this many are refused with a report.
  static constexpr int32_t kMaxPending = 32;

  HUDMessageBox() = default;
  ~HUDMessageBox();
  HUDMessageBox(const HUDMessageBox&) = delete;
  HUDMessageBox& operator=(const HUDMessageBox&) = delete;

  // Reads the record (which must outlive the object); false, with a
  // report, when it is bad or its font is not loaded.
  bool Load(const UIRecord& record);
  // Reads a message box record of package (240 bytes) and loads its frame.
  bool Load(UIPackage* package, const UIRecord& record);
  bool IsLoaded() const { return loaded_; }
  // Queues a message; a time of 0 or less (or NaN) is the default time.
  // False when it was refused (not loaded, or the queue is full).
  bool AddMessage(const vrk::UTF8String& text, const vrk::Vector4& colour, float seconds);
  // Empties both lists.
  void Reset();
  void Update(float dt);
  void Draw();

  float GetDisplayTime() const { return displayTime_; }
  // The style's own colour (the messages' colour unless a caller gives one).
  vrk::Vector4 GetStyleColour() const {
    return vrk::Vector4(style_.colour[0], style_.colour[1], style_.colour[2], style_.colour[3]);
  }
  // The colour and time of the last message queued (nothing queued: false).
  bool GetLastQueued(vrk::Vector4& colour, float& seconds) const;
  int32_t GetPendingCount() const { return pending_.GetCount(); }
  int32_t GetShownCount() const { return shown_.GetCount(); }
  // The text of shown row i (empty past the end).
  vrk::UTF8String GetShownText(int32_t i) const;
  // Where shown row i stands now (layout units), scrolling included.
  float GetRowY(int32_t i) const;

 private:
  struct Entry : UIAllocated {
    vrk::UTF8String text;
    float colour[4];
    float time = 0.0f;
    float age = 0.0f;
    // How far the row still lies below its place (layout units).
    float scroll = 0.0f;
    UITextHolder holder;
  };
  void RemoveExpired();
  void ShowPending();
  void Clear(vrk::Array<Entry*>& list);
  void DeleteFrame();

  UITextStyle style_;
  float x_ = 0.0f, y_ = 0.0f, rowStep_ = 0.0f;
  uint32_t rows_ = 0;
  float displayTime_ = 0.0f;
  float scrollTime_ = 0.0f;
  bool loaded_ = false;
  UIItemList* frame_ = nullptr;  // owned; only a box from a package has one

  vrk::Array<Entry*> pending_{UIAllocated::kCategory};
  vrk::Array<Entry*> shown_{UIAllocated::kCategory};
};
