// The base of the in-game HUD segments: a screen that starts hidden, is
// shown (hidden flag cleared, screen activated) and hidden again
// (deactivated, hidden flag set), and loads itself from its record in the
// HUD's segment description. The player HUD keeps a set of them.
#pragma once
#include <cstdint>

#include "foundation/WString.h"
#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

class HUDSegment : public UIScreen {
 public:
  // record: the segment's record inside the description's block (which
  // must outlive the segment).
  explicit HUDSegment(const UIRecord& record);
  ~HUDSegment() override = default;

  // Clears the hidden flag and activates the screen.
  virtual void Show();
  // When not hidden: deactivates the screen and sets the hidden flag.
  virtual void Hide();
  bool IsHidden() const { return HasFlag(kHidden); }
  // Builds the segment from its record; the base has nothing to build.
  virtual bool LoadSegment() { return true; }
  // An announcement of the multiplayer game (the sixth segment's); the
  // other segments show none.
  virtual void ShowAnnouncement(const vrk::WString&, int32_t, float) {}

  void Draw() override;
  void DrawOverlay() override;
  const UIRecord& GetRecord() const { return record_; }

 protected:
  // Reads the art name at the record's offset 0 and looks the package of
  // that name up (held); false, with a report, when the name is missing
  // or no package has it.
  bool LoadArt(const char* segmentName);
  UIPackage* GetArt() const { return art_.Get(); }
  // The sub-record a pointer slot of the record points at: true with an
  // invalid view for a null slot; false, with a report, for a slot outside
  // the block or a record that does not fit it.
  bool SubRecord(uint32_t slot, uint32_t size, const char* what, UIRecord& out) const;

 private:
  UIRecord record_;
  vrk::RefPtr<UIPackage> art_;
};
