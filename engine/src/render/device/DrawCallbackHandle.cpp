#include "render/device/DrawCallbackHandle.h"

namespace vrk {

namespace {
int32_t g_drawKey = 0;
}

int32_t NextDrawKey() { return ++g_drawKey; }
int32_t LastDrawKey() { return g_drawKey; }

DrawCallbackHandle* CreateDrawCallbackHandle(SceneDrawFn function, void* argument, int32_t priority) {
  if (!function) return nullptr;
  return new DrawCallbackHandle(function, argument, priority);
}

}  // namespace vrk
