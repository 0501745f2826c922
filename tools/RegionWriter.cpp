#include "tools/RegionWriter.h"

namespace tools {

void AppendRegionEntities(ResourceWriter& out, const std::vector<RegionEntity>& entities,
                          std::vector<std::string>& locals) {
  out.WriteU16(0);
  out.WriteU16(static_cast<uint16_t>(entities.size()));
  for (const RegionEntity& e : entities) {
    EntityPlacementRecord record;
    record.firstName = e.name;
    record.secondName = e.className;
    for (int i = 0; i < 3; ++i) {
      record.first[i] = e.position[i];
      record.second[i] = e.rotation[i];
    }
    record.valueA = e.tag;
    record.valueB = e.value;
    record.flagA = e.markerPlaced;
    record.flagB = e.conditional;
    record.tune = e.properties;
    AppendEntityPlacement(out, record, locals);
  }
}

}  // namespace tools
