// The loading screen shown while a map loads: full-screen art (a
// background colour and flat panels), lines of text and a row of marks lit
// one after another, so that the player sees the program working. Start
// shows it; StartClosing fades it out over its closing time, after which it
// is idle again.
//
// Description (a record of the HUD tune, 96 bytes; 32-bit words and
// floats, pointers in 32-bit slots; positions in layout units, x right and
// y up from the screen's middle):
//    0  background colour RGBA (4 floats)
//   16  panel array pointer, 20 panel count (at most kMaxPanels)
//       panel (32 bytes): x0, y0, x1, y1, colour RGBA
//   24  text array pointer, 28 text count (at most kMaxTexts)
//       text (48 bytes): text style (36 bytes, UITextHolder.h), x, y,
//       text (C string pointer)
//   32  mark count (at most kMaxMarks), 36 seconds each mark stays lit
//   40  first mark: x0, y0, x1, y1; 56 x step from one mark to the next
//   60  lit colour RGBA, 76 unlit colour RGBA
//   92  closing time in seconds
// Load checks every count, pointer, string, font and number before the
// screen takes anything; a bad description fails with a report.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "ui/UIGlyphBatch.h"
#include "ui/UIRecord.h"
#include "ui/UITextHolder.h"

class HUDLoadingScreen : public UIAllocated {
 public:
  static constexpr uint32_t kSize = 96;
  static constexpr uint32_t kPanelSize = 32;
  static constexpr uint32_t kTextSize = 48;
  static constexpr uint32_t kMaxPanels = 16;
  static constexpr uint32_t kMaxTexts = 8;
  static constexpr uint32_t kMaxMarks = 32;
  enum State { kIdle, kShowing, kClosing };

  HUDLoadingScreen() = default;
  ~HUDLoadingScreen();
  HUDLoadingScreen(const HUDLoadingScreen&) = delete;
  HUDLoadingScreen& operator=(const HUDLoadingScreen&) = delete;

  // Reads the description (which must outlive the screen); false, with a
  // report naming the fault, when any part of it is bad.
  bool Load(const UIRecord& description);
  // Shown from its first mark.
  void Start();
  // Starts the fade-out; idle at once with no closing time.
  void StartClosing();
  // Taken down at once.
  void Stop() { state_ = kIdle; }
  // dt in seconds; a negative or NaN step counts as 0.
  void Update(float dt);
  void Draw();
  bool IsIdle() const { return state_ == kIdle; }
  State GetState() const { return state_; }
  // The mark lit now (-1 without marks).
  int32_t GetLitMark() const;
  // How much of the screen is drawn (1 while showing, falling to 0 while
  // it closes).
  float GetOpacity() const;
  int32_t GetTextCount() const { return texts_.GetCount(); }

 private:
  struct Rect {
    float x0, y0, x1, y1;
    float colour[4];
  };
  struct Text : UIAllocated {
    UITextStyle style;
    UITextHolder holder;
  };
  bool ReadHeader(const UIRecord& d, const char*& why);
  bool ReadPanels(const UIRecord& d, const char*& why);
  bool ReadTexts(const UIRecord& d, const char*& why);
  void DeleteTexts();
  void DrawRect(const Rect& rect, const float* colour, float opacity) const;

  float background_[4] = {0, 0, 0, 1};
  vrk::Array<Rect> panels_{UIAllocated::kCategory};
  vrk::Array<Text*> texts_{UIAllocated::kCategory};
  uint32_t markCount_ = 0;
  float markTime_ = 0.0f;
  Rect firstMark_{};
  float markStep_ = 0.0f;
  float unlit_[4] = {0, 0, 0, 0};
  float closeTime_ = 0.0f;

  State state_ = kIdle;
  float shownTime_ = 0.0f;
  float closeElapsed_ = 0.0f;
};
