#include "ui/HUDMessageBox.h"

#include <algorithm>
#include <cmath>

#include "foundation/DebugOutput.h"

namespace {

// Rows wrap only at the screen's width (in screen fractions).
constexpr float kWrapWidth = 1.0f;

}  // namespace

HUDMessageBox::~HUDMessageBox() {
  Reset();
  DeleteFrame();
}

void HUDMessageBox::DeleteFrame() {
  delete frame_;
  frame_ = nullptr;
}

bool HUDMessageBox::Load(const UIRecord& record) {
  Reset();
  loaded_ = false;
  const char* why = nullptr;
  float numbers[3];
  bool ok = record.IsValid() && record.GetRemaining() >= kSize;
  if (!ok) why = "shorter than its 60 bytes";
  for (int i = 0; ok && i < 3; ++i) ok = record.Float(36 + 4 * static_cast<uint32_t>(i), numbers[i]) && std::isfinite(numbers[i]);
  if (ok && !(record.Word(48, rows_) && record.Float(52, displayTime_) && record.Float(56, scrollTime_))) ok = false;
  if (!ok && why == nullptr) why = "a position is not a number";
  if (ok && (rows_ == 0 || rows_ > kMaxRows)) ok = false, why = "its row count is not 1 to 8";
  if (ok && !(displayTime_ > 0.0f && std::isfinite(displayTime_))) ok = false, why = "its display time is not above 0";
  if (ok && !(scrollTime_ >= 0.0f && std::isfinite(scrollTime_))) ok = false, why = "its scroll time is negative";
  if (ok && !style_.Read(record, 0)) ok = false, why = "its text style lies outside the record";
  if (ok && !style_.HasFont()) ok = false, why = "its font is not loaded";
  if (!ok) {
    vrk::ReportError("HUDMessageBox : bad record: %s\n", why);
    return false;
  }
  x_ = numbers[0];
  y_ = numbers[1];
  rowStep_ = numbers[2];
  loaded_ = true;
  return true;
}

bool HUDMessageBox::Load(UIPackage* package, const UIRecord& record) {
  DeleteFrame();
  if (!record.IsValid() || record.GetRemaining() < kBoxRecordSize) {
    loaded_ = false;
    vrk::ReportError("HUDMessageBox : bad record: shorter than its 240 bytes\n");
    return false;
  }
  if (!Load(record)) return false;
  frame_ = new UIItemList(record.Element(1, kFrameAt));
  if (frame_ == nullptr || !frame_->Load(package)) {
    loaded_ = false;
    vrk::ReportError("HUDMessageBox : its frame does not load\n");
    return false;
  }
  return true;
}

void HUDMessageBox::Clear(vrk::Array<Entry*>& list) {
  for (Entry* entry : list) delete entry;
  list.Clear();
}

void HUDMessageBox::Reset() {
  Clear(pending_);
  Clear(shown_);
}

bool HUDMessageBox::AddMessage(const vrk::UTF8String& text, const vrk::Vector4& colour, float seconds) {
  if (!loaded_) return false;
  if (pending_.GetCount() >= kMaxPending) {
    vrk::ReportError("HUDMessageBox : %d messages already wait; one more is dropped\n", kMaxPending);
    return false;
  }
  auto* entry = new Entry;
  if (entry == nullptr) return false;
  entry->text = text;
  const float c[4] = {colour.x, colour.y, colour.z, colour.w};
  std::copy(c, c + 4, entry->colour);
  entry->time = seconds > 0.0f && std::isfinite(seconds) ? seconds : displayTime_;
  pending_.Add(entry);
  return true;
}

void HUDMessageBox::RemoveExpired() {
  for (int32_t i = 0; i < shown_.GetCount();) {
    Entry* entry = shown_[i];
    if (entry->age < entry->time) {
      ++i;
      continue;
    }
    shown_.Erase(shown_.Data() + i);
    delete entry;
    // The rows below start where they were and scroll up into its place.
    for (int32_t j = i; j < shown_.GetCount(); ++j) shown_[j]->scroll += rowStep_;
  }
}

void HUDMessageBox::ShowPending() {
  while (!pending_.IsEmpty() && static_cast<uint32_t>(shown_.GetCount()) < rows_) {
    Entry* entry = pending_[0];
    pending_.Erase(pending_.Data());
    entry->holder.Init(&style_);
    if (!entry->holder.CreateText(vrk::Vector3(x_, y_, 0.0f), entry->text, nullptr, kWrapWidth)) {
      vrk::ReportError("HUDMessageBox : the font \"%s\" went; a message is dropped\n", style_.font);
      delete entry;
      continue;
    }
    // A row taken while the rows above still scroll up starts below the
    // last of them and moves with it: it never lands on a row in motion.
    entry->scroll = shown_.IsEmpty() ? 0.0f : shown_.Back()->scroll;
    shown_.Add(entry);
  }
}

void HUDMessageBox::Update(float dt) {
  if (!(dt > 0.0f)) dt = 0.0f;
  // Rows move up a row in the scroll time (at once without one).
  const float step = scrollTime_ > 0.0f ? dt * std::fabs(rowStep_) / scrollTime_ : 0.0f;
  for (Entry* entry : shown_) {
    entry->age += dt;
    if (entry->scroll == 0.0f) continue;
    const float left = std::fabs(entry->scroll) - step;
    entry->scroll = scrollTime_ > 0.0f && left > 0.0f ? std::copysign(left, entry->scroll) : 0.0f;
  }
  if (frame_ != nullptr) frame_->Update(dt);
  RemoveExpired();
  ShowPending();
  for (int32_t i = 0; i < shown_.GetCount(); ++i) {
    shown_[i]->holder.SetPosition(vrk::Vector3(x_, GetRowY(i), 0.0f));
  }
}

float HUDMessageBox::GetRowY(int32_t i) const {
  if (i < 0 || i >= shown_.GetCount()) return y_ - static_cast<float>(i) * rowStep_;
  return y_ - static_cast<float>(i) * rowStep_ - shown_[i]->scroll;
}

vrk::UTF8String HUDMessageBox::GetShownText(int32_t i) const {
  return i >= 0 && i < shown_.GetCount() ? shown_[i]->text : vrk::UTF8String();
}

void HUDMessageBox::Draw() {
  if (frame_ != nullptr) frame_->Draw();
  for (Entry* entry : shown_) {
    entry->holder.SetColour(entry->colour);
    entry->holder.Draw();
  }
}

bool HUDMessageBox::GetLastQueued(vrk::Vector4& colour, float& seconds) const {
  const vrk::Array<Entry*>& list = pending_.IsEmpty() ? shown_ : pending_;
  if (list.IsEmpty()) return false;
  const Entry* e = list.Back();
  colour = vrk::Vector4(e->colour[0], e->colour[1], e->colour[2], e->colour[3]);
  seconds = e->time;
  return true;
}
