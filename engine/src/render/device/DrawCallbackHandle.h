// What the world's drawing asks of the render device beside the views: the
// draw-key counter that tells one drawn view from the next, and the handles
// of the draw callbacks that scenes register (a function with its argument
// and priority, run with the seconds since the scene's first callback).
#pragma once
#include <cstdint>

#include "foundation/Singleton.h"
#include "render/device/RenderDevice.h"

namespace vrk {

// Increments the draw-key counter and gives the new key.
int32_t NextDrawKey();
// The key given last (0 before the first).
int32_t LastDrawKey();

// A scene's draw callback: its argument and the seconds since the scene's
// first callback was registered.
using SceneDrawFn = void (*)(void* argument, float seconds);

class DrawCallbackHandle : public RenderDeviceObject, public CategoryAllocated<DrawCallbackHandle> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  DrawCallbackHandle(SceneDrawFn function, void* argument, int32_t priority)
      : function_(function), argument_(argument), priority_(priority) {}

  // Deletes the handle: nothing a frame holds refers to it.
  void Release() override { delete this; }
  void Run(float seconds) { function_(argument_, seconds); }
  // Non-zero while the callback is not to run (its owner held it).
  int32_t Query() const { return held_ ? 1 : 0; }
  void SetHeld(bool held) { held_ = held; }
  int32_t GetPriority() const { return priority_; }

 private:
  SceneDrawFn function_;
  void* argument_;
  int32_t priority_;
  bool held_ = false;
};

// A handle for the callback, or null for a null function or when memory
// is short.
DrawCallbackHandle* CreateDrawCallbackHandle(SceneDrawFn function, void* argument, int32_t priority);

}  // namespace vrk
