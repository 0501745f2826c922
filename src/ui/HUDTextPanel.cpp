#include "ui/HUDTextPanel.h"

#include <cmath>

#include "foundation/DebugOutput.h"

namespace {

// Lines wrap only at the screen's width (in screen fractions).
constexpr float kWrapWidth = 1.0f;

}  // namespace

HUDTextPanel::~HUDTextPanel() {
  Clear();
  delete frame_;
}

void HUDTextPanel::Clear() {
  for (Line* line : lines_) delete line;
  lines_.Clear();
}

bool HUDTextPanel::ReadLayout(const UIRecord& record, const char*& why) {
  float numbers[3];
  if (!record.IsValid() || record.GetRemaining() < kRecordSize) return why = "shorter than its 236 bytes", false;
  for (uint32_t i = 0; i < 3; ++i)
    if (!record.Float(36 + 4 * i, numbers[i]) || !std::isfinite(numbers[i])) return why = "a position is not a number", false;
  if (!record.Word(48, maxLines_) || maxLines_ == 0 || maxLines_ > kMaxLines) return why = "its line count is not 1 to 1024", false;
  if (!style_.Read(record, 0)) return why = "its text style lies outside the record", false;
  if (!style_.HasFont()) return why = "its font is not loaded", false;
  x_ = numbers[0];
  y_ = numbers[1];
  lineStep_ = numbers[2];
  return true;
}

bool HUDTextPanel::Load(UIPackage* package, const UIRecord& record) {
  Clear();
  delete frame_;
  frame_ = nullptr;
  loaded_ = false;
  const char* why = nullptr;
  if (!ReadLayout(record, why)) {
    vrk::ReportError("HUDTextPanel : bad record: %s\n", why);
    return false;
  }
  frame_ = new UIItemList(record.Element(1, kFrameAt));
  if (frame_ == nullptr || !frame_->Load(package)) {
    vrk::ReportError("HUDTextPanel : its frame does not load\n");
    return false;
  }
  loaded_ = true;
  return true;
}

bool HUDTextPanel::AppendLine(const vrk::UTF8String& text) {
  if (!loaded_) return false;
  if (static_cast<uint32_t>(lines_.GetCount()) >= maxLines_) {
    vrk::ReportError("HUDTextPanel : full at %u lines; \"%s\" is dropped\n", maxLines_, text.CStr());
    return false;
  }
  auto* line = new Line;
  if (line == nullptr) return false;
  line->text = text;
  line->holder.Init(&style_);
  const float y = GetLineY(lines_.GetCount());
  if (!line->holder.CreateText(vrk::Vector3(x_, y, 0.0f), text, nullptr, kWrapWidth)) {
    vrk::ReportError("HUDTextPanel : the font \"%s\" went; a line is dropped\n", style_.font);
    delete line;
    return false;
  }
  line->holder.SetColour(style_.colour);
  lines_.Add(line);
  return true;
}

vrk::UTF8String HUDTextPanel::GetLine(int32_t i) const {
  return i >= 0 && i < lines_.GetCount() ? lines_[i]->text : vrk::UTF8String();
}

void HUDTextPanel::Update(float dt) {
  if (frame_ != nullptr && loaded_) frame_->Update(std::isfinite(dt) && dt > 0.0f ? dt : 0.0f);
}

void HUDTextPanel::Draw() {
  if (!loaded_) return;
  frame_->Draw();
  for (Line* line : lines_) line->holder.Draw();
}
