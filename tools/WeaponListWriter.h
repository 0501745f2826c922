// Writer of the weapon list "gunammolist_net": a table {pointer to the first
// record, int32 count} followed by the 460-byte weapon records back to back,
// then the names and sub-records they point at. Every field not given is 0.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
  std::map<uint32_t, std::vector<BehaviorFxDescDef>> fxLists{};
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
  // Blocks a sub-record points at (the key arrays of pose entries): by the
  // sub-record's offset, each with its slot's offset inside the sub-record.
  std::map<uint32_t, std::vector<std::pair<uint32_t, WeaponSubRecord>>> subRecordBlocks;
  // Zoom levels: {field of view, 0, 0, aim range}; written at 60 with the
  // count at 64.
  std::vector<std::array<float, 4>> zoomLevels;
};

// The sub-records the gun classes read; an empty name is left 0.
// The pistol's charge (record 440): effect name, charge time, sound.
WeaponSubRecord PistolChargeRecord(const std::string& effect, float seconds, const std::string& sound);

// The shotgun's parameters (record 448, the instant-hit extra).
struct ShotgunParameters {
  int32_t primaryPellets = 0;
  int32_t alternatePellets = 0;
  int32_t spangWord = 0;
  std::string spangName;
  std::string spangClass;
  float yawSpread = 0.0f;
  float pitchSpread = 0.0f;
  float chargeRate = 0.0f;
  float chargeStart = 0.0f;
  float chargeMax = 0.0f;
  float impact[3] = {0, 0, 0};
};
WeaponSubRecord ShotgunParametersRecord(const ShotgunParameters& p);

// The charged shot's record (record 412).
struct ChargeParameters {
  float delay = 0.0f;
  float overcharge = 0.0f;
  float rate = 0.0f;
  float acceleration = 0.0f;
  float maxRate = 0.0f;
  float initial = 0.0f;
  float maxCharge = 0.0f;
  int32_t freeCharging = 0;
  std::string effect[2];  // primary, alternate
  float stage1Time = 0.0f;
  std::string stage1Effect[2];
  float stage2Time = 0.0f;
  std::string stage2Effect[2];
  std::string fizzleEffect;
  std::string sound[2];
  std::string fullSound;
  std::string fizzleSound;
  std::string rumble[2];
};
WeaponSubRecord ChargeRecord(const ChargeParameters& p);
// The lock-on sub-record of a lock-on weapon (record 428, 76 bytes).
struct LockOnDefinition {
  std::string missileClass{};
  int32_t maxLocks = 0;     // also the missiles of a salvo
  float minHold = 0.0f;     // seconds the button must be held for a salvo
  float lockDelay = 0.0f;   // seconds under the crosshair before a lock
  float range = 0.0f;
  std::string lockSound{};
  std::string refusalSound{};
  float ringRadius = 0.0f;  // of the salvo's launch points
  float baseAngle = 0.0f;   // radians, of the missiles' random turns
  std::string lockModel{};
  std::array<float, 4> notReadyColour{};
};
WeaponSubRecord LockOnSubRecord(const LockOnDefinition& lock);

// The scope sub-record of the sniper rifle (record 456, 16 bytes).
struct ScopeDefinition {
  std::string enterSound{};
  std::string exitSound{};
  float primaryKick = 0.0f;
  float alternateKick = 0.0f;
};
WeaponSubRecord ScopeSubRecord(const ScopeDefinition& scope);

// The rail record of the rail laser (record 432, 12 bytes): the damage and
// the sweep; with a drawn beam's phase speed or effect type given, these
// follow (20 bytes).
struct RailDefinition {
  float baseDamage = 0.0f;
  float damagePerUnit = 0.0f;
  float radius = 0.0f;
  float beamPhaseSpeed = 0.0f;
  std::string beamEffect{};
};
WeaponSubRecord RailSubRecord(const RailDefinition& rail);

// An array of names (the shot effects, record 172 with the count at 176).
void PutNameArray(WeaponDefinition& weapon, uint32_t offset, uint32_t countOffset,
                  const std::vector<std::string>& names);

// ---- detonation pack and kicker ----
// A pose of the detonation pack: the track parameter and its keys {key
// word, x, y, z}.
struct DetpackPose {
  int32_t trackParameter = 0;
  std::vector<std::pair<int32_t, std::array<float, 3>>> keys;
};
// The detonation pack's sub-record (weapon record 436): the throw speed and
// the weapon-side and detonator pose sets (track id, three poses; a
// negative id: no poses).
struct DetpackPoses {
  int32_t trackId = -1;
  std::array<DetpackPose, 3> poses;
};
void SetDetpackRecord(WeaponDefinition& weapon, float throwSpeed, const DetpackPoses& weaponSide,
                      const DetpackPoses& detonator);
// The kicker's sub-record (weapon record 416): base strength, strength per
// charge unit beyond the first, the fallback cone's half-angle (radians)
// and the hold time of a grab.
WeaponSubRecord KickerSubRecord(float base, float perUnit, float halfAngle, float holdTime);
// ---- end of detonation pack and kicker ----

// ---- view effect descriptors ----
// A view effect descriptor (24 bytes) a record slot points at (the weapon's
// light, record 300; the alternate charge's, 308): the parameter word, the
// type, and pointers to the on and off colours (3 floats) and the on and
// off parameters (10 floats: colour, pulse colour, pulse rate and depth);
// an absent part is a pointer of 0.
struct ViewEffectDescriptorDef {
  int32_t word = -1;
  int32_t type = 1;
  std::optional<std::array<float, 3>> onColour, offColour;
  std::optional<std::array<float, 10>> onParameters, offParameters;
};
void PutViewEffectDescriptor(WeaponDefinition& weapon, uint32_t slot, const ViewEffectDescriptorDef& descriptor);
// A colour (3 floats) a record slot points at: the full-charge colours of
// the charged shot (304 and 312).
void PutViewEffectColour(WeaponDefinition& weapon, uint32_t slot, const std::array<float, 3>& colour);
// ---- end of view effect descriptors ----

TuneRecord WeaponListRecord(const std::vector<WeaponDefinition>& weapons);
ChunkFileResource WeaponListResource(const std::vector<WeaponDefinition>& weapons,
                                     const std::string& name = "gunammolist_net");

}  // namespace tools
