#include "world/services/WorldState.h"

namespace vrk {

WorldStateListener* g_worldStateListener = nullptr;

namespace {

uint32_t g_flags = 0;
uint32_t g_gateBits = 0;

uint32_t ReadGateBits() { return g_gateBits; }

}  // namespace

void UpdateWorldStateGates() {
  SetWorldGateReader(ReadGateBits);
  uint32_t gates = 0;
  for (int i = 0; i < kNumWorldGateBits; ++i) {
    if ((g_flags & kWorldGateMasks[i]) != 0) gates |= 1u << i;
  }
  g_gateBits = gates;
}

uint32_t GetWorldGates() { return g_gateBits; }

int SetWorldStateFlags(uint32_t bits) {
  // A request that touches a reason already in force changes nothing.
  if ((g_flags & bits) != 0) return 1;
  if (g_worldStateListener != nullptr) g_worldStateListener->OnFlagsSet(g_flags, bits);
  g_flags |= bits;
  UpdateWorldStateGates();
  return 0;
}

void ClearWorldStateFlags(uint32_t bits) {
  if ((g_flags & bits) == 0) return;
  if (g_worldStateListener != nullptr) g_worldStateListener->OnFlagsCleared(g_flags, bits);
  g_flags &= ~bits;
  UpdateWorldStateGates();
}

uint32_t GetWorldStateFlags() { return g_flags; }

bool GetWorldGateBit(int i) {
  if (i < 0 || i >= kNumWorldGateBits) return false;
  return (g_gateBits >> i) & 1u;
}

void ResetWorldState() {
  g_flags = 0;
  g_gateBits = 0;
  g_worldStateListener = nullptr;
}

}  // namespace vrk
