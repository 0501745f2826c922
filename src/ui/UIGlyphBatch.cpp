#include "ui/UIGlyphBatch.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "render/textures/Texture.h"

static_assert(UIGlyphBatch::kDrawFlags == 0x10022 && UIGlyphBatch::kOverlayDrawFlags == 0x10122,
              "the quad-list flags of text");

namespace {

constexpr float kFontWidth = 512.0f, kFontHeight = 448.0f;
constexpr uint32_t kMaxVertices = 1u << 20;  // far more than any screen of text

// Walks the code points of a text, as many as its count says; a sequence
// cut short by the end reads as -1.
class CodePoints {
 public:
  explicit CodePoints(const vrk::UTF8String& text)
      : p_(text.CStr()), end_(text.CStr() + text.ByteLength()), left_(text.Count()) {}
  bool Next(int32_t& code) {
    if (left_ <= 0 || p_ >= end_) return false;
    const char* start = p_;
    const int length = vrk::UTF8String::Next(p_);
    code = p_ <= end_ ? vrk::UTF8DecodeSequence(start, length) : -1;
    if (p_ > end_) p_ = end_;
    --left_;
    return true;
  }

 private:
  const char* p_;
  const char* end_;
  int32_t left_;
};

bool IsBlank(int32_t code) { return code == ' ' || code == '\t'; }

uint32_t Component(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// The scratch stack between a mark and its release.
class ScratchScope {
 public:
  ScratchScope() {
    vrk::Alloc::EnsureInit();
    marked_ = vrk::Alloc::s_scratchStack->PushMark();
  }
  ~ScratchScope() {
    if (marked_) vrk::Alloc::s_scratchStack->PopMark();
  }
  void* Alloc(uint32_t bytes) { return vrk::Alloc::s_scratchStack->Alloc(bytes, vrk::kMemUI); }

 private:
  bool marked_;
};

}  // namespace

void* UIAllocated::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void UIAllocated::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

// ---- UIRect

void UIRect::Extend(float x, float y) {
  x0 = x < x0 ? x : x0;
  x1 = x > x1 ? x : x1;
  y0 = y < y0 ? y : y0;
  y1 = y > y1 ? y : y1;
}

void UIRect::Offset(float dx, float dy) {
  x0 = x0 + dx;
  x1 = x1 + dx;
  y0 = y0 + dy;
  y1 = y1 + dy;
}

void UIRect::Normalise(float x, float y, float& u, float& v) const {
  u = (x - x0) / (x1 - x0);
  v = (y - y0) / (y1 - y0);
}

void UIRect::Lerp(float u, float v, float& x, float& y) const {
  x = (1.0f - u) * x0 + u * x1;
  y = (1.0f - v) * y0 + v * y1;
}

void UIRect::Overflow(float x, float y, float& ox, float& oy) const {
  ox = x < x0 ? x0 - x : (x > x1 ? x1 - x : 0.0f);
  oy = y < y0 ? y0 - y : (y > y1 ? y1 - y : 0.0f);
}

// ---- colours

uint32_t PackUIColour(const float rgba[4]) {
  return Component(rgba[3]) << 24 | Component(rgba[0]) << 16 | Component(rgba[1]) << 8 | Component(rgba[2]);
}

uint32_t PackUITextColour(const float rgba[4]) {
  const uint32_t packed = PackUIColour(rgba);
  return (packed & 0xFFFFFF) == UIGlyphBatch::kIconMarker ? packed | 0xFFFFFF : packed;
}

// ---- UIGlyphBatch

// One code point of a line: its glyph, or null for a blank (or a code point
// without any glyph, which advances like one) and for a line feed.
struct UIGlyphBatch::Entry {
  const vrk::FontGlyph* glyph;
  int32_t code;
};

UIGlyphBatch::UIGlyphBatch(vrk::PixmapFont* font, int32_t lineAlign, const UIFrameBlock& block)
    : font_(font), block_(block), lineAlign_(lineAlign) {}

UIGlyphBatch::~UIGlyphBatch() {
  ClearMesh();
  SetCursor(nullptr);
}

void UIGlyphBatch::Clear() {
  colour_ = 0xFFFFFFFFu;
  ClearMesh();
}

void UIGlyphBatch::ClearMesh() {
  vertexCount_ = 0;
  anchorX_ = anchorY_ = 0.0f;
  if (vertices_ != nullptr) vrk::Alloc::s_defAllocator->Free(vertices_);
  vertices_ = nullptr;
  bounds_.Clear();
}

void UIGlyphBatch::SetCursor(UITextCursor* cursor) {
  if (cursor_ != cursor) delete cursor_;
  cursor_ = cursor;
}

void UIGlyphBatch::Recolour() {
  uint32_t count = vertexCount_;
  if (cursor_ != nullptr && count >= 4) count -= 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t& c = vertices_[i].colour;
    c = (c & 0xFFFFFF) == kIconMarker ? (colour_ & 0xFF000000u) | kIconMarker : colour_;
  }
}

