// A loaded effect type "muzzle_flash" (a sprite that ends by itself) and
// the attachment list effects started on creatures are filed in: what the
// weapons' muzzle effects need to start. Create and Destroy run on the EE.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/ResourceInput.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"
#include "tools/EffectWriter.h"
#include "tools/TextureImageWriter.h"
#include "world/creatures/CreatureEffects.h"

namespace gametest {

class MuzzleFlashEffects {
 public:
  void Create() {
    vrk::CreateTextureType();
    vrk::EffectManager::Create();
    vrk::AttachmentList::Create();
    const std::vector<uint8_t> image = tools::SampleTextureImage(16);
    texture_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/flash",
                                 vrk::PixmapManager::Get());
    tools::EffectDesc d;
    d.flags = 1;
    d.textures = {"fx/flash"};
    const std::vector<uint8_t> body = tools::WriteEffectBody(d);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    factory_ = vrk::EffectManager::Get()->ReadFactory(input, vrk::Symbol("muzzle_flash"));
  }
  void Destroy() {
    vrk::AttachmentList::Destroy();
    vrk::EffectManager::KillAll();
    factory_.Reset();
    texture_.Reset();
    vrk::EffectManager::Destroy();
    vrk::DestroyTextureType();
  }
  bool Loaded() const { return factory_.Get() != nullptr; }
  // How many effects were started on creatures since the last call (they
  // are stopped).
  static int TakeAttached() {
    vrk::AttachmentList* list = vrk::AttachmentList::Get();
    const int count = list != nullptr ? list->GetCount() : 0;
    if (list != nullptr) list->Clear();
    vrk::EffectManager::KillAll();
    return count;
  }

 private:
  vrk::RefPtr<vrk::EffectFactory> factory_;
  vrk::RefPtr<vrk::Pixmap> texture_;
};

}  // namespace gametest
