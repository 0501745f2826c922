// The damage vocabulary every hit shares: the ten damage types, the impact
// effect rows of a per-damage-type table and the choice of a row for a hit.
//
// A DamageTypeTable lives in the tune data of an object that shows hits: ten
// slots {pointer to ImpactEffectEntry rows, count}, stored in the order Bash,
// Pierce, Frag, Impact, Hazard, GasHazard, Laser, ElectroMagnetic, Magic,
// kicker (not the numeric order). It points into tune data and owns nothing.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

enum DamageType : int32_t {
  kDamageNone = 0,
  kDamageBash = 1,
  kDamagePierce = 2,
  kDamageFrag = 3,
  kDamageImpact = 4,
  kDamageHazard = 5,
  kDamageLaser = 6,
  kDamageElectroMagnetic = 7,
  kDamageMagic = 8,
  kDamageGasHazard = 9,
  kDamageKicker = 10,
};
inline constexpr int kDamageTypeCount = 10;

// "Bash" ... "kicker" for types 1-10, "Unknown" for any other.
const char* DamageTypeName(int32_t type);
// Equal kinds match; kind 4 also matches 3, 14 and 17.
bool DamageKindMatches(int32_t kind, int32_t other);
bool IsDamageTypeInRange16To19(int32_t value);
// The object-kind tests of mines, barbs and assault objects. The kind is a
// creature's answer to the kind query; 16-19 are the kinds they ignore.
bool IsObjectKindInRange16To19(int32_t kind);
// Whether an object of its own kind reacts to another as its own side:
// equal kinds; 4, 3 and 14 with each other and with 17; 0, 1, 7 and 15 with
// 0, 1, 7, 13, 15 and 18. Not symmetric: 13, 17 and 18 match only
// themselves as the own kind.
bool ObjectKindsMatch(int32_t own, int32_t other);
// The slot of a type in a DamageTypeTable (type 9 in the sixth slot), or -1
// for type 0 and types outside 1-10.
int DamageTypeSlot(int32_t type);

// One row of a slot (28 bytes in tune data). Effect lists are opaque 32-bit
// effect words handed to the impact-effect player.
struct ImpactEffectEntry {
  console::Ptr32<const uint32_t> effectsAtPosition;  // list A
  int32_t effectsAtPositionCount;
  console::Ptr32<const uint32_t> effectsWithFrame;  // list B
  int32_t effectsWithFrameCount;
  console::Ptr32<const int32_t> nodes;  // animation node indices
  int32_t nodeCount;
  float threshold;  // fraction; rows rise in threshold
};
static_assert(sizeof(ImpactEffectEntry) == 28, "an impact effect row is 28 bytes");

struct DamageTypeSlotRecord {
  console::Ptr32<const ImpactEffectEntry> entries;
  int32_t count;
};

struct DamageTypeTable {
  DamageTypeSlotRecord slots[kDamageTypeCount];
};
static_assert(sizeof(DamageTypeTable) == 80, "a per-damage-type table is ten 8-byte slots");

// The row for a hit: type 0 or outside 1-10, or an empty slot, give null;
// otherwise the last row (scanning from the end) whose threshold t has
// (a + b) x t <= a, or null. Callers pass (amount, 1) or (0, 0); the second
// always picks the last row.
const ImpactEffectEntry* SelectDamageTypeEntry(int32_t type, const DamageTypeTable* table, float a, float b);

// Checks a table read from tune data against where its record may reach:
// every slot's rows, and every row's effect and node lists, must lie in the
// extent (reported and refused otherwise). A table without a known extent
// is taken as given.
bool CheckDamageTypeTable(const DamageTypeTable& table, const vrk::RecordExtent& extent, const char* reader);

}  // namespace game