float UIGlyphBatch::SpaceAdvance() const { return font_->GetSpaceWidth() * (scaleX_ / kFontWidth); }

bool UIGlyphBatch::Grow(uint32_t glyphs) {
  if (glyphs > (kMaxVertices - vertexCount_) / 4) {
    vrk::ReportError("UIGlyphBatch: %u more glyphs would pass the limit of %u vertices\n", glyphs, kMaxVertices);
    return false;
  }
  const uint32_t total = vertexCount_ + 4 * glyphs;
  auto* grown = static_cast<UIGlyphVertex*>(
      vrk::Alloc::s_defAllocator->Alloc(total * static_cast<uint32_t>(sizeof(UIGlyphVertex)), kCategory));
  if (grown == nullptr) {
    vrk::ReportError("UIGlyphBatch: no memory for %u vertices\n", total);
    return false;
  }
  if (vertices_ != nullptr) {
    std::memcpy(grown, vertices_, vertexCount_ * sizeof(UIGlyphVertex));
    vrk::Alloc::s_defAllocator->Free(vertices_);
  }
  vertices_ = grown;
  return true;
}

void UIGlyphBatch::WriteGlyph(UIGlyphVertex* out, const vrk::FontGlyph& g, int32_t code, float x, float y) const {
  const vrk::Pixmap* pixmap = font_->GetPixmap();
  const float tw = pixmap != nullptr ? static_cast<float>(pixmap->GetWidth()) : 1.0f;
  const float th = pixmap != nullptr ? static_cast<float>(pixmap->GetHeight()) : 1.0f;
  const float w = g.width * (scaleX_ / kFontWidth), h = g.height * (scaleY_ / kFontHeight);
  const float uLeft = g.x / tw, uRight = (g.x + g.width) / tw;
  const float vTop = g.y / th, vBottom = (g.y - g.height) / th;
  const uint32_t colour = vrk::IsIconGlyph(code) ? (colour_ & 0xFF000000u) | kIconMarker : colour_;
  const float corners[4][4] = {
      {x, y, uLeft, vTop}, {x, y + h, uLeft, vBottom}, {x + w, y + h, uRight, vBottom}, {x + w, y, uRight, vTop}};
  for (int i = 0; i < 4; ++i) {
    out[i] = UIGlyphVertex{};
    out[i].x = corners[i][0];
    out[i].y = corners[i][1];
    out[i].z = -block_.depth;
    out[i].colour = colour;
    out[i].u = corners[i][2];
    out[i].v = corners[i][3];
  }
}

void UIGlyphBatch::AlignLine(uint32_t first, uint32_t end, float u) {
  if (end <= first) return;
  const float left = vertices_[first].x, right = vertices_[end - 1].x;
  float shift = 0.0f;
  if (lineAlign_ == kLeft) {
    shift = u - left;
  } else if (lineAlign_ == kCentre) {
    shift = u - (left + right) / 2.0f;
  } else if (lineAlign_ == kRight) {
    shift = u - right;
  }
  for (uint32_t i = first; i < end; ++i) vertices_[i].x = vertices_[i].x + shift;
}

