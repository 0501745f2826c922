// Regions: the "region" type, region loading (always on) and the dumps of
// regions that world streaming finishes a step at a time.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class RegionType : public Singleton<RegionType> {
 public:
  static constexpr MemCategory kCategory = kMemRegion;

  // Queues the dump of n loaded regions.
  void QueueDumps(uint32_t n) { pendingDumps_ += n; }
  uint32_t GetPendingDumps() const { return pendingDumps_; }

 private:
  friend void UpdateRegionDump();
  friend void DumpAllRegions();
  uint32_t pendingDumps_ = 0;
};

inline void CreateRegionType() { RegionType::Create(); }
inline void DestroyRegionType() { RegionType::Destroy(); }
// Regions are loaded as maps ask for them.
inline constexpr bool RegionLoadingEnabled() { return true; }
// Steps a pending region dump.
void UpdateRegionDump();
// Completes every pending region dump (shutdown).
void DumpAllRegions();

}  // namespace vrk
