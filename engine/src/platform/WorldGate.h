// The world's derived gate bits as platform code reads them. The world keeps
// the world-state flags and recomputes nine gate bits from them whenever they
// change (SetWorldStateFlags, ClearWorldStateFlags); systems below the world
// (rumble) stop their work while the game is paused or in a cinematic by
// reading them through this hook, which the world installs. Until it does,
// every bit reads clear.
#pragma once
#include <cstdint>

namespace vrk {

using WorldGateReader = uint32_t (*)();
void SetWorldGateReader(WorldGateReader reader);
// Bits 0 ... 8 of the derived world-state word.
uint32_t GetWorldGateBits();
inline bool IsWorldGateBitSet(int bit) { return ((GetWorldGateBits() >> bit) & 1u) != 0; }

}  // namespace vrk
