// The "texture" type and the pixmap manager's lookup of textures by path.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {

class TextureType : public Singleton<TextureType> {
 public:
  static constexpr MemCategory kCategory = kMemTexture;

  // Enters a loaded texture under its path (a counted reference); null
  // removes the entry.
  void SetTexture(const Symbol& path, RefObject* texture);
  RefObject* Find(const Symbol& path) const;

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
