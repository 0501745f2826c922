// The "texfont" resource type: pixmap fonts read from "texfont" chunks and
// kept in a registry by name (a font leaves it when it dies). Created with
// the "texture" type in the game's textures-and-fonts step, where the text
// escapes (render/TextMacros.h) are set up too.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "platform/ResourceType.h"
#include "render/textures/PixmapFont.h"

namespace vrk {

class TexFontType : public ::ResourceType, public Singleton<TexFontType> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;

  TexFontType();
  ~TexFontType() override;

  // A "texfont" chunk: {uint16 pixmap symbol, 4 floats (height, field C,
  // field D, field B), uint8 upper-case only, uint16 glyph count, glyphs
  // {int32 code, float x, y, width, height}}. The font already registered
  // under the name is given again; a chunk cut short is reported and gives
  // null.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override { return FindFont(name); }
  PixmapFont* FindFont(const Symbol& name) const;
  uint32_t GetCount() const { return static_cast<uint32_t>(registry_.size()); }

 private:
  friend class PixmapFont;
  void Forget(PixmapFont* font);
  bool ReadFont(ResourceInput& input, PixmapFont& font);

  Map<Symbol, PixmapFont*, SymbolIndexLess> registry_{kMemVrkRender};
};

inline void CreateTexFontType() { TexFontType::Create(); }
inline void DestroyTexFontType() { TexFontType::Destroy(); }

// Sets up the text escapes: the table emptied, then the built-in entries.
void InitTextEscapes();

}  // namespace vrk
