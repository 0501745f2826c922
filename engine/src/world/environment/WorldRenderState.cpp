#include "world/environment/WorldRenderState.h"

namespace vrk {

uint32_t g_worldDrawCounter = 0;

void QueryWorldRenderStats() {
  if (WorldRenderState* state = WorldRenderState::Get()) state->updateDraws_ = g_worldDrawCounter;
}

void QueryWorldPostDrawStats() {
  if (WorldRenderState* state = WorldRenderState::Get()) state->postDrawDraws_ = g_worldDrawCounter;
}

}  // namespace vrk
