// Pixmaps: named, reference-counted textures. The pixmap manager is the
// "texture" resource type: it reads pixmaps from "texture" chunks, keeps a
// registry of them by name (a pixmap leaves it when it dies) and finds
// textures by path, falling back to the pixmap named "default".
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace vrk {

class Texture;
class PixmapManager;

// A named texture: owns one texture object, released with the pixmap.
class Pixmap : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemTexture;
  Pixmap(Texture* texture, uint32_t width, uint32_t height, const Symbol& name, PixmapManager* type);
  ~Pixmap() override;
  // Leaves its type's registry (when the registry still names it), then dies.
  void Delete() override;

  Texture* GetTexture() const { return texture_; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  const Symbol& GetName() const { return name_; }

 private:
  friend class PixmapManager;
  uint32_t width_, height_;
  Symbol name_;
  PixmapManager* type_;
  Texture* texture_;
};

// A pixmap of a texture image (copied) of width x height pixels, registered
// with type under its name: both sides must be powers of two, and the image
// must pass the texture-image checks; otherwise null, with a report.
Pixmap* CreatePixmap(const uint8_t* image, uint32_t length, uint32_t width, uint32_t height, const Symbol& name,
                     PixmapManager* type);

class PixmapManager : public ::ResourceType, public Singleton<PixmapManager> {
 public:
  static constexpr MemCategory kCategory = kMemTexture;
  // Images larger than this are refused before memory is taken for them.
  static constexpr uint32_t kMaxImageBytes = 4u << 20;

  PixmapManager();
  ~PixmapManager() override;

  // A "texture" chunk: {int32 length, int32 width, int32 height} and a
  // texture image of length bytes (length 0: no pixmap). The pixmap already
  // registered under the name is given again; a bad chunk is reported and
  // gives null.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override { return FindPixmap(name); }
  Pixmap* FindPixmap(const Symbol& name) const;

  // The pixmap of a path ('$' at the start dropped, '\' read as '/'), else
  // the pixmap "default" (null when there is none either); a path that was
  // not found is remembered.
  Pixmap* GetTexture(const char* path);
  const String& GetLastMissingTexture() const { return lastMissing_; }
  uint32_t GetCount() const { return static_cast<uint32_t>(registry_.size()); }

 private:
  friend class Pixmap;
  friend Pixmap* CreatePixmap(const uint8_t*, uint32_t, uint32_t, uint32_t, const Symbol&, PixmapManager*);
  Map<Symbol, Pixmap*, SymbolIndexLess> registry_{kMemTexture};
  String lastMissing_;
};

// The named resource of a type (UI code finds pixmaps and fonts alike so)
// through the resource system; null when it is not loaded or there is no
// stream manager.
RefObject* FindPixmap(const Symbol& name, ::ResourceType* type);

// The game's start-up creates the type in its textures-and-fonts step.
inline void CreateTextureType() { PixmapManager::Create(); }
inline void DestroyTextureType() { PixmapManager::Destroy(); }

}  // namespace vrk
