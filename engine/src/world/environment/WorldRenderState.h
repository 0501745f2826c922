// The world render state: what the world keeps of the render device from
// frame to frame (its statistics, queried once after the update and once
// after the draw passes), and the world's per-frame draw counter that the
// cell drawing counts up and each frame's draw pass zeroes.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class WorldRenderState : public Singleton<WorldRenderState> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;

  // The per-frame step: the world's render time.
  void Update(float dt) { time_ += dt; }
  float GetTime() const { return time_; }

  // The statistics as last queried: the draw counter after the update and
  // after the draw passes.
  uint32_t GetUpdateDraws() const { return updateDraws_; }
  uint32_t GetPostDrawDraws() const { return postDrawDraws_; }

 private:
  friend void QueryWorldRenderStats();
  friend void QueryWorldPostDrawStats();
  float time_ = 0.0f;
  uint32_t updateDraws_ = 0;
  uint32_t postDrawDraws_ = 0;
};

// Counted up by the cell drawing; zeroed at the start of each frame's draw.
extern uint32_t g_worldDrawCounter;

inline void CreateWorldRenderState() { WorldRenderState::Create(); }
inline void DestroyWorldRenderState() { WorldRenderState::Destroy(); }
// Records the draw counter in the render state (nothing without one).
void QueryWorldRenderStats();
void QueryWorldPostDrawStats();

}  // namespace vrk
