// Writer of the weapon list "gunammolist_net": a table {pointer to the first
// record, int32 count} followed by the 460-byte weapon records back to back,
// then the names and sub-records they point at. Every field not given is 0.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/BehaviorFxWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

// A block a record points at (a sub-record): fields by byte offset.
struct WeaponSubRecord {
  uint32_t size = 0;
  std::map<uint32_t, int32_t> ints;
  std::map<uint32_t, float> floats;
  std::map<uint32_t, std::string> names;
  // Effect variant lists: {pointer to the variants, count} at the offset
  // (the HERF gun's arcs at 36).
  std::map<uint32_t, std::vector<BehaviorFxDescDef>> fxLists;
};

// The HERF sub-record (56 bytes, record 424): the alternate shot's
// projectile class, the lock sweep, the cone, the links, the arcs and the
// effects of the search.
struct HerfSubRecordDef {
  std::string projectileClass;
  float lockRange = 0.0f;
  float lockRadius = 0.0f;
  float coneHalfAngle = 0.0f;
  float linkInterval = 0.0f;
  float linkSearchRadius = 0.0f;
  float linkMaxDistance = 0.0f;
  int32_t maxTargets = 0;
  std::vector<BehaviorFxDescDef> arcs;
  float reacquireDelay = 0.0f;
  std::string searchEffect;
  std::string endEffect;
};
WeaponSubRecord HerfSubRecord(const HerfSubRecordDef& herf);
// The flechette gun's pause sub-record (16 bytes, record 420).
WeaponSubRecord FlechettePauseSubRecord(int32_t releaseThreshold, int32_t burstLength, float releasePause,
                                        float burstPause);

struct WeaponDefinition {
  int32_t id = 0;
  int32_t ammoType = 0;
  int32_t clipSize = 0;
  int32_t pickupAmmo = 0;
  int32_t ammoPerShot = 1;
  // Further fields by byte offset in the record.
  std::map<uint32_t, int32_t> ints;
  std::map<uint32_t, float> floats;
  std::map<uint32_t, std::string> names;
  std::map<uint32_t, WeaponSubRecord> subRecords;
  // Zoom levels: {field of view, 0, 0, aim range}; written at 60 with the
  // count at 64.
  std::vector<std::array<float, 4>> zoomLevels;
};

TuneRecord WeaponListRecord(const std::vector<WeaponDefinition>& weapons);
ChunkFileResource WeaponListResource(const std::vector<WeaponDefinition>& weapons,
                                     const std::string& name = "gunammolist_net");

}  // namespace tools
