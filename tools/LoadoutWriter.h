// Writes "loadout" chunks: the 88-byte body of a named loadout (five biomod
// slots {enabled, level}, ten weapon slots {enabled, spare}, padding to 32,
// twelve int32 ammunition amounts, two uint32 minimum upgrade levels).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

struct LoadoutDefinition {
  std::array<std::array<uint8_t, 2>, 5> biomods{};   // {enabled, level}
  std::array<std::array<uint8_t, 2>, 10> weapons{};  // {enabled, spare}
  std::array<int32_t, 12> ammo{};
  std::array<uint32_t, 2> minUpgradeLevels{};
};

std::vector<uint8_t> LoadoutBody(const LoadoutDefinition& loadout);
ChunkFileResource LoadoutResource(const std::string& name, const LoadoutDefinition& loadout);

}  // namespace tools
