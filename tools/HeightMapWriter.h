// Writer of "heightmp" particle height maps: the rectangle, the grid's
// width and sample count, base and default heights, then the 16-bit samples
// row after row (ground height above base << 1 | no-report flag; 0xFFFE and
// 0xFFFF for no ground).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

struct HeightMapDesc {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  int32_t width = 0;
  // The count written; none writes samples.size().
  std::optional<int32_t> count;
  int32_t base = 0;
  int32_t defaultHeight = 0;
  std::vector<uint16_t> samples;
};

// A sample of ground at height above base, reported as a hit unless noReport.
inline uint16_t HeightSample(uint16_t height, bool noReport = false) {
  return static_cast<uint16_t>(height << 1 | (noReport ? 1 : 0));
}

std::vector<uint8_t> WriteHeightMapBody(const HeightMapDesc& desc);
// A "heightmp" resource of that name.
ChunkFileResource HeightMapResource(const std::string& name, const HeightMapDesc& desc);

}  // namespace tools
