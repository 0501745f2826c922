// Writer for a region's placed entities: the body of an "entities"
// sub-chunk (u16 not used, u16 count, then one "entity" chunk each).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct RegionEntity {
  std::string name;
  std::string className;
  float position[3] = {};
  float rotation[3] = {};  // Euler angles, radians
  uint16_t tag = 0;
  uint16_t value = 0;
  bool markerPlaced = false;
  bool conditional = false;  // born only when asked for
  TuneRecord properties;     // the creature's behaviour parameters
};

// Appends an "entities" body; names go to locals.
void AppendRegionEntities(ResourceWriter& out, const std::vector<RegionEntity>& entities,
                          std::vector<std::string>& locals);

}  // namespace tools
