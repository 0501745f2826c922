// Writer of the tune record "rumbledatabase": {pointer to the definitions,
// int32 count}, then 24-byte definitions {pointer to the name (null for an
// unused entry), float duration, pointer to {int32 small motor, float big
// motor level}, 12 bytes of zeros}, the parameter blocks and the names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

struct RumbleEffectDefinition {
  std::string name;  // empty: an unused entry (null name pointer)
  float duration = 0.0f;
  int32_t smallMotor = 0;  // 1: on
  float bigMotor = 0.0f;
};

TuneRecord RumbleDatabaseRecord(const std::vector<RumbleEffectDefinition>& effects);
ChunkFileResource RumbleDatabaseResource(const std::vector<RumbleEffectDefinition>& effects);

}  // namespace tools
