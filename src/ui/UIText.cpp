#include "ui/UIText.h"

#include "foundation/RefObject.h"

namespace {

vrk::UTF8String Prefix(const vrk::UTF8String& u, int32_t n) {
  vrk::UTF8String out;
  out.AppendPrefix(u, n);
  return out;
}

vrk::UTF8String Joined(const vrk::UTF8String* prefix, const vrk::UTF8String& rest) {
  if (!prefix) return rest;
  vrk::UTF8String out(prefix->CStr());
  out += rest;
  return out;
}

}  // namespace

UIText::UIText(vrk::PixmapFont* font, int32_t lineAlign, float x, float y, int32_t maxLines, const UIFrameBlock& block)
    : UIGlyphBatch(font, lineAlign, block), x_(x), y_(y), maxLines_(maxLines) {}

UITextLine UIText::MakeLine(const vrk::UTF8String& text, const vrk::Vector4& colour, bool scroll, int32_t tag,
                            vrk::RefObject* owner) const {
  UITextLine line;
  line.text = text;
  line.colour = colour;
  line.tag = tag;
  line.owner = vrk::WeakRef(owner);
  line.hasOwner = owner != nullptr;
  line.scroll = scroll;
  return line;
}

void UIText::ScrollToFit() {
  while (lines_.GetCount() > maxLines_ && !lines_.IsEmpty()) lines_.Erase(lines_.Data());
}

void UIText::AddText(const vrk::UTF8String& text, const vrk::Vector4& colour, bool scroll, int32_t tag,
                     vrk::RefObject* owner, bool single, float wrapWidth) {
  if (single) {
    lines_.Add(MakeLine(text, colour, scroll, tag, owner));
    if (scroll) ScrollToFit();
    Rebuild();
    return;
  }
  const bool wasEmpty = lines_.IsEmpty();
  vrk::Array<UITextSegment> segments{vrk::kMemUI};
  SplitTimed(text, nullptr, 0, segments, wrapWidth);
  for (const UITextSegment& segment : segments) {
    // Every marker's time counts from now, not from the marker before.
    const float at = segment.delay > 0.0f ? segment.delay + clock_ : segment.delay;
    for (const vrk::UTF8String& part : segment.lines) {
      UITextLine line = MakeLine(part, colour, scroll, tag, owner);
      line.appearTime = at;
      if (at > 0.0f) {
        pending_.Add(std::move(line));
        continue;
      }
      lines_.Add(std::move(line));
      if (!wasEmpty && scroll) ScrollToFit();
    }
  }
  Rebuild();
}

void UIText::WrapInto(const vrk::UTF8String& text, const vrk::UTF8String* prefix, int32_t everyN,
                      vrk::Array<vrk::UTF8String>& out, float wrapWidth) const {
  vrk::UTF8String rest = Joined(prefix, text);
  if (wrapWidth > 0.0f) {
    int32_t count = 0;
    int32_t fit = FitChars(rest, wrapWidth);
    while (fit < rest.Count()) {
      // A line that fits nothing still takes one code point, so that the
      // wrap always ends.
      const int32_t take = fit > 0 ? fit : 1;
      vrk::UTF8String line = Prefix(rest, take);
      rest.Erase(0, take);
      if (rest.CodePointAt(0) == '\n') rest.Erase(0, 1);
      out.Add(line.Count() == 0 ? vrk::UTF8String(" ") : line);
      ++count;
      if (prefix && everyN > 0 && count % everyN == 0 && rest.Count() > 0) rest = Joined(prefix, rest);
      fit = FitChars(rest, wrapWidth);
    }
  }
  if (rest.Count() > 0) out.Add(rest);
}

int32_t UIText::CountUntilPause(const vrk::UTF8String& text) {
  for (int32_t i = 0; i < text.Count(); ++i) {
    if (text.CodePointAt(i) == kPauseMarker) return i;
  }
  return text.Count();
}

float UIText::ParseDelay(vrk::UTF8String& text) {
  float value = 0.0f;
  float place = 0.0f;  // 0 before the point, then 0.1, 0.01, ...
  int32_t read = 0;
  bool closed = false;
  for (; read < text.Count(); ++read) {
    const int32_t c = text.CodePointAt(read);
    if (c == '%') {
      closed = true;
      break;
    }
    if (c == '.') {
      if (place == 0.0f) place = 0.1f;
      continue;
    }
    if (c < '0' || c > '9') continue;
    if (place == 0.0f) {
      value = value * 10.0f + static_cast<float>(c - '0');
    } else {
      value += static_cast<float>(c - '0') * place;
      place *= 0.1f;
    }
  }
  text.Erase(0, closed ? read + 1 : read);
  return value;
}

