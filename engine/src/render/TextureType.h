// The "texture" resource type: pixmaps (named textures) read from "texture"
// chunks, and the pixmap manager's lookup of textures by path.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace vrk {

class Texture;

// A named texture: owns one texture object, released with the pixmap.
class Pixmap : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemTexture;
  Pixmap(Texture* texture, uint32_t width, uint32_t height, const Symbol& name);
  ~Pixmap() override;

  Texture* GetTexture() const { return texture_; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  const Symbol& GetName() const { return name_; }

 private:
  Texture* texture_;
  uint32_t width_, height_;
  Symbol name_;
};

// A pixmap of a texture image (copied) of width x height pixels: both sides
// must be powers of two, and the image must pass the texture-image checks;
// otherwise null, with a report.
Pixmap* CreatePixmap(const uint8_t* image, uint32_t length, uint32_t width, uint32_t height, const Symbol& name);

class TextureType : public ::ResourceType, public Singleton<TextureType> {
 public:
  static constexpr MemCategory kCategory = kMemTexture;
  // Images larger than this are refused before memory is taken for them.
  static constexpr uint32_t kMaxImageBytes = 4u << 20;

  TextureType();
  ~TextureType() override;

  // A "texture" chunk: {int32 length, int32 width, int32 height} and a
  // texture image of length bytes (length 0: no pixmap). The pixmap is
  // entered under the name; a bad chunk is reported and gives null.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override { return FindTexture(name); }

  // Enters a loaded texture under its path (a counted reference); null
  // removes the entry.
  void SetTexture(const Symbol& path, RefObject* texture);
  RefObject* FindTexture(const Symbol& path) const;

 private:
  Map<Symbol, RefPtr<RefObject>, SymbolIndexLess> textures_{kMemStlMap};
};

inline void CreateTextureType() { TextureType::Create(); }
inline void DestroyTextureType() { TextureType::Destroy(); }

class PixmapManager {
 public:
  // The texture of that path ('$' at the start stands for the default
  // folder "default/", '\' is read as '/'), else the type's "default"
  // texture; null when neither is loaded or there is no type.
  static RefObject* GetTexture(TextureType* type, const char* name);
};

}  // namespace vrk
