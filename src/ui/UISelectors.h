// The widgets that show and step a settings value. So far: the scroll bar
// ("uiscrollbar"), a thumb quad between two package locators whose length
// and place show which rows of a list are visible.
//
// Scroll bar record (32 bytes): type (32-bit, 120), top locator and bottom
// locator (C-string pointers, both required), colour (four floats, RGBA),
// minimum thumb length (float, layout units).
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"
#include "ui/UIShapes.h"

class UIScrollBar : public UIElement {
 public:
  static constexpr uint32_t kRecordSize = 32;
  static constexpr uint32_t kRecordType = 120;
  static constexpr uint32_t kDrawFlags = 0x10042;

  // firstRow: the owner's index of the first visible row (null: row 0).
  UIScrollBar(const int32_t* firstRow, const UIRecord& record) : firstRow_(firstRow), record_(record) {}

  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;

  void SetRows(int32_t total, int32_t visible) {
    totalRows_ = total;
    visibleRows_ = visible;
  }
  void CollectDraws(bool overlay, UIShapeDrawList& out) const;
  const UIShapeVertex* GetThumb() const { return thumb_; }

 private:
  const int32_t* firstRow_;
  UIRecord record_;
  int32_t totalRows_ = 0;
  int32_t visibleRows_ = 0;
  float minimumLength_ = 0.0f;
  vrk::Vector3 top_, bottom_;
  UIShapeVertex thumb_[4] = {};
};

// Registers the widgets of this family; how many were new.
int RegisterSelectorTypes();
