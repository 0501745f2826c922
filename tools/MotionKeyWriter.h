// Writer for a motion-key table inside a tune record: four entries of a
// 32-bit word and three floats (64 bytes), written at an offset.
#pragma once
#include <array>
#include <cstdint>

#include "tools/TuneBlockBuilder.h"

namespace tools {

struct MotionKey {
  int32_t word = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

void PutMotionKeyTable(TuneBlockBuilder& block, uint32_t at, const std::array<MotionKey, 4>& keys);

}  // namespace tools
