// The region keeper: the creature that the "regionkeeper" creature factory
// makes, which keeps the regions of a map in step.
#pragma once
#include "foundation/RefObject.h"

namespace vrk {

// Finds the "regionkeeper" factory and keeps a counted reference to it as
// the keeper's; returns the factory, or null when none is loaded.
RefObject* CreateRegionKeeper();
// The factory the keeper was made from, or null.
RefObject* GetRegionKeeperFactory();
// Drops the reference (shutdown of the world).
void ReleaseRegionKeeper();

// The frame rate that frame-time estimates use: the float at word 3 of the
// keeper class's data record; 0 when there is no keeper class or its record
// is too short to hold it or holds no positive rate.
float GetRegionKeeperFrameRate();

}  // namespace vrk
