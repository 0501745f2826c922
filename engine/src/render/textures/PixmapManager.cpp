#include "render/textures/PixmapManager.h"

#include <cstring>

#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"
#include "render/textures/Texture.h"

namespace vrk {

namespace {

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

Pixmap::Pixmap(Texture* texture, uint32_t width, uint32_t height, const Symbol& name, PixmapManager* type)
    : width_(width), height_(height), name_(name), type_(type), texture_(texture) {}

Pixmap::~Pixmap() {
  if (texture_) texture_->Release();
}

void Pixmap::Delete() {
  if (type_) {
    const auto it = type_->registry_.find(name_);
    if (it != type_->registry_.end() && it->second == this) type_->registry_.erase(it);
  }
  RefObject::Delete();
}

Pixmap* CreatePixmap(const uint8_t* image, uint32_t length, uint32_t width, uint32_t height, const Symbol& name,
                     PixmapManager* type) {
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
  auto* pixmap = new (Pixmap::kCategory) Pixmap(texture, width, height, name, type);
  if (!pixmap) {
    texture->Release();
    return nullptr;
  }
  if (type) type->registry_[name] = pixmap;
  return pixmap;
}

PixmapManager::PixmapManager() : ::ResourceType("texture") {}

// Pixmaps still alive outlive the registry: they forget their type.
PixmapManager::~PixmapManager() {
  for (auto& entry : registry_) entry.second->type_ = nullptr;
  registry_.clear();
}

RefObject* PixmapManager::Read(ResourceInput& input, const Symbol& name) {
  if (Pixmap* known = FindPixmap(name)) return known;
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
                       ? CreatePixmap(image, got, static_cast<uint32_t>(width), static_cast<uint32_t>(height), name, this)
                       : nullptr;
  FreeTextureImage(image);
  return pixmap;
}

Pixmap* PixmapManager::FindPixmap(const Symbol& name) const {
  const auto it = registry_.find(name);
  return it == registry_.end() ? nullptr : it->second;
}

Pixmap* PixmapManager::GetTexture(const char* path) {
  if (!path) return nullptr;
  String copy(path[0] == '$' ? path + 1 : path);
  copy.ReplaceChar('\\', '/');
  const Symbol name(copy);
  if (Pixmap* pixmap = FindPixmap(name)) return pixmap;
  lastMissing_ = copy;
  return FindPixmap(Symbol("default"));
}

RefObject* FindPixmap(const Symbol& name, ::ResourceType* type) {
  StreamManager* manager = GetStreamManager();
  return manager ? manager->DemandLoad(name, type) : nullptr;
}

}  // namespace vrk
