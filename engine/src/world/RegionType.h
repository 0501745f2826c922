// Regions: the "region" type, region loading (always on) and the dumps of
// regions that world streaming finishes a step at a time.
//
// The type reads each "region" chunk into a Region and files it under its
// name until a load (world/RegionLoad.h) takes it and brings it online.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "platform/ResourceType.h"

namespace vrk {

class Region;

class RegionType : public ::ResourceType, public Singleton<RegionType> {
 public:
  static constexpr MemCategory kCategory = kMemRegion;

  RegionType();
  // Deletes the regions not taken and those brought online.
  ~RegionType() override;

  // Reads a region chunk into a new region filed under name (a second chunk
  // of a name already filed is ignored). Regions are not shared resources:
  // the result is always null.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  // Takes the region filed under name out of the type; null when none.
  RefPtr<Region> TakeRegion(const String& name);
  int GetFiledCount() const { return filed_.GetCount(); }

  // The regions brought online (the region map), held until they are
  // dumped.
  void KeepOnline(Region* region);
  int GetOnlineCount() const { return online_.GetCount(); }
  // The region brought online under exactly that name, or null.
  Region* FindOnline(const Symbol& name) const;

  // Queues the dump of n loaded regions.
  void QueueDumps(uint32_t n) { pendingDumps_ += n; }
  uint32_t GetPendingDumps() const { return pendingDumps_; }

 private:
  friend void UpdateRegionDump();
  friend void DumpAllRegions();
  friend int LoadNamedBigFileRegions();
  friend void DumpRegion(const Symbol& name);
  Array<RefPtr<Region>> filed_{kCategory};
  Array<RefPtr<Region>> online_{kCategory};
  uint32_t pendingDumps_ = 0;
};

inline void CreateRegionType() { RegionType::Create(); }
inline void DestroyRegionType() { RegionType::Destroy(); }
// Regions are loaded as maps ask for them.
inline constexpr bool RegionLoadingEnabled() { return true; }
// Steps a pending region dump.
void UpdateRegionDump();
// Unbirths and deletes the creatures of the region and the objects it owns
// (the region itself stays).
void DumpRegionCreatures(Region* region);
// Dumps the online region of that name (normalised as loads name it): its
// creatures and owned objects, then the region. Nothing for a name not
// online.
void DumpRegion(const Symbol& name);
// Completes every pending region dump and dumps every region brought online:
// its creatures are unbirthed and deleted, then the region (shutdown).
void DumpAllRegions();
// Brings every region filed by the type online, in the order filed, each
// through a full stepped load (the named bigfile brought them, so no file is
// opened). The number of regions.
int LoadNamedBigFileRegions();

}  // namespace vrk
