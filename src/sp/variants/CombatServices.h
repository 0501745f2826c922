// What campaign's AI fighters need of the shared game code: the movement
// request the combat behaviours carry, keeping a muzzle out of walls, and
// the shot service that turns one trigger pull of an AI weapon into a
// hitscan shot of the world (the player's weapons' own shot).
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
class RecordExtent;
class SoundInst;
}  // namespace vrk

namespace game {
struct WeaponEffectsRecord;
}

namespace sp {

// The movement system's request record.
struct MoveRequest {
  uint32_t flags = 0;
  float scale = 1.0f;
  float distance = 5.0f;
  float turnRate = 0.0f;
  float heading = 0.0f;
  vrk::Vector3 point;
};

// Probes from back units behind the muzzle (along direction, a unit
// vector) to the muzzle; on a hit the muzzle moves to margin units before
// the hit point. Whether it moved.
bool MuzzleCheck(vrk::Creature* owner, vrk::Vector3& muzzle, const vrk::Vector3& direction, float back, float margin);

// What the weapon's AI record (its answer to 0x70048) holds for a shot.
// The clip size at 0x50 and the aim layer at 0x60.. are the core's.
namespace AIShotOffset {
inline constexpr uint32_t kAttackKind = 0x00;  // 0 gun, 1 none, 2 missile, 3 lob
inline constexpr uint32_t kMaxRange = 0x20;
inline constexpr uint32_t kFireRate = 0x24;    // trigger pulls a second
inline constexpr uint32_t kHitRate = 0x28;     // hits a second
inline constexpr uint32_t kLingerTime = 0x2C;
inline constexpr uint32_t kDryFireSound = 0x30;  // name word
inline constexpr uint32_t kDamage = 0x34;
inline constexpr uint32_t kSpread = 0x38;        // radians, the weapon's own
inline constexpr uint32_t kShotSound = 0x3C;     // name word
// The shot's weapon effects block (116 bytes, as a player weapon's): the
// muzzle flash and effects, and the tracer. Its sound is not played: the
// shot sound above is the shot's.
inline constexpr uint32_t kShotEffects = 0xC0;
}  // namespace AIShotOffset

// Flags of a shot: the shooter was drawn this frame or the last one (its
// shot shows), an AI shot, a shot that must miss its target.
inline constexpr uint32_t kShotSeen = 1, kShotByAI = 2, kShotForcedMiss = 4;
// How far beside the target a forced miss passes, and how near its aim
// point a shot must pass to hit.
inline constexpr float kMissOffset = 40.0f;
inline constexpr float kHitRadius = 16.0f;

struct AIShotRequest {
  vrk::Creature* owner = nullptr;
  vrk::Vector3 muzzle;
  vrk::Vector3 direction;  // unit
  vrk::Creature* target = nullptr;
  vrk::Vector3 targetPoint;
  vrk::Creature* weapon = nullptr;
  const uint8_t* weaponData = nullptr;
  int32_t muzzleNode = -1;
  int32_t attribution = 0;
  vrk::SoundInst** sound = nullptr;  // keeps the shot's sound instance
  uint32_t flags = kShotByAI;
  // Below 0: the weapon's own spread around the target point; otherwise
  // the shot follows direction within that spread.
  float spread = -1.0f;
};

// The direction a shot takes: a forced miss passes kMissOffset beside the
// target point (side by the sign of sideChoice), a shot with a negative
// spread goes at the target point, any other along the request's
// direction.
vrk::Vector3 ShotDirection(const AIShotRequest& shot, float sideChoice);

// Fires the shot: traced through the world from the muzzle (walls stop
// it), damaging what it meets by the record's damage (pierce); an aimed
// shot with a clear line to its target hits the target there (a player's
// body lets traces through). A seen shot shows the weapon's shot effects
// (the player's weapons' own: flash at the muzzle, tracer to where it
// lands); every shot plays the impact where it lands. The creature hit, or
// null. Logs the shot.
vrk::Creature* FireShot(const AIShotRequest& shot);

// A name word of a weapon's record, when its text lies in the record the
// weapon was made with; null otherwise.
const char* WeaponRecordName(vrk::Creature* weapon, const uint8_t* record, uint32_t offset);

// The weapon's shot effects (kShotEffects) and the extent their names lie
// in, when its record holds the block inside the tune data it came from.
bool WeaponShotEffects(vrk::Creature* weapon, const uint8_t* record, game::WeaponEffectsRecord& effects,
                       vrk::RecordExtent& extent);

}  // namespace sp
