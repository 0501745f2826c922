#include "world/RegionType.h"

namespace vrk {

void UpdateRegionDump() {
  RegionType* type = RegionType::Get();
  if (type && type->pendingDumps_ > 0) --type->pendingDumps_;
}

void DumpAllRegions() {
  if (RegionType* type = RegionType::Get()) type->pendingDumps_ = 0;
}

}  // namespace vrk