void UIGlyphBatch::ExtendBounds(uint32_t first) {
  if (first >= vertexCount_) return;
  if (first == 0) bounds_ = UIRect{vertices_[0].x, vertices_[0].x, vertices_[0].y, vertices_[0].y};
  for (uint32_t i = first; i < vertexCount_; ++i) bounds_.Extend(vertices_[i].x, vertices_[i].y);
}

void UIGlyphBatch::AddLine(int32_t lineIndex, const vrk::UTF8String& text) {
  if (!font_) return;
  const vrk::PixmapFont& font = *font_;
  ScratchScope scratch;
  const uint32_t capacity = static_cast<uint32_t>(text.Count()) + 1;
  auto* entries = static_cast<Entry*>(scratch.Alloc(capacity * static_cast<uint32_t>(sizeof(Entry))));
  if (entries == nullptr) {
    vrk::ReportError("UIGlyphBatch: no scratch memory for a line of %d code points\n", text.Count());
    return;
  }
  uint32_t count = 0, glyphs = 0;
  CodePoints codes(text);
  for (int32_t code = 0; codes.Next(code);) {
    const vrk::FontGlyph* glyph = code == '\n' ? nullptr : font.FindGlyph(code);
    if (glyph == nullptr && code != '\n' && !IsBlank(code)) glyph = font.FindGlyph('^');
    entries[count++] = {glyph, code};
    if (glyph != nullptr) ++glyphs;
  }
  if (cursor_ != nullptr) {
    if (const vrk::FontGlyph* glyph = font.FindGlyph(cursor_->code)) {
      entries[count++] = {glyph, cursor_->code};
      ++glyphs;
    } else {
      SetCursor(nullptr);
    }
  }
  if (glyphs == 0) return;
  const uint32_t first = vertexCount_;
  if (!Grow(glyphs)) return;

  const float lineHeight = (font.GetHeight() + font.GetLineGap()) * (scaleY_ / kFontHeight) * lineSpacing_;
  const float space = SpaceAdvance();
  float y = penY_ + lineHeight * static_cast<float>(lineIndex);
  float x = 0.0f, u = penX_;
  bool rowStart = true;
  uint32_t row = first;
  for (uint32_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    if (e.glyph == nullptr && e.code == '\n') {
      AlignLine(row, vertexCount_, u);
      row = vertexCount_;
      u = penX_;
      rowStart = true;
      y = y + lineHeight;
      x = 0.0f;
    } else if (e.glyph == nullptr) {
      x = x + space;
      if (rowStart) u = u + space;
    } else {
      rowStart = false;
      WriteGlyph(vertices_ + vertexCount_, *e.glyph, e.code, x, y);
      vertexCount_ += 4;
      x = x + (e.glyph->width + font.GetLetterSpacing()) * (scaleX_ / kFontWidth);
    }
  }
  AlignLine(row, vertexCount_, u);
  ExtendBounds(first);
}

int32_t UIGlyphBatch::FitChars(const vrk::UTF8String& text, float wrapWidth) const {
  if (!font_) return text.Count();
  const vrk::PixmapFont& font = *font_;
  const float space = SpaceAdvance();
  float sum = 0.0f;
  bool inBlank = true;
  int32_t wordStart = 0;
  CodePoints codes(text);
  int32_t i = 0;
  for (int32_t code = 0; codes.Next(code); ++i) {
    if (code == '\n') return i;
    const vrk::FontGlyph* glyph = IsBlank(code) ? nullptr : font.FindGlyph(code);
    if (glyph == nullptr && !IsBlank(code)) glyph = font.FindGlyph('^');
    if (IsBlank(code)) {
      sum = sum + space;
      inBlank = true;
    } else if (glyph != nullptr) {
      if (inBlank) wordStart = i;
      inBlank = false;
      sum = sum + glyph->width * (scaleX_ / kFontWidth);
    } else {
      sum = sum + space;
      inBlank = false;
    }
    if (wrapWidth < sum) {
      if (!inBlank) return wordStart != 0 ? wordStart : (i - 1 > 1 ? i - 1 : 1);
      // The line ends after the run of blanks.
      int32_t next = 0;
      while (codes.Next(next) && IsBlank(next)) ++i;
      return i + 1;
    }
  }
  return text.Count();
}

