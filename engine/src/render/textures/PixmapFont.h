// Pixmap fonts: a pixmap and a table of glyph rectangles keyed by character
// code. Fonts are the resources of the "texfont" type (render/TexFontType.h).
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "render/textures/PixmapManager.h"

namespace vrk {

class TexFontType;

// A glyph's rectangle in pixels of the font's pixmap; y is measured from the
// pixmap's bottom.
struct FontGlyph {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

class PixmapFont : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  PixmapFont(const Symbol& name, TexFontType* type);
  ~PixmapFont() override = default;
  // Leaves the font registry (when it still names this font), then dies.
  void Delete() override;

  const Symbol& GetName() const { return name_; }
  Pixmap* GetPixmap() const { return pixmap_.Get(); }
  // The height (also the glyph height of fonts with uniform glyphs) and the
  // three further values the text code interprets.
  float GetHeight() const { return height_; }
  float GetFieldB() const { return fieldB_; }
  float GetFieldC() const { return fieldC_; }
  float GetFieldD() const { return fieldD_; }
  // What the text layout reads the three values as, in pixels of a 512 x 448
  // screen: the advance of a blank, the gap after each glyph and the gap
  // between lines.
  float GetSpaceWidth() const { return fieldB_; }
  float GetLetterSpacing() const { return fieldC_; }
  float GetLineGap() const { return fieldD_; }
  uint32_t GetGlyphCount() const { return static_cast<uint32_t>(glyphs_.size()); }
  const FontGlyph* FindGlyph(int32_t code) const;

 private:
  friend class TexFontType;
  Symbol name_;
  RefPtr<Pixmap> pixmap_;
  float height_ = 0.0f, fieldB_ = 0.0f, fieldC_ = 0.0f, fieldD_ = 0.0f;
  Map<int32_t, FontGlyph> glyphs_{kMemVrkRender};
  TexFontType* type_;
};

// The glyph of a code in a font, or null (also for a null font).
inline const FontGlyph* FindGlyph(const PixmapFont* font, int32_t code) {
  return font ? font->FindGlyph(code) : nullptr;
}

// The special glyphs that text escapes stand for: 0x1800 to 0x181D.
inline bool IsSpecialGlyph(int32_t code) { return code >= 0x1800 && code <= 0x181D; }
// The same codes seen from the text layout: icons that keep their own
// texture colours.
inline bool IsIconGlyph(int32_t code) { return IsSpecialGlyph(code); }

}  // namespace vrk
