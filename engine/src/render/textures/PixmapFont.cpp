#include "render/textures/PixmapFont.h"

#include "render/textures/TexFontType.h"

namespace vrk {

PixmapFont::PixmapFont(const Symbol& name, TexFontType* type) : name_(name), type_(type) {}

void PixmapFont::Delete() {
  if (type_) type_->Forget(this);
  RefObject::Delete();
}

const FontGlyph* PixmapFont::FindGlyph(int32_t code) const {
  const auto it = glyphs_.find(code);
  return it == glyphs_.end() ? nullptr : &it->second;
}

}  // namespace vrk