void UIGlyphBatch::MoveVertices(float dx, float dy) {
  for (uint32_t i = 0; i < vertexCount_; ++i) {
    vertices_[i].x = vertices_[i].x + dx;
    vertices_[i].y = vertices_[i].y + dy;
  }
  bounds_.Offset(dx, dy);
}

void UIGlyphBatch::Anchor(int32_t hAnchor, int32_t vAnchor, float x, float y) {
  if (vertexCount_ == 0) return;
  float px = 0.0f, py = 0.0f;
  block_.frame.Normalise(x, y, px, py);
  float dx = 0.0f, dy = 0.0f;
  if (hAnchor == 0) {
    dx = px - bounds_.x0;
  } else if (hAnchor == 1) {
    dx = px - (bounds_.x0 + bounds_.x1) / 2.0f;
  } else if (hAnchor == 2) {
    dx = px - bounds_.x1;
  }
  if (vAnchor == 0) {
    dy = py - bounds_.y0;
  } else if (vAnchor == 1) {
    dy = py - (bounds_.y0 + bounds_.y1) / 2.0f;
  } else if (vAnchor == 2) {
    dy = py - bounds_.y1;
  }
  // Into the clip: the near corner first, then the far one, which wins when
  // the text is larger than the clip.
  float ox = 0.0f, oy = 0.0f;
  block_.clip.Overflow(bounds_.x0 + dx, bounds_.y0 + dy, ox, oy);
  dx = dx + ox;
  dy = dy + oy;
  block_.clip.Overflow(bounds_.x1 + dx, bounds_.y1 + dy, ox, oy);
  dx = dx + ox;
  dy = dy + oy;
  // The offset sums every anchoring since the layout, so that RemoveAnchor
  // brings the text back to where the pen laid it out, however often it was
  // re-anchored in between.
  anchorX_ = anchorX_ + dx;
  anchorY_ = anchorY_ + dy;
  MoveVertices(dx, dy);
}

void UIGlyphBatch::RemoveAnchor() {
  MoveVertices(-anchorX_, -anchorY_);
  anchorX_ = anchorY_ = 0.0f;
}

void UIGlyphBatch::MoveBy(float dx, float dy) {
  const float nx = dx / 640.0f, ny = -dy / 480.0f;
  penX_ = penX_ + nx;
  penY_ = penY_ + ny;
  MoveVertices(nx, ny);
}

UIRect UIGlyphBatch::GetLayoutBounds() const {
  UIRect r;
  block_.frame.Lerp(bounds_.x0, bounds_.y0, r.x0, r.y0);
  block_.frame.Lerp(bounds_.x1, bounds_.y1, r.x1, r.y1);
  return r;
}

void UIGlyphBatch::BlinkCursor(float seconds) {
  if (cursor_ == nullptr || vertexCount_ < 4) return;
  UIGlyphVertex* last = vertices_ + vertexCount_ - 4;
  UITextCursor& c = *cursor_;
  if (c.timer >= 0.0f) {
    c.timer = c.timer + seconds;
    if (c.timer >= c.period / 2.0f) {
      c.timer = -c.period / 2.0f;
      for (int i = 0; i < 4; ++i) last[i].colour = last[i].colour & 0x00FFFFFFu;
    }
  } else {
    c.timer = c.timer + seconds;
    if (c.timer >= 0.0f) {
      c.timer = 0.0f;
      const uint32_t colour = PackUIColour(c.colour);
      for (int i = 0; i < 4; ++i) last[i].colour = colour;
    }
  }
}

void UIGlyphBatch::Draw(bool overlay) const {
  if (vertexCount_ == 0 || !font_) return;
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return;
  const vrk::Pixmap* pixmap = font_->GetPixmap();
  device->DrawQuadList(pixmap != nullptr ? pixmap->GetTexture() : nullptr, vertices_, vertexCount_ / 4,
                       overlay ? kOverlayDrawFlags : kDrawFlags, 0.0f);
}
