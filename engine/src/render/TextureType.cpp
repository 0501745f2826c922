#include "render/TextureType.h"

#include "foundation/String.h"

namespace vrk {

void TextureType::SetTexture(const Symbol& path, RefObject* texture) {
  if (texture)
    textures_[path] = texture;
  else
    textures_.erase(path);
}

RefObject* TextureType::Find(const Symbol& path) const {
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
  if (RefObject* texture = type->Find(Symbol(path))) return texture;
  return type->Find(Symbol("default"));
}

}  // namespace vrk
