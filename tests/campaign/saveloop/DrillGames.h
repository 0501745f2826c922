// The games of the save drill: game g is a 64 KB game block whose state
// holds g in its first four bytes and a pattern of g, with sizes that vary
// so that shorter games follow longer ones.
#pragma once
#include <cstdint>
#include <vector>

namespace save_drill {

inline constexpr uint32_t kBlockBytes = 65536;

inline std::vector<uint8_t> GameState(uint32_t g) {
  const uint32_t size = 4 + (g % 7) * 4001;
  std::vector<uint8_t> state(size);
  for (int b = 0; b < 4; ++b) state[b] = static_cast<uint8_t>(g >> (8 * b));
  for (uint32_t i = 4; i < size; ++i) state[i] = static_cast<uint8_t>(g * 131 + i * 7);
  return state;
}

inline std::vector<uint8_t> GameBlock(uint32_t g) {
  const std::vector<uint8_t> state = GameState(g);
  std::vector<uint8_t> block(kBlockBytes, 0);
  const uint32_t size = static_cast<uint32_t>(state.size());
  for (int b = 0; b < 4; ++b) block[b] = static_cast<uint8_t>(size >> (8 * b));
  for (uint32_t i = 0; i < size; ++i) block[4 + i] = state[i];
  return block;
}

// The game whose state these bytes are, whole; -1 when they are none.
inline int64_t WholeGame(const std::vector<uint8_t>& state) {
  if (state.size() < 4) return -1;
  const uint32_t g = static_cast<uint32_t>(state[0]) | static_cast<uint32_t>(state[1]) << 8 |
                     static_cast<uint32_t>(state[2]) << 16 | static_cast<uint32_t>(state[3]) << 24;
  return GameState(g) == state ? static_cast<int64_t>(g) : -1;
}

}  // namespace save_drill
