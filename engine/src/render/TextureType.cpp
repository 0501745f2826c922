#include "render/TextureType.h"

#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "render/Texture.h"

namespace vrk {

namespace {

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

Pixmap::Pixmap(Texture* texture, uint32_t width, uint32_t height, const Symbol& name)
    : texture_(texture), width_(width), height_(height), name_(name) {}

Pixmap::~Pixmap() {
  if (texture_) texture_->Release();
}

Pixmap* CreatePixmap(const uint8_t* image, uint32_t length, uint32_t width, uint32_t height, const Symbol& name) {
  if (!PowerOfTwo(width) || !PowerOfTwo(height)) {
    ReportError("texture %s: %u x %u is not a power-of-two size\n", name.GetText(), width, height);
    return nullptr;
  }
  uint8_t* copy = AllocTextureImage(length);
  if (!copy) return nullptr;
  std::memcpy(copy, image, length);
  Texture* texture = CreateTexture(copy, length, name.GetText());
  if (!texture) return nullptr;
  if (texture->GetWidth() != width || texture->GetHeight() != height) {
    ReportError("texture %s: the chunk's size differs from its image's\n", name.GetText());
    texture->Release();
    return nullptr;
  }
  return new (Pixmap::kCategory) Pixmap(texture, width, height, name);
}

TextureType::TextureType() : ::ResourceType("texture") {}

TextureType::~TextureType() = default;

RefObject* TextureType::Read(ResourceInput& input, const Symbol& name) {
  if (input.GetLimitRemaining() < 12) {
    ReportError("texture %s: chunk cut short\n", name.GetText());
    return nullptr;
  }
  const int32_t length = input.ReadI32();
  const int32_t width = input.ReadI32();
  const int32_t height = input.ReadI32();
  if (length == 0) return nullptr;
  if (length < 0 || static_cast<uint32_t>(length) > kMaxImageBytes ||
      static_cast<uint32_t>(length) > input.GetLimitRemaining() || width <= 0 || height <= 0) {
    ReportError("texture %s: image length %d does not fit the chunk\n", name.GetText(), length);
    return nullptr;
  }
  uint8_t* image = AllocTextureImage(static_cast<uint32_t>(length));
  if (!image) return nullptr;
  const uint32_t got = input.Read(image, static_cast<uint32_t>(length));
  Pixmap* pixmap = got == static_cast<uint32_t>(length)
                       ? CreatePixmap(image, got, static_cast<uint32_t>(width), static_cast<uint32_t>(height), name)
                       : nullptr;
  FreeTextureImage(image);
  if (pixmap) SetTexture(name, pixmap);
  return pixmap;
}

void TextureType::SetTexture(const Symbol& path, RefObject* texture) {
  if (texture)
    textures_[path] = texture;
  else
    textures_.erase(path);
}

RefObject* TextureType::FindTexture(const Symbol& path) const {
  const auto it = textures_.find(path);
  return it == textures_.end() ? nullptr : it->second.Get();
}

RefObject* PixmapManager::GetTexture(TextureType* type, const char* name) {
  if (!type || !name) return nullptr;
  String path(name[0] == '$' ? "default/" : "");
  for (const char* c = name[0] == '$' ? name + 1 : name; *c; ++c) {
    const char ch[2] = {*c == '\\' ? '/' : *c, '\0'};
    path += ch;
  }
  if (RefObject* texture = type->FindTexture(Symbol(path))) return texture;
  return type->FindTexture(Symbol("default"));
}

}  // namespace vrk
