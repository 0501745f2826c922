// The HUD manager: the owner of the HUD screen stack and of the screen fade.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"

class PS2RenderDevice;
class UIScreen;

class HUDManager {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;

  static void Create();
  static void Destroy();
  static HUDManager* Get() { return s_instance; }

  void Update(float dt);
  void Render(PS2RenderDevice* device);
  // The screen stack (screens are not owned): the top screen, or null.
  UIScreen* GetTopScreen() const { return screens_.empty() ? nullptr : screens_.back(); }
  void PushScreen(UIScreen* screen);
  // Takes screen off the stack wherever it is.
  void RemoveScreen(UIScreen* screen);
  // Fades the screen to colour (0xAABBGGRR) over time seconds (0: at once).
  void FadeScreenTo(uint32_t colour, float time);
  // The other fade: from colour over time seconds.
  void FadeScreenFrom(uint32_t colour, float time);

  uint32_t GetFadeColour() const { return fadeColour_; }
  float GetFadeTime() const { return fadeTime_; }
  // Whether the last fade started was FadeScreenFrom.
  bool IsFadingFrom() const { return fadingFrom_; }

 private:
  static HUDManager* s_instance;
  vrk::List<UIScreen*> screens_{kCategory};
  uint32_t fadeColour_ = 0;
  float fadeTime_ = 0.0f;
  bool fadingFrom_ = false;
};
