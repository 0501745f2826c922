// The controller records of the drive controllers, read in place from a
// vehicle's class record, and their checks. A record whose sizes or angles
// would divide by zero or turn the physics unstable is refused with a report,
// so a vehicle with bad tune data gets no controller instead of NaN motion.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk::drive {

// The body record inside each controller record. Only the words the
// controllers read are named: the mass, the hull grip (the tank's) and the
// light-body flag; the inertia is that of a box with the given half sizes.
struct BodyRecord {
  float mass;            // +0x00
  float hullGrip;        // +0x04
  float halfSize[3];     // +0x08 x, y, z
  uint32_t reserved[4];  // +0x14
  int32_t light;         // +0x24 non-zero: a light body
};
static_assert(sizeof(BodyRecord) == 40);

struct WheeledRecord {
  float acceleration;        // +0x00
  float topSpeedMph;         // +0x04
  float maxSteer;            // +0x08 radians
  float steerRate;           // +0x0C radians per second
  float travel;              // +0x10
  float grip;                // +0x14 per unit of wheel load
  float slideGrip;           // +0x18 multiplier while an axle slides
  float frontShare;          // +0x1C
  float additional;          // +0x20
  uint32_t unused24;         // +0x24
  float wheelRadius;         // +0x28
  uint32_t unused2C;         // +0x2C
  float damping;             // +0x30
  console::Ptr32<const char> creakSound;  // +0x34
  float creakThreshold;      // +0x38
  float rollReduction;       // +0x3C
  BodyRecord body;           // +0x40
};
static_assert(sizeof(WheeledRecord) == 0x68);

struct TrackedRecord {
  float topSpeedMph;    // +0x00
  float turnFactor;     // +0x04
  float travel;         // +0x08
  float rollReduction;  // +0x0C
  float damping;        // +0x10
  BodyRecord body;      // +0x14; body.hullGrip at +0x18
};
static_assert(sizeof(TrackedRecord) == 0x3C);

struct HoverRecord {
  float forwardSpeed;    // +0x00
  float sidewaysSpeed;   // +0x04
  float maxAccel;        // +0x08
  float maxYawRate;      // +0x0C
  float maxYawAccel;     // +0x10
  float probeHeight;     // +0x14
  float hoverHeight;     // +0x18
  float maxAirTime;      // +0x1C
  BodyRecord body;       // +0x20
};
static_assert(sizeof(HoverRecord) == 0x48);

struct LeggedRecord {
  float forwardSpeed;    // +0x00
  float backwardSpeed;   // +0x04
  float sidewaysSpeed;   // +0x08
  float rateForward;     // +0x0C
  float rateBackward;    // +0x10
  float rateSideways;    // +0x14
  float turnRate;        // +0x18
  float pushFactor;      // +0x1C
  float maxAirTime;      // +0x20
  BodyRecord body;       // +0x24
};
static_assert(sizeof(LeggedRecord) == 0x4C);

// Each answers the record at p when it fits its extent and its values are
// usable, else null with a report naming the reader.
const WheeledRecord* CheckWheeledRecord(const void* p, const RecordExtent& extent, const char* reader);
const TrackedRecord* CheckTrackedRecord(const void* p, const RecordExtent& extent, const char* reader);
const HoverRecord* CheckHoverRecord(const void* p, const RecordExtent& extent, const char* reader);
const LeggedRecord* CheckLeggedRecord(const void* p, const RecordExtent& extent, const char* reader);

}  // namespace vrk::drive