void UIText::SplitTimed(const vrk::UTF8String& text, const vrk::UTF8String* prefix, int32_t everyN,
                        vrk::Array<UITextSegment>& out, float wrapWidth) const {
  vrk::UTF8String rest(text.CStr());
  int32_t until = CountUntilPause(rest);
  float pause = 0.0f;
  while (until < rest.Count()) {
    out.Add(UITextSegment());
    UITextSegment& segment = out.Back();
    segment.delay = pause;
    vrk::UTF8String part = Prefix(rest, until);
    rest.Erase(0, until + 1);
    pause = ParseDelay(rest);
    if (part.Count() == 0) part = vrk::UTF8String(" ");
    WrapInto(part, prefix, everyN, segment.lines, wrapWidth);
    until = CountUntilPause(rest);
  }
  if (rest.Count() == 0 && pause <= 0.0f) return;
  out.Add(UITextSegment());
  UITextSegment& segment = out.Back();
  segment.delay = pause;
  if (rest.Count() > 0) {
    WrapInto(rest, prefix, everyN, segment.lines, wrapWidth);
  } else {
    // A due empty line drops the visible lines.
    segment.lines.Add(vrk::UTF8String());
  }
}

void UIText::Update(float seconds) {
  clock_ += seconds;
  vrk::Array<UITextLine> due{vrk::kMemUI};
  bool emptied = false;
  for (int i = 0; i < pending_.GetCount();) {
    if (pending_[i].appearTime > clock_) {
      ++i;
      continue;
    }
    if (pending_[i].text.Count() > 0) {
      due.Add(std::move(pending_[i]));
    } else {
      lines_.Clear();
      emptied = true;
    }
    pending_.Erase(pending_.Data() + i);
  }
  if (due.IsEmpty()) {
    // The display empties at once rather than at the next change.
    if (emptied) Rebuild();
    return;
  }
  const bool newPage = lines_.GetCount() + due.GetCount() >= maxLines_;
  if (newPage) lines_.Clear();
  for (UITextLine& line : due) {
    const bool scroll = line.scroll;
    lines_.Add(std::move(line));
    if (!newPage && scroll) ScrollToFit();
  }
  Rebuild();
}

void UIText::Rebuild() {
  Clear();
  for (int32_t i = 0; i < lines_.GetCount() && i < maxLines_; ++i) {
    const vrk::Vector4& c = lines_[i].colour;
    const float rgba[4] = {c.x * tint_.x, c.y * tint_.y, c.z * tint_.z, c.w * tint_.w};
    SetColour(rgba);
    AddLine(i, lines_[i].text);
  }
  Anchor(hAnchor_, vAnchor_, x_, y_);
}

void UIText::NextPage(bool keepHistory) {
  bool moved = false;
  for (int32_t i = 0; i < maxLines_ && !lines_.IsEmpty(); ++i) {
    if (keepHistory) history_.Add(std::move(lines_[0]));
    lines_.Erase(lines_.Data());
    moved = true;
  }
  if (moved) Rebuild();
}

void UIText::PreviousPage() {
  const int32_t n = history_.GetCount() < maxLines_ ? history_.GetCount() : maxLines_;
  if (n <= 0) return;
  // The page comes back in front; the lines that were showing stay behind.
  vrk::Array<UITextLine> page{vrk::kMemUI};
  for (int32_t i = history_.GetCount() - n; i < history_.GetCount(); ++i) page.Add(std::move(history_[i]));
  for (int32_t i = 0; i < n; ++i) history_.PopBack();
  for (UITextLine& line : lines_) page.Add(std::move(line));
  lines_ = std::move(page);
  Rebuild();
}

template <class Pred>
bool UIText::RemoveLines(Pred pred) {
  bool removed = false;
  for (int i = lines_.GetCount() - 1; i >= 0; --i) {
    if (!pred(lines_[i])) continue;
    lines_.Erase(lines_.Data() + i);
    removed = true;
  }
  return removed;
}

void UIText::DropFirstLine() {
  if (lines_.IsEmpty()) return;
  lines_.Erase(lines_.Data());
  Rebuild();
}

void UIText::RemoveTagged(int32_t maxTag) {
  if (RemoveLines([maxTag](const UITextLine& line) { return line.tag > maxTag; })) Rebuild();
}

void UIText::RemoveOrphans() {
  if (RemoveLines([](const UITextLine& line) { return line.hasOwner && line.owner.Get<vrk::RefObject>() == nullptr; })) {
    Rebuild();
  }
}

void UIText::ClearAll() {
  lines_.Clear();
  history_.Clear();
  ClearMesh();
}

bool UIText::HasTimedPending() const {
  for (const UITextLine& line : pending_) {
    if (line.appearTime > 0.0f) return true;
  }
  return false;
}

void UIText::SetPosition(float x, float y) {
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  Rebuild();
}

void UIText::SetTint(const vrk::Vector4& tint) {
  if (tint.x == tint_.x && tint.y == tint_.y && tint.z == tint_.z && tint.w == tint_.w) return;
  tint_ = tint;
  Rebuild();
}
