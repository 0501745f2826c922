// Writer of the game's saved animation objects, as their readers take them
// from a save stream: little-endian 32-bit words, the value object's value
// (the pair object's two values) and then its state reference, saved as
// 2 x the state's index in the owner's states + 1, or 0 for none.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct GameAnimValueObjectDesc {
  int32_t value = 0;
  int32_t stateIndex = -1;  // -1: no state
};

struct GameAnimPairObjectDesc {
  int32_t valueA = 0;
  int32_t valueB = 0;
  int32_t stateIndex = -1;
};

// 2 x index + 1; 0 for a negative index.
int32_t EncodeAnimStateReference(int32_t stateIndex);

std::vector<uint8_t> GameAnimValueObjectBytes(const GameAnimValueObjectDesc& object);
std::vector<uint8_t> GameAnimPairObjectBytes(const GameAnimPairObjectDesc& object);

}  // namespace tools
