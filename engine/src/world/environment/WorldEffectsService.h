// The world-effects service: timed effects of the world as a whole, with
// its own draw step. Its late-view byte says whether the player's
// first-person view is drawn after it instead of before.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class PS2RenderDevice;

namespace vrk {

class WorldEffectsService : public Singleton<WorldEffectsService> {
 public:
  static constexpr MemCategory kCategory = kMemGame;

  float GetTime() const { return time_; }
  uint8_t GetLateView() const { return lateView_; }
  void SetLateView(uint8_t late) { lateView_ = late; }

 private:
  friend void UpdateWorldEffectsService(float dt);
  float time_ = 0.0f;
  uint8_t lateView_ = 0;
};

// The service comes with the program's attachment list, and puts in the
// effect manager's world hooks what effects need of the world's models.
void CreateWorldEffectsService();
// Deletes every attachment (and with it the effects and sounds attached to
// creatures), then the list and the service.
void DestroyWorldEffectsService();
// The effect manager's world hooks that the world answers: the render model
// of a model ("model" resources are world models). Nothing without a manager.
void InstallEffectWorldHooks();
// Advances the service's timers by the scaled step; nothing while world
// gate bits 0 and 2 are both set.
void UpdateWorldEffectsService(float dt);
void DrawWorldEffectsService(PS2RenderDevice* device);
// The late-view byte; 0 without a service.
uint8_t GetWorldEffectsLateView();

}  // namespace vrk
