// Text on screen as textured quads: a glyph batch lays text out line by line
// from a pixmap font into an array of screen vertices (four a glyph), aligns
// the rows, anchors the whole at a point of the UI's 640 x 480 layout space
// and hands the array to the render device's quad list.
//
// Spaces: layout units have their origin at the screen centre, y upwards;
// the batch's vertices, bounds and pen are in screen fractions (0-1, y
// downwards); font metrics are pixels of a 512 x 448 screen.
#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/UTF8String.h"
#include "render/textures/PixmapFont.h"
#include "render/device/RenderDevice.h"

// Objects of the text code live in the "UI" memory category.
struct UIAllocated {
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

// An axis-aligned rectangle {x0, x1, y0, y1}.
struct UIRect {
  float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;

  void Clear() { *this = UIRect{}; }
  void Extend(float x, float y);
  void Offset(float dx, float dy);
  // Where (x, y) lies as fractions of the rectangle.
  void Normalise(float x, float y, float& u, float& v) const;
  // The point at fractions (u, v).
  void Lerp(float u, float v, float& x, float& y) const;
  // How far (x, y) must move to come inside: 0 on an axis it is inside on.
  void Overflow(float x, float y, float& ox, float& oy) const;
};

// The screen frame in layout units and the clip that anchored text stays
// inside (unbounded unless a creator narrows it).
struct UIFrameBlock {
  UIRect frame{-320.0f, 320.0f, 240.0f, -240.0f};
  UIRect clip{-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};
  float depth = 0.0f;
};

// The blinking cursor a batch appends to its lines: shown for half the
// period, hidden for the other half.
struct UITextCursor : UIAllocated {
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float period = 1.0f;  // seconds of one visible-plus-hidden cycle
  float timer = 0.0f;   // >= 0 while shown, < 0 while hidden
  int32_t code = '_';   // the cursor glyph's code point
};

using UIGlyphVertex = PS2RenderDevice::QuadVertex;

// Packs RGBA (0-1) as A8R8G8B8, each component x 255 truncated.
uint32_t PackUIColour(const float rgba[4]);
// The same for a text colour: a value whose low 24 bits are the icon marker
// becomes plain white in those bits, so that text is never taken for icons.
uint32_t PackUITextColour(const float rgba[4]);

class UIGlyphBatch : public UIAllocated {
 public:
  static constexpr uint32_t kIconMarker = 0xFFFFFE;  // low 24 bits of an icon vertex's colour
  static constexpr uint32_t kDrawFlags =
      PS2RenderDevice::kQuadList | PS2RenderDevice::kQuadClamp | PS2RenderDevice::kQuadBlend;
  static constexpr uint32_t kOverlayDrawFlags = kDrawFlags | PS2RenderDevice::kQuadOverlay;
  enum Align : int32_t { kLeft = 0, kCentre = 1, kRight = 2 };

  UIGlyphBatch(vrk::PixmapFont* font, int32_t lineAlign, const UIFrameBlock& block);
  ~UIGlyphBatch();
  UIGlyphBatch(const UIGlyphBatch&) = delete;
  UIGlyphBatch& operator=(const UIGlyphBatch&) = delete;

  // Opaque white, then ClearMesh.
  void Clear();
  // No vertices, no anchor offset, empty bounds.
  void ClearMesh();

  // Takes the cursor (null for none), deleting the previous one.
  void SetCursor(UITextCursor* cursor);
  UITextCursor* GetCursor() const { return cursor_; }

  void SetColour(const float rgba[4]) { colour_ = PackUITextColour(rgba); }
  void SetPackedColour(uint32_t colour) { colour_ = colour; }
  uint32_t GetColour() const { return colour_; }
  // Writes the colour into the laid-out vertices (icons keep their marker and
  // take only the alpha; a cursor keeps its own colour).
  void Recolour();

  // Lays out one line below the previous ones (line feeds in it start new
  // rows); lines come with increasing indices.
  void AddLine(int32_t lineIndex, const vrk::UTF8String& text);
  // How many leading code points of text make the next line of at most
  // wrapWidth (screen fractions): a line feed ends it, a long line breaks
  // after its last blank or inside a word longer than the line.
  int32_t FitChars(const vrk::UTF8String& text, float wrapWidth) const;

  // Moves the text so that its bounds meet the layout point (x, y): hAnchor
  // 0 left, 1 centre, 2 right; vAnchor 0 top, 1 centre, 2 bottom; then into
  // the clip. The anchor offset keeps the sum of all anchor moves.
  void Anchor(int32_t hAnchor, int32_t vAnchor, float x, float y);
  // Moves the text back by the anchor offset, which becomes 0.
  void RemoveAnchor();
  // Moves the text and the pen origin by (dx, dy) layout units.
  void MoveBy(float dx, float dy);
  void ResetPenOrigin() { penX_ = penY_ = 0.0f; }
  // The bounds in layout units: {left, right, top, bottom}.
  UIRect GetLayoutBounds() const;
  void BlinkCursor(float seconds);
  // Queues the quads with the font's texture in the normal or overlay pass.
  void Draw(bool overlay) const;

  void SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
  }
  void SetLineSpacing(float factor) { lineSpacing_ = factor; }
  vrk::PixmapFont* GetFont() const { return font_.Get(); }
  uint32_t GetVertexCount() const { return vertexCount_; }
  const UIGlyphVertex* GetVertices() const { return vertices_; }
  const UIRect& GetBounds() const { return bounds_; }
  float GetAnchorOffsetX() const { return anchorX_; }
  float GetAnchorOffsetY() const { return anchorY_; }
  float GetPenOriginX() const { return penX_; }
  float GetPenOriginY() const { return penY_; }
  const UIFrameBlock& GetFrameBlock() const { return block_; }

 private:
  struct Entry;
  // Room for four more vertices a glyph: a new array, the old one copied.
  bool Grow(uint32_t glyphs);
  void AlignLine(uint32_t first, uint32_t end, float u);
  void WriteGlyph(UIGlyphVertex* out, const vrk::FontGlyph& glyph, int32_t code, float x, float y) const;
  void ExtendBounds(uint32_t first);
  void MoveVertices(float dx, float dy);
  float SpaceAdvance() const;

  vrk::RefPtr<vrk::PixmapFont> font_;
  UIFrameBlock block_;
  int32_t lineAlign_;
  float anchorX_ = 0.0f, anchorY_ = 0.0f;
  uint32_t colour_ = 0xFFFFFFFFu;
  uint32_t vertexCount_ = 0;
  UIGlyphVertex* vertices_ = nullptr;
  UIRect bounds_;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  float lineSpacing_ = 1.0f;
  float penX_ = 0.0f, penY_ = 0.0f;
  UITextCursor* cursor_ = nullptr;
};
