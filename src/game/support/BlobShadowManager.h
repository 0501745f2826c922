// The blob-shadow manager: the round shadows under creatures, stepped once a
// frame before the update.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

class BlobShadowManager {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;

  static void Create();
  static void Destroy();
  static BlobShadowManager* Get() { return s_instance; }
  // The per-frame step; nothing while there is no manager.
  static void Update();

  uint32_t GetFrameCount() const { return frames_; }

 private:
  static BlobShadowManager* s_instance;
  uint32_t frames_ = 0;
};
