#include "ui/HUDLoadingScreen.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "ui/HUDFader.h"
#include "ui/UIShapes.h"

namespace {

// Texts wrap only at the screen's width (in screen fractions).
constexpr float kWrapWidth = 1.0f;

// The art's depths: the background behind the panels and marks; the texts
// go in the overlay pass, over all of them.
constexpr float kBackgroundDepth = 1.0f;
constexpr float kDepth = 0.5f;

// n floats at byte offset at, each a finite number.
bool ReadFloats(const UIRecord& r, uint32_t at, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (!r.Float(at + 4 * static_cast<uint32_t>(i), out[i]) || !std::isfinite(out[i])) return false;
  }
  return true;
}

}  // namespace

HUDLoadingScreen::~HUDLoadingScreen() { DeleteTexts(); }

void HUDLoadingScreen::DeleteTexts() {
  for (Text* text : texts_) delete text;
  texts_.Clear();
}

bool HUDLoadingScreen::Load(const UIRecord& description) {
  state_ = kIdle;
  panels_.Clear();
  DeleteTexts();
  const char* why = nullptr;
  if (!ReadHeader(description, why) || !ReadPanels(description, why) || !ReadTexts(description, why)) {
    vrk::ReportError("HUDLoadingScreen : bad description: %s\n", why);
    panels_.Clear();
    DeleteTexts();
    markCount_ = 0;
    return false;
  }
  return true;
}

bool HUDLoadingScreen::ReadHeader(const UIRecord& d, const char*& why) {
  if (!d.IsValid() || d.GetRemaining() < kSize) return (why = "shorter than its 96 bytes"), false;
  float mark[4], lit[4];
  if (!ReadFloats(d, 0, background_, 4) || !ReadFloats(d, 40, mark, 4) || !ReadFloats(d, 56, &markStep_, 1) ||
      !ReadFloats(d, 60, lit, 4) || !ReadFloats(d, 76, unlit_, 4) || !ReadFloats(d, 92, &closeTime_, 1) ||
      !ReadFloats(d, 36, &markTime_, 1)) {
    return (why = "a colour, position or time is not a number"), false;
  }
  d.Word(32, markCount_);
  if (markCount_ > kMaxMarks) return (why = "too many marks"), false;
  if (markCount_ > 0 && !(markTime_ > 0.0f)) return (why = "marks without a positive time each"), false;
  if (closeTime_ < 0.0f) return (why = "a negative closing time"), false;
  firstMark_ = Rect{mark[0], mark[1], mark[2], mark[3], {lit[0], lit[1], lit[2], lit[3]}};
  return true;
}

bool HUDLoadingScreen::ReadPanels(const UIRecord& d, const char*& why) {
  uint32_t count = 0;
  UIRecord array;
  d.Word(20, count);
  if (count > kMaxPanels) return (why = "too many panels"), false;
  if (!d.Array(16, count, kPanelSize, array)) return (why = "the panel array lies outside the record"), false;
  for (uint32_t i = 0; i < count; ++i) {
    Rect rect{};
    if (!ReadFloats(array.Element(i, kPanelSize), 0, &rect.x0, 4) ||
        !ReadFloats(array.Element(i, kPanelSize), 16, rect.colour, 4)) {
      return (why = "a panel's corner or colour is not a number"), false;
    }
    panels_.Add(rect);
  }
  return true;
}

bool HUDLoadingScreen::ReadTexts(const UIRecord& d, const char*& why) {
  uint32_t count = 0;
  UIRecord array;
  d.Word(28, count);
  if (count > kMaxTexts) return (why = "too many texts"), false;
  if (!d.Array(24, count, kTextSize, array)) return (why = "the text array lies outside the record"), false;
  for (uint32_t i = 0; i < count; ++i) {
    const UIRecord entry = array.Element(i, kTextSize);
    float at[2];
    const char* line = nullptr;
    auto* text = new Text;
    if (text == nullptr) return (why = "no memory for a text"), false;
    texts_.Add(text);
    if (!text->style.Read(entry, 0) || !ReadFloats(entry, 36, at, 2) || !entry.String(44, line)) {
      return (why = "a text's style, position or string lies outside the record"), false;
    }
    text->holder.Init(&text->style);
    if (!text->holder.CreateText(vrk::Vector3(at[0], at[1], 0.0f), vrk::UTF8String(line ? line : ""), nullptr, kWrapWidth)) {
      return (why = "a text's font is not loaded"), false;
    }
  }
  return true;
}

void HUDLoadingScreen::Start() {
  state_ = kShowing;
  shownTime_ = 0.0f;
  closeElapsed_ = 0.0f;
}

void HUDLoadingScreen::StartClosing() {
  if (state_ != kShowing) return;
  closeElapsed_ = 0.0f;
  state_ = closeTime_ > 0.0f ? kClosing : kIdle;
}

void HUDLoadingScreen::Update(float dt) {
  if (state_ == kIdle || !(dt > 0.0f)) return;
  shownTime_ += dt;
  if (state_ == kClosing) {
    closeElapsed_ += dt;
    if (closeElapsed_ >= closeTime_) state_ = kIdle;
  }
}

int32_t HUDLoadingScreen::GetLitMark() const {
  if (markCount_ == 0) return -1;
  // Counted in whole mark times from the start; fmod keeps a long load
  // from running out of integer range.
  const float turn = std::fmod(shownTime_, markTime_ * static_cast<float>(markCount_));
  const auto mark = static_cast<uint32_t>(turn / markTime_);
  return static_cast<int32_t>(mark < markCount_ ? mark : markCount_ - 1);
}

float HUDLoadingScreen::GetOpacity() const {
  switch (state_) {
    case kShowing:
      return 1.0f;
    case kClosing:
      return closeElapsed_ < closeTime_ ? 1.0f - closeElapsed_ / closeTime_ : 0.0f;
    default:
      return 0.0f;
  }
}

void HUDLoadingScreen::DrawRect(const Rect& rect, const float* colour, float opacity) const {
  const vrk::Vector3 a = LayoutToScreen(vrk::Vector3(rect.x0, rect.y0, 0.0f));
  const vrk::Vector3 b = LayoutToScreen(vrk::Vector3(rect.x1, rect.y1, 0.0f));
  const float rgba[4] = {colour[0], colour[1], colour[2], colour[3] * opacity};
  DrawScreenRect(a.x, a.y, b.x, b.y, rgba, kDepth, false);
}

void HUDLoadingScreen::Draw() {
  const float opacity = GetOpacity();
  if (opacity <= 0.0f) return;
  const float bg[4] = {background_[0], background_[1], background_[2], background_[3] * opacity};
  DrawScreenRect(0.0f, 0.0f, 1.0f, 1.0f, bg, kBackgroundDepth, false);
  for (const Rect& panel : panels_) DrawRect(panel, panel.colour, opacity);
  const int32_t lit = GetLitMark();
  for (uint32_t i = 0; i < markCount_; ++i) {
    Rect mark = firstMark_;
    const float dx = markStep_ * static_cast<float>(i);
    mark.x0 += dx;
    mark.x1 += dx;
    DrawRect(mark, static_cast<int32_t>(i) == lit ? firstMark_.colour : unlit_, opacity);
  }
  for (Text* text : texts_) {
    const float* c = text->style.colour;
    const float rgba[4] = {c[0], c[1], c[2], c[3] * opacity};
    text->holder.SetColour(rgba);
    text->holder.DrawOverlay();
  }
}
