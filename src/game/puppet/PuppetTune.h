// The puppet's descriptor: the tune record of a third-person player body.
// Only the fields the puppet and its effect helpers read are named; the
// rest of the record belongs to the engine objects the body is built with.
// Records inside it (words; pointers are EE addresses into the tune data):
//   weapon list (228): count, pointer to entries {weapon id, model name,
//     animation name}
//   storm switch (324, 80 bytes): on-placement, off-placement (36 bytes
//     each: reserved word, effect name, offset[3], direction[3], node),
//     pointer to loop placements, loop count
//   slow slot (404): pointer to the 96-byte attachment records, count
//   chain (412): pointer to behaviour effect variants, count, aim effect
//   hack beam (236): pointer to its light, effect name
//   team tint (244, a pointer of our own): the 44-byte tint record
//   arc (468): shortest and longest duration, beam effect type, hit
//     effect, strike sound, loop sound
//   aim driver (60, a pointer of our own, null for none): layer, priority,
//     blend rate, bone count, pointer to bones {node id, weight,
//     minimum[3], maximum[3]} (Euler limits in radians)
// Everything is checked before use (CheckPuppetTune).
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/CreatureAttachments.h"
#include "game/objects/TeamTint.h"
#include "game/weapons/HackBeamEffect.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

using PuppetName = console::Ptr32<const char>;

struct PuppetPlacement {
  uint32_t reserved;
  PuppetName effect;
  float offset[3];
  float direction[3];
  int32_t node;
};
static_assert(sizeof(PuppetPlacement) == 36);

struct EffectSwitchTune {
  PuppetPlacement on;
  PuppetPlacement off;
  console::Ptr32<const PuppetPlacement> loops;
  int32_t loopCount;
};
static_assert(sizeof(EffectSwitchTune) == 80);

struct ComponentSlotTune {
  console::Ptr32<const CreatureAttachment> attachments;
  int32_t count;
};
static_assert(sizeof(ComponentSlotTune) == 8);

struct ChainEffectTune {
  console::Ptr32<const BehaviorFxDesc> variants;
  int32_t count;
  PuppetName aimEffect;
};
static_assert(sizeof(ChainEffectTune) == 12);

struct ArcEffectTune {
  float shortest;
  float longest;
  PuppetName beamEffect;
  PuppetName hitEffect;
  PuppetName strikeSound;
  PuppetName loopSound;
};
static_assert(sizeof(ArcEffectTune) == 24);

// The aim driver turns the upper body's bones toward the aim.
struct PuppetAimBone {
  int32_t node;
  float weight;
  float minimum[3];
  float maximum[3];
};
static_assert(sizeof(PuppetAimBone) == 32);

struct PuppetAimTune {
  int32_t layer;
  int32_t priority;
  float blendRate;
  int32_t boneCount;
  console::Ptr32<const PuppetAimBone> bones;
};
static_assert(sizeof(PuppetAimTune) == 20);

struct PuppetWeaponEntry {
  int32_t weaponId;
  PuppetName model;
  PuppetName animation;
};
static_assert(sizeof(PuppetWeaponEntry) == 12);

struct PuppetTune {
  uint32_t unused0[15];
  console::Ptr32<const PuppetAimTune> aim;  // 60 (our own layout)
  uint32_t unused64[28];
  float aimPitchOffset;  // 176: added to the view pitch
  float aimYawOffset;    // 180: added to the yaw
  uint32_t unused184[9];
  float maxTurnRate;   // 220: the fastest the turn animation plays
  float unitTurnRate;  // 224: the turn rate (radians per second) that plays it at rate 1
  int32_t weaponCount;                              // 228
  console::Ptr32<const PuppetWeaponEntry> weapons;  // 232
  HackBeamRecord hackBeam;  // 236
  // 244 (our own): the body's team tint, null for none.
  console::Ptr32<const TeamTintParams> tint;
  uint32_t unused248[19];
  EffectSwitchTune stormSwitch;  // 324
  ComponentSlotTune slowSlot;    // 404
  ChainEffectTune chain;         // 412
  uint32_t unused424[11];
  ArcEffectTune arc;  // 468
};
static_assert(offsetof(PuppetTune, aim) == 60);
static_assert(offsetof(PuppetTune, aimPitchOffset) == 176);
static_assert(offsetof(PuppetTune, maxTurnRate) == 220);
static_assert(offsetof(PuppetTune, weaponCount) == 228);
static_assert(offsetof(PuppetTune, hackBeam) == 236);
static_assert(offsetof(PuppetTune, tint) == 244);
static_assert(offsetof(PuppetTune, stormSwitch) == 324);
static_assert(offsetof(PuppetTune, slowSlot) == 404);
static_assert(offsetof(PuppetTune, chain) == 412);
static_assert(offsetof(PuppetTune, arc) == 468);
static_assert(sizeof(PuppetTune) == 492);

// The most weapons and loop placements a descriptor may list.
inline constexpr int32_t kMaxPuppetWeapons = 64;
inline constexpr int32_t kMaxPuppetLoops = 32;
// The most bones the aim driver turns.
inline constexpr int32_t kMaxPuppetAimBones = 16;

// The descriptor at data, or null (reported, naming reader) when it, a list
// or a name it points to does not lie where it may reach, a count is
// negative or past its cap, or an arc duration is not a finite number.
const PuppetTune* CheckPuppetTune(const void* data, const vrk::RecordExtent& extent, const char* reader);

}  // namespace game
