// The creature-spawning helpers the behaviours and vehicles share: one that
// drops a creature of a class near another (trying a few places clear of the
// world) and one that launches the creatures a vehicle lists from its spawn
// marker.
//
// Both make creatures through the creature factories, which they reach
// through CreatureFactoryAccess: the start-up code installs it once the
// factories exist; without it nothing is spawned.
#pragma once
#include <cstdint>

#include "collision/CollisionModel.h"
#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "world/creatures/Creature.h"

// Where a new creature is made.
struct CreaturePlacement {
  vrk::Vector3 position;
  vrk::Vector3 orientation;  // Euler angles
  vrk::Vector3 scale{1.0f, 1.0f, 1.0f};
  vrk::Creature* parent = nullptr;
};

// What the spawn helpers need of the creature factories.
struct CreatureFactoryAccess {
  // Whether a factory of the class exists; model receives the collision
  // model of its creatures (null when they have none).
  bool (*find)(const vrk::Symbol& name, const vrk::CollisionModel** model);
  // A new creature of the class at the placement, or null.
  vrk::Creature* (*create)(const vrk::Symbol& name, const CreaturePlacement& placement);
};

// Installs the access (null removes it); the record must outlive its use.
void SetCreatureFactoryAccess(const CreatureFactoryAccess* access);
const CreatureFactoryAccess* GetCreatureFactoryAccess();
// The access through the world's creature factories: a class that is not
// loaded gives the loading-error class, and creatures are born unnamed with
// the class's default parameters, in their parent's lookup region. The
// classes' collision models are not built yet, so find reports none.
const CreatureFactoryAccess* GetWorldCreatureFactories();

// Messages of the spawn helpers.
inline constexpr uint32_t kMsgSpawnQuery = 0x3000F;   // {0, largest float, 0}: the receiver leaves a launch scale
inline constexpr uint32_t kMsgSpawnStart = 0x3000B;   // no payload
inline constexpr uint32_t kMsgSpawnLaunch = 0x30013;  // SpawnLaunch
inline constexpr uint32_t kMsgSpawnFromVehicle = 0x3001E;  // VehicleSpawnLaunch

struct SpawnQuery {
  int32_t first = 0;
  float scale = 0.0f;
  int32_t last = 0;
};
struct SpawnLaunch {
  vrk::Vector3 velocity;
  vrk::Vector3 spin;
  int32_t zero = 0;
  uint8_t flag = 0;
};
struct VehicleSpawnLaunch {
  uint8_t launched = 1;
  vrk::Vector3 position;
  vrk::Vector3 orientation;
  vrk::Vector3 velocity;
  vrk::Vector3 spin;
};

// Creates a creature of the named class 24 units above a random spot of the
// 24 by 24 square beside creature (up to three tries; with skipTest any
// spot will do, otherwise only one where the class's model is clear of the
// world), turned as creature is and with it as parent; asks it for its
// launch scale and starts it, then throws it up and about with a random
// spin and adds it to creature's region. A creature that does not answer
// the query is deleted. Nothing without a factory, without creature's region
// or when every try is refused. The new creature, or null.
vrk::Creature* SpawnCreatureNear(const vrk::Symbol& name, vrk::Creature* creature, bool skipTest);

// One creature a vehicle launches: its class (a 32-bit address of the name
// text), a word not used here, the offset from the spawn marker, the launch
// speed, the velocity's random spread and the spin's random range.
struct VehicleSpawnRecord {
  console::Ptr32<const char> className;
  int32_t unused = 0;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  float jitter = 0.0f;
  float spinRange = 0.0f;
};

// Creates each record's creature at the vehicle's spawn marker (key 0 of its
// model; the vehicle's own place without one) plus the record's offset,
// launches it away from the vehicle (straight up when it starts at the
// vehicle's position) and links it to its region; every creature made puts
// the vehicle's collision in the spawn category. Records whose class makes
// no creature are passed over. Nothing for a null vehicle or array or a
// count of 0 or less.
void SpawnCreatureAtMarker(vrk::Creature* vehicle, const VehicleSpawnRecord* records, int32_t count);
