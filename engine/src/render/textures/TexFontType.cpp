#include "render/textures/TexFontType.h"

#include "foundation/DebugOutput.h"
#include "render/textures/TextMacros.h"

namespace vrk {

void InitTextEscapes() {
  ClearTextMacros();
  RegisterEscapes();
}

TexFontType::TexFontType() : ::ResourceType("texfont") {}

// Fonts still alive outlive the registry: they forget their type.
TexFontType::~TexFontType() {
  for (auto& entry : registry_) entry.second->type_ = nullptr;
  registry_.clear();
}

PixmapFont* TexFontType::FindFont(const Symbol& name) const {
  const auto it = registry_.find(name);
  return it == registry_.end() ? nullptr : it->second;
}

void TexFontType::Forget(PixmapFont* font) {
  const auto it = registry_.find(font->name_);
  if (it != registry_.end() && it->second == font) registry_.erase(it);
}

RefObject* TexFontType::Read(ResourceInput& input, const Symbol& name) {
  if (PixmapFont* known = FindFont(name)) return known;
  auto* font = new (PixmapFont::kCategory) PixmapFont(name, this);
  if (!font) return nullptr;
  registry_[name] = font;
  if (!ReadFont(input, *font)) {
    ReportError("texfont %s: chunk cut short\n", name.GetText());
    font->Delete();  // leaves the registry
    return nullptr;
  }
  return font;
}

bool TexFontType::ReadFont(ResourceInput& input, PixmapFont& font) {
  if (input.GetLimitRemaining() < 2) return false;
  const Symbol path = input.ReadSymbolRaw();
  PixmapManager* pixmaps = PixmapManager::Get();
  font.pixmap_ = pixmaps ? pixmaps->GetTexture(path.GetText()) : nullptr;
  const float h = font.pixmap_ ? static_cast<float>(font.pixmap_->GetHeight()) : 0.0f;
  input.Align(4);
  if (input.GetLimitRemaining() < 17) return false;
  font.height_ = input.ReadFloat();
  font.fieldC_ = input.ReadFloat();
  font.fieldD_ = input.ReadFloat();
  font.fieldB_ = input.ReadFloat();
  const bool upperCaseOnly = input.ReadU8() != 0;
  input.Align(2);
  if (input.GetLimitRemaining() < 2) return false;
  const uint32_t count = input.ReadU16();
  input.Align(4);
  if (input.GetLimitRemaining() < count * 20) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t code = input.ReadI32();
    FontGlyph glyph;
    glyph.x = input.ReadFloat();
    glyph.y = h - input.ReadFloat();
    glyph.width = input.ReadFloat();
    glyph.height = input.ReadFloat();
    font.glyphs_[code] = glyph;
    if (upperCaseOnly && code >= 'A' && code <= 'Z' && font.glyphs_.find(code + 32) == font.glyphs_.end())
      font.glyphs_[code + 32] = glyph;
  }
  return true;
}

}  // namespace vrk
