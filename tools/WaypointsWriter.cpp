#include "tools/WaypointsWriter.h"

namespace tools {

void WriteWaypoints(ResourceWriter& w, const std::vector<WaypointRecord>& points) {
  w.WriteI32(static_cast<int32_t>(points.size()));
  for (const WaypointRecord& p : points) {
    w.WriteFloat(p.x);
    w.WriteFloat(p.y);
    w.WriteFloat(p.z);
    w.WriteString(p.nameA);
    w.WriteString(p.nameB);
    w.WriteI32(p.valueA);
    w.WriteFloat(p.valueB);
    w.WriteFloat(p.valueC);
    w.WriteString(p.nameC);
    w.WriteString(p.nameD);
    w.WriteI32(p.valueD);
    w.WriteString(p.sound);
    w.WriteFloat(p.valueE);
    w.WriteU8(p.flag ? 1 : 0);
  }
}

std::vector<uint8_t> WaypointsConstant(const std::vector<WaypointRecord>& points) {
  ResourceWriter w;
  WriteWaypoints(w, points);
  return w.Take();
}

}  // namespace tools
