// The region keeper: the creature that the "regionkeeper" creature factory
// makes, which keeps the regions of a map in step.
#pragma once
#include "foundation/RefObject.h"
#include "foundation/Vector.h"

namespace vrk {

class Region;
class TuneData;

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

// World globals that the keeper class's data record sets at start-up:
// settings A and B, vector C (with its length), D, E and F. Vector C is
// (0, 200, 800) until a keeper record replaces it.
struct WorldSettings {
  float settingA = 0.0f;
  float settingB = 0.0f;
  Vector3 vectorC{0.0f, 200.0f, 800.0f};
  float vectorCLength = 0.0f;
  float settingD = 0.0f;
  float settingE = 0.0f;
  float settingF = 0.0f;
};
const WorldSettings& GetWorldSettings();
// Back to the static defaults (world shutdown).
void ResetWorldSettings();

// The tune record of the "regionkeeper" class's data, or null (no such
// class loaded, or a class without data).
TuneData* GetRegionKeeperData();
// Copies words 2, 4, 5-7, 8, 9 and 10 of the keeper record into the world
// settings and stores the length of vector C. A record too short to hold
// word 10 is refused with a report and changes nothing; without a keeper
// record nothing changes.
void ApplyRegionKeeperSettings();
// Word 11 of the keeper record (the draw-range scale of creature draw
// distances), or null when there is none or the record is too short.
const float* GetRegionKeeperDrawRange();
// Setting A as stored in the world settings (0 until a keeper applied it).
float GetWorldSettingScale();
// The instance parameters of the region's keeper creature, or null (no
// region, or no keeper).
const void* GetRegionKeeperParams(Region* region);

}  // namespace vrk
