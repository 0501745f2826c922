// The HUD's value elements: the fade weight and the element timer that
// HUD elements run on, and the widgets made by HUD type name that show a
// value their creator keeps up to date:
//   "hudmeterbar"       a float fraction as a bar (a: const float*);
//   "hudicon"           an integer as the frame of its model's render
//                       animation (a: const int32_t*);
//   "hudcountdowntimer" the seconds a time function returns as m:ss or
//                       m:ss:hh (a: HUDCountdownTimer::TimeFunction).
//
// Records are read in place (pointers in 32-bit slots, checked against
// the block; docs/hud-elements.md gives every offset):
//   meter bar (144 bytes): bar model item (56), frame model item (56; a
//     null model name: no frame), axis (0 x, 1 y), reserved to the end.
//   icon (56 bytes): the model item record (src/ui/UIModelItem.h).
//   countdown timer (224 bytes): the HUD integer record (64; its format
//     slot is not used), hundredths (32-bit, non-zero: m:ss:hh),
//     alternative model item (56, at 68), reserved to the end.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/Matrix.h"
#include "ui/UIElement.h"
#include "ui/UIItemList.h"
#include "ui/UIModelItem.h"
#include "ui/UINumberItems.h"
#include "ui/UIRecord.h"

// A value that fades in from start to end over fadeIn seconds, then back
// over fadeOut seconds. A phase of zero (or negative) length is skipped,
// so nothing divides by it: a fade-in of 0 starts at the end value.
struct HUDFadeWeight {
  float start = 0.0f, end = 0.0f, fadeIn = 0.0f, fadeOut = 0.0f;
  // The weight of end at elapsed seconds (0..1).
  float Weight(float elapsed) const;
  float Value(float elapsed) const;
};

// A two-phase timer (rise, then fall). Modes 0 and 1 count on; modes 2
// and 3 start over once rise + fall have passed, and mode 3 also swaps the
// two phases each time.
struct HUDElementTimer {
  int32_t mode = 0;
  uint32_t words[2] = {0, 0};
  float rise = 0.0f, fall = 0.0f, elapsed = 0.0f;
  void Advance(float dt);
};

class HUDMeterBar : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 144;
  static constexpr uint32_t kFrameAt = 56;
  static constexpr uint32_t kAxisAt = 112;

  HUDMeterBar(const float* fraction, const UIRecord& record);
  bool Load(UIPackage* package) override;
  // Binds the float fraction shown (an item list makes the bar unbound).
  void SetDataSource(void* fraction) override { fraction_ = static_cast<const float*>(fraction); }
  void Update(float seconds) override;

  // The fraction the bar shows: the source's value kept to 0..1 (0 for
  // a value that is not a number).
  float GetShownFraction() const { return shown_; }
  static float Clamp(float fraction);

 private:
  void Stretch(float fraction);

  UIRecord record_;
  const float* fraction_;
  uint32_t axis_ = 0;
  UIModelItem* bar_ = nullptr;
  vrk::Matrix rest_;
  float shown_ = -1.0f;
};

// "hudcirclemeter": a dial; its model turns about z to start + fraction x
// sweep. Record (64 bytes): model item record (56), start angle and sweep
// (float radians, at 56 and 60). a: const float*, the fraction.
class HUDCircleMeter : public UIModelItem {
 public:
  static constexpr uint32_t kRecordSize = 64;
  HUDCircleMeter(const float* fraction, const UIRecord& record);
  bool Load(UIPackage* package) override;
  void SetDataSource(void* fraction) override { fraction_ = static_cast<const float*>(fraction); }
  void Update(float seconds) override;
  float GetShownAngle() const { return angle_; }

 private:
  const float* fraction_;
  UIRecord record_;
  float start_ = 0.0f, sweep_ = 0.0f, angle_ = 0.0f;
};

class HUDIcon : public UIModelItem {
 public:
  static constexpr uint32_t kRecordSize = UIModelItem::kRecordSize;
  static constexpr int32_t kHiddenFrame = -1;

  HUDIcon(const int32_t* value, const UIRecord& record);
  void Update(float seconds) override;
  // Binds the 32-bit integer shown.
  void SetDataSource(void* value) override { value_ = static_cast<const int32_t*>(value); }
  void Draw() override;

  // The frame value shows with frameCount frames: -1 (nothing) for a
  // negative value, else the value kept to the last frame.
  static int32_t FrameFor(int32_t value, int32_t frameCount);
  // The frame shown by the last update (-1: hidden).
  int32_t GetShownFrame() const { return frame_; }

 private:
  const int32_t* value_;
  int32_t frame_ = kHiddenFrame;
};

