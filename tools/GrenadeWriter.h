// Writers of the grenade class record (264 bytes) and the gas cloud record
// (44 bytes). Grenade: type, physical-body flag, damageable flag, 60 bytes
// of body parameters, the damageable's parameters (health first, 60 bytes),
// use-prompt text, fuse time, warning radius, explosion class, explosion
// sound, spawned class, go-off-on-contact, touch-sets-off,
// fuse-does-not-set-off, go-off-at-rest, only-over-ground, disarm-by-EMP,
// disarm effect, disarm sound, removal time, effect-set flag and variant
// list {pointer, count} then 28 unused bytes, danger radius, collision
// distance, attachment list {pointer, count}, stick flag, flash pointer,
// resting removal time, launch value. Gas cloud: lifetime, radius, top,
// bottom, stun per second, damage per second, puff effect, puff spacing,
// cloud effect, fade time, loop sound. Names and lists follow the record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/BehaviorFxWriter.h"
#include "tools/CreatureAttachmentWriter.h"
#include "tools/MoverWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct GrenadeRecordDef {
  int32_t type = 0;
  std::optional<MoverParametersDef> body;  // sets the physical-body flag
  bool damageable = false;                 // sets the damageable flag
  float health = 10.0f;
  std::string deathEffect;  // the damageable's: the class blasted when it is destroyed
  std::string usePrompt;
  float fuseTime = 3.0f;
  float warningRadius = 200.0f;
  std::string explosionClass;
  std::string explosionSound;
  std::string spawnClass;
  int32_t goOffOnContact = 0;
  int32_t touchSetsOff = 0;
  int32_t fuseDoesNotSetOff = 0;
  int32_t goOffAtRest = 0;
  int32_t onlyOverGround = 0;
  int32_t empDisarms = 0;
  std::string disarmEffect;
  std::string disarmSound;
  float removalTime = 1.0f;
  std::vector<BehaviorFxDescDef> effects;  // the effect-set flag is set when any are given
  float dangerRadius = 0.0f;
  float collisionDistance = 0.0f;
  int32_t stick = 0;
  float restRemovalTime = 0.0f;
  int32_t launchValue = 0;
  std::vector<CreatureAttachmentDef> attachments;
};

struct GasCloudRecordDef {
  float lifetime = 5.0f;
  float radius = 100.0f;
  float top = 50.0f;
  float bottom = -10.0f;
  float stunPerSecond = 1.0f;
  float damagePerSecond = 10.0f;
  std::string puffEffect;
  float puffSpacing = 25.0f;
  std::string cloudEffect;
  float fadeTime = 1.0f;
  std::string loopSound;
};

TuneRecord GrenadeRecord(const GrenadeRecordDef& def);
TuneRecord GasCloudRecord(const GasCloudRecordDef& def);

}  // namespace tools
