// Number items: "hudinteger" shows a 32-bit integer its creator keeps up to
// date; "uieditint" is an integer the player steps in a menu, bound to a
// data-store integer and optionally stored in another unit chosen by a
// second data-store integer; "uifloatitem" is a float the player steps,
// bound to a data-store float. Each reformats its text only when the shown
// number changes.
//
// HUD integer record (64 bytes; pointers in 32-bit slots): reserved,
// colour RGBA, horizontal alignment, vertical anchor, name (locator, C
// string), format, font (C strings), horizontal and vertical scale,
// colourable, no overlay, animation set pointer, animation style name.
// Edit integer record (96 bytes): the HUD integer record, then value id,
// step, minimum, maximum (of the base value), step sound, unit selector id
// (0: none), units pointer {key, multiplier} (8 bytes each), unit count.
// Float item record (100 bytes): reserved, value id, display scale, step,
// minimum, maximum, x offset, y offset, text style (36 bytes), locator,
// format, colourable, no overlay, ignore HUD alpha, step sound, animation
// set pointer, animation style name.
//
// A format is used only when it holds exactly one conversion of the item's
// kind (integer or floating) and no other; any other format is reported and
// the plain "%d" or "%g" shows instead, so a record cannot steer the
// formatting into reading what is not there.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/UIDataStore.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"
#include "ui/UITextHolder.h"

namespace vrk {
class ModelSetInst;
}

// Whether format holds exactly one conversion, of the integer kind (or the
// floating kind), with flags, width and precision given as digits only.
bool IsSafeNumberFormat(const char* format, bool floating);

class HUDInteger : public UIElement, public UINamedItem {
 public:
  static constexpr uint32_t kRecordSize = 64;
  static constexpr int32_t kNothingShown = -2134;

  HUDInteger(const int32_t* valueSource, const UIRecord& record);
  ~HUDInteger() override;

  bool Load(UIPackage* package) override;
  void Reset() override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  void MoveBy(const vrk::Vector3& offset) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;
  const char* GetItemName() const override { return name_; }

  const char* GetName() const { return name_; }
  UITextHolder& GetHolder() { return text_; }
  const vrk::Vector4& GetColour() const { return colour_; }
  // How often the text was formatted (each change of the shown number).
  uint32_t GetFormatCount() const { return formats_; }

 protected:
  bool ReadRecord();
  void SetValueSource(const int32_t* source) { valueSource_ = source; }
  const UIRecord& Record() const { return record_; }

 private:
  void Apply(const vrk::Vector4& c);

  UIRecord record_;
  bool recordRead_ = false;
  UITextStyle style_;
  const char* name_ = nullptr;
  const char* format_ = nullptr;
  uint32_t colourable_ = 0, noOverlay_ = 0;
  vrk::Vector4 recordColour_{1.0f, 1.0f, 1.0f, 1.0f};
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  UITextHolder text_;
  vrk::Vector3 position_;
  int32_t lastShown_ = kNothingShown;
  const int32_t* valueSource_;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
  vrk::Vector4 shownColour_{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t formats_ = 0;
};

class UIEditInt : public HUDInteger {
 public:
  static constexpr uint32_t kRecordSize = 96;
  static constexpr uint32_t kUnitSize = 8;

  explicit UIEditInt(const UIRecord& record);
  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  void StepForward() override { Step(true); }
  void StepBack() override { Step(false); }
  void LoadValue() override;
  void CommitValue() override;
  void RevertValue() override;

  // The multiplier of the unit the selector chooses (1 without a match).
  int32_t GetMultiplier() const;
  int32_t GetValue() const { return value_; }
  int32_t GetCurrentMultiplier() const { return multiplier_; }

 private:
  struct Fields {
    uint32_t valueId = 0;
    int32_t step = 0, minimum = 0, maximum = 0;
    const char* stepSound = nullptr;
    uint32_t unitSelector = 0;
    UIRecord units;
    uint32_t unitCount = 0;
  };
  bool ReadEditRecord();
  UIIntValue* Bound() const;
  // value / multiplier, rounded toward zero. The record's range bounds
  // only steps: a stored number outside it is shown and kept as it is.
  static int64_t Base(int64_t stored, int64_t multiplier);
  // multiplier x base, saturated to 32 bits.
  static int32_t Stored(int64_t multiplier, int64_t base);
  void Rescale();
  void Step(bool forward);

  bool editRead_ = false;
  Fields fields_;
  int32_t value_ = 0;
  int32_t savedMultiplier_ = 1;
  int32_t multiplier_ = 1;
};

class UIFloatItem : public UIElement {
 public:
  static constexpr uint32_t kRecordSize = 100;
  explicit UIFloatItem(const UIRecord& record);
  ~UIFloatItem() override;

  bool Load(UIPackage* package) override;
  void Reset() override;
  void ResetPosition() override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  vrk::Vector3 GetPosition() const override { return text_.GetPosition(); }
  void MoveBy(const vrk::Vector3& offset) override { text_.MoveBy(offset); }
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void StepForward() override { Step(true); }
  void StepBack() override { Step(false); }
  void LoadValue() override { ShowValue(); }
  void CommitValue() override;
  void RevertValue() override;

  // Shows *source instead of the bound float (null: the bound float).
  void SetValueSource(const float* source) { valueSource_ = source; }
  float GetValue() const { return value_; }
  UITextHolder& GetHolder() { return text_; }

 private:
  struct Fields {
    uint32_t valueId = 0;
    float scale = 1.0f, step = 0.0f, minimum = 0.0f, maximum = 0.0f, dx = 0.0f, dy = 0.0f;
    const char* locator = nullptr;
    const char* format = nullptr;
    uint32_t colourable = 0, noOverlay = 0, ignoreHudAlpha = 0;
    const char* stepSound = nullptr;
  };
  bool ReadRecord();
  UIFloatValue* Bound() const;
  void ShowValue();
  void Step(bool forward);
  void Apply(const vrk::Vector4& c);

  UIRecord record_;
  bool recordRead_ = false;
  Fields fields_;
  UITextStyle style_;
  UITextHolder text_;
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  vrk::Vector3 position_;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
  const float* valueSource_ = nullptr;
  float value_ = 0.0f;
  float lastShown_ = -1.1f;
};

// Registers "hudinteger", "uieditint" and "uifloatitem"; how many were new.
int RegisterNumberItemTypes();