// "hudweaponicon" and "hudbiomodicon": an icon showing the weapon (or
// biomod) id its creator keeps up to date, through the icon set it is
// given (b: const UIRecord* viewing the set): the set maps ids to frames
// of the icon model's render animation; an id the set does not hold hides
// the icon. Icon set (8 bytes): entries pointer, count (at most
// kMaxEntries taken); entries {id, frame} (two 32-bit integers).
class HUDWeaponIcon : public HUDIcon {
 public:
  static constexpr uint32_t kMaxEntries = 64;
  static constexpr uint32_t kEntrySize = 8;

  HUDWeaponIcon(const int32_t* id, const UIRecord& iconSet, const UIRecord& record);
  bool Load(UIPackage* package) override;
  // Binds the id shown (not the icon's own frame).
  void SetDataSource(void* id) override { id_ = static_cast<const int32_t*>(id); }
  void Update(float seconds) override;
  // The frame the set gives id; -1 when it has none.
  int32_t FrameOf(int32_t id) const;

 private:
  const int32_t* id_;
  UIRecord set_;
  UIRecord entries_;
  uint32_t count_ = 0;
  bool setRead_ = false;
  int32_t mapped_ = kHiddenFrame;  // the frame of the id, read by the icon
};

// "hudcurvedmeter": a curved bar drawn as the frames of its model's render
// animation, from empty (frame 0) to full (the last frame); the fraction
// picks the frame, rounded to the nearest. Record (56 bytes): a model item
// record. a: const float*, the fraction.
class HUDCurvedMeter : public HUDIcon {
 public:
  HUDCurvedMeter(const float* fraction, const UIRecord& record);
  void Update(float seconds) override;
  void SetDataSource(void* fraction) override { fraction_ = static_cast<const float*>(fraction); }
  // The frame fraction picks out of frameCount frames.
  static int32_t FrameOf(float fraction, int32_t frameCount);

 private:
  const float* fraction_;
  int32_t picked_ = 0;  // the frame, read by the icon
};

// "hudvehicleweaponreticle": a reticle drawn from the pieces of its item
// list, all in one colour that its owner may change (by the side of what
// the gun points at). Record (220 bytes): item-list record (132), default
// colour RGBA (at 132), reserved to the end.
class HUDReticle : public UIItemList {
 public:
  static constexpr uint32_t kRecordSize = 220;
  static constexpr uint32_t kColourAt = 132;

  explicit HUDReticle(const UIRecord& record) : UIItemList(record), record_(record) {}
  bool Load(UIPackage* package) override;
  // Colours every piece (the colourable ones take it).
  void SetColour(const vrk::Vector4& colour) override;
  const vrk::Vector4& GetColour() const { return colour_; }

 private:
  UIRecord record_;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
};

class HUDCountdownTimer : public HUDInteger {
 public:
  using TimeFunction = float (*)();
  static constexpr uint32_t kRecordSize = 224;
  static constexpr uint32_t kHundredthsAt = 64;
  static constexpr uint32_t kAlternativeAt = 68;

  HUDCountdownTimer(TimeFunction time, const UIRecord& record);
  ~HUDCountdownTimer() override;
  bool Load(UIPackage* package) override;
  void Reset() override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;

  // seconds as "m:ss" or "m:ss:hh"; negative (or not a number) shows zero.
  static std::string Format(float seconds, bool hundredths);
  // The byte that, set, hides the digits and shows the alternative model.
  void SetDigitsHidden(bool hidden) { digitsHidden_ = hidden ? 1 : 0; }
  bool AreDigitsHidden() const { return digitsHidden_ != 0; }
  const std::string& GetShownText() const { return shown_; }
  UIModelItem* GetAlternative() const { return alternative_; }

 private:
  TimeFunction time_;
  uint32_t hundredths_ = 0;
  UIModelItem* alternative_ = nullptr;
  uint8_t digitsHidden_ = 0;
  std::string shown_;
};

// "hudspinnerreticle": a reticle whose pieces turn about z at a steady
// rate. Record (220 bytes): the reticle's, with the rate (float radians
// per second; not finite reads as 0) at 148 in its reserved part.
class HUDSpinnerReticle : public HUDReticle {
 public:
  static constexpr uint32_t kRateAt = 148;

  explicit HUDSpinnerReticle(const UIRecord& record) : HUDReticle(record), record_(record) {}
  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  float GetAngle() const { return angle_; }

 private:
  UIRecord record_;
  float rate_ = 0.0f, angle_ = 0.0f;
};

// Registers "hudmeterbar", "hudcirclemeter", "hudcurvedmeter", "hudicon",
// "hudweaponicon", "hudbiomodicon", "hudcountdowntimer",
// "hudvehicleweaponreticle", "hudplayerweaponreticle" (the same reticle)
// and "hudspinnerreticle"; how many were new.
int RegisterHUDElementTypes();
