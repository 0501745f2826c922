// The widgets that show and step a settings value, and the scroll bar:
//   "uitextselector": one text cycling through options, some of which
//     another data-store integer can make unavailable;
//   "uitextlistselector": every option shown, the chosen one highlighted,
//     an optional marker model beside it;
//   "uimeterbarselector": a data-store float shown as a HUD meter bar;
//   "uislideritem": a model sliding between two locators with a float;
//   "uiscrollbar": a thumb quad between two package locators whose length
//     and place show which rows of a list are visible.
//
// Records (pointers in 32-bit slots):
//   text selector (108 bytes): reserved, static text record (84, inline),
//     value id, options pointer, option count, step sound, locked; option
//     (16): text key (C string), value, condition id (0: always),
//     condition value
//   text list selector (52): value id, options pointer, option count,
//     selected colour RGBA, step sound, marker (model item record pointer),
//     has marker, marker offset (three floats); option (88): static text
//     record, value
//   meter-bar selector (24): value id (a data-store float), meter bar record
//     pointer, step, minimum, maximum, step sound
//   slider (88): value id (float), knob model item record (56, inline),
//     start and end locator, value scale, fade low, fade high, animation
//     set pointer, animation style name
//   scroll bar (32): type (120), top and bottom locator (both required),
//     colour RGBA, minimum thumb length (layout units)
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/UIDataStore.h"
#include "ui/UIElement.h"
#include "ui/UIModelItem.h"
#include "ui/UIRecord.h"
#include "ui/UIShapes.h"
#include "ui/UIStaticText.h"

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

class UITextSelector : public UIStaticTextItem {
 public:
  static constexpr uint32_t kRecordSize = 108;
  static constexpr uint32_t kOptionSize = 16;

  explicit UITextSelector(const UIRecord& record);
  bool Load(UIPackage* package) override;
  void StepForward() override { Step(1); }
  void StepBack() override { Step(-1); }
  void LoadValue() override;
  void CommitValue() override;
  void RevertValue() override;
  virtual void SelectByValue(int32_t value);
  virtual void ShowOption(const char* key);
  virtual void SkipUnavailable();

  int32_t GetSelectedIndex() const { return selected_; }

 private:
  struct Option {
    const char* key = nullptr;
    int32_t value = 0;
    uint32_t conditionId = 0;
    int32_t conditionValue = 0;
  };
  bool ReadSelector();
  bool ReadOption(int32_t index, Option& out) const;
  bool Unavailable(int32_t index) const;
  UIIntValue* Bound() const;
  void Step(int32_t direction);

  UIRecord selector_;
  bool selectorRead_ = false;
  uint32_t valueId_ = 0;
  UIRecord options_;
  int32_t count_ = 0;
  const char* stepSound_ = nullptr;
  uint32_t locked_ = 0;
  int32_t selected_ = 0;
};

class UITextListSelector : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 52;
  static constexpr uint32_t kOptionSize = 88;

  explicit UITextListSelector(const UIRecord& record) : record_(record) {}
  bool Load(UIPackage* package) override;
  void SetColour(const vrk::Vector4&) override {}
  void RestoreColour() override {}
  void StepForward() override { Step(1); }
  void StepBack() override { Step(-1); }
  void LoadValue() override;
  void CommitValue() override;
  void RevertValue() override;
  void Refresh();
  void SelectByValue(int32_t value);

  int32_t GetSelectedIndex() const { return selected_; }
  UIModelItem* GetMarker() const { return marker_; }

 private:
  bool ReadRecord();
  UIIntValue* Bound();
  void Step(int32_t direction);
  bool OptionValue(int32_t index, int32_t& value) const;

  UIRecord record_;
  bool recordRead_ = false;
  uint32_t valueId_ = 0;
  UIRecord options_;
  int32_t count_ = 0;
  vrk::Vector4 selectedColour_{1.0f, 1.0f, 1.0f, 1.0f};
  const char* stepSound_ = nullptr;
  uint32_t hasMarker_ = 0;
  vrk::Vector3 markerOffset_;
  UIIntValue* bound_ = nullptr;
  int32_t selected_ = 0;
  UIModelItem* marker_ = nullptr;
};

class UIMeterBarSelector : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 24;

  explicit UIMeterBarSelector(const UIRecord& record);
  // Makes its bar ("hudmeterbar", reading fraction) and loads it.
  bool Load(UIPackage* package) override;
  void StepForward() override;
  void StepBack() override;
  void LoadValue() override;
  void CommitValue() override;
  void RevertValue() override;
  void SetValue(float value);

  float GetFraction() const { return fraction_; }

 private:
  UIFloatValue* Bound();

  UIRecord record_;
  bool recordRead_ = false;
  uint32_t valueId_ = 0;
  float step_ = 0.0f, minimum_ = 0.0f, maximum_ = 0.0f;
  const char* stepSound_ = nullptr;
  UIFloatValue* bound_ = nullptr;
  float fraction_ = 0.0f;
};

class UISliderItem : public UIModelItem {
 public:
  static constexpr uint32_t kRecordSize = 88;

  explicit UISliderItem(const UIRecord& record);
  ~UISliderItem() override;
  bool Load(UIPackage* package) override;
  void Update(float seconds) override;

 private:
  struct End {
    bool owned = false;
    vrk::ModelSetInst* model = nullptr;
    vrk::Vector3 position;
  };
  bool LoadEnd(UIPackage* package, const char* name, End& end);

  UIRecord slider_;
  uint32_t valueId_ = 0;
  const char* startName_ = nullptr;
  const char* endName_ = nullptr;
  float valueScale_ = 1.0f, fadeLow_ = 0.0f, fadeHigh_ = 0.0f;
  End start_, end_;
};

// Registers the widgets of this family; how many were new.
int RegisterSelectorTypes();
