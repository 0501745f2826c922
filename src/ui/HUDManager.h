// The HUD manager: the owner of the HUD screen stack and of the screen fade.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

class PS2RenderDevice;

class HUDManager {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;

  static void Create();
  static void Destroy();
  static HUDManager* Get() { return s_instance; }

  void Update(float dt);
  void Render(PS2RenderDevice* device);
  // The top screen of the stack, or null.
  void* GetTopScreen() const { return nullptr; }
  // Fades the screen to colour (0xAABBGGRR) over time seconds (0: at once).
  void FadeScreenTo(uint32_t colour, float time);

  uint32_t GetFadeColour() const { return fadeColour_; }
  float GetFadeTime() const { return fadeTime_; }

 private:
  static HUDManager* s_instance;
  uint32_t fadeColour_ = 0;
  float fadeTime_ = 0.0f;
};
