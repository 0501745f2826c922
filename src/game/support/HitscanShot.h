// Hitscan shots: an instant shot traced through the world, its damage with
// distance falloff (or the caller's hit callback), the muzzle's light and
// sound, a tracer, and the shot events that tell listening creatures about
// it (at most one quiet shot event per shooter every half second).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Vector.h"
#include "game/support/ImpactEffectManager.h"

namespace vrk {
class Collideable;
struct Matrix;
class Creature;
class ProbeAccelerator;
struct CollisionSummary;
}  // namespace vrk

namespace game {

class GameCallback;
struct ImpactEffectElement;

// Where an effect sits: a world point, a model marker of a creature, or
// an offset on an animation node of a creature.
struct EffectAttachPoint {
  static constexpr int32_t kWorld = 0, kMarker = 1, kNode = 2;
  int32_t kind = kWorld;
  vrk::Vector3 point;
  int32_t marker = 0;
  int32_t node = 0;
  vrk::Vector3 offset;
  vrk::Creature* creature = nullptr;

  void Clear() { *this = EffectAttachPoint(); }
  void InitAtPosition(const vrk::Vector3& at);
  // Both leave the point cleared for a null creature or one without a
  // model.
  void InitAtMarker(vrk::Creature* on, int32_t markerId);
  void InitAtNode(vrk::Creature* on, int32_t nodeId, const vrk::Vector3& nodeOffset);
  // Changes a node point only when it names the same creature.
  void SetNode(vrk::Creature* on, int32_t nodeId, const vrk::Vector3& nodeOffset);
  // The world position: the point; the marker (the creature's position
  // when the marker is missing); the offset turned by the node and moved
  // to it.
  vrk::Vector3 Resolve() const;
};

// Turns the matrix about its forward axis by a random roll in [-pi, pi)
// and about its side axis by a random tilt in [0, spread), then rebuilds
// it from the new forward axis; nothing for a spread of 0.
void ApplySpread(vrk::Matrix& matrix, float spread);
// Whether the named key is among the collision properties of the
// creature's model.
bool ModelHasCollisionFlag(const char* name, const vrk::Creature* creature);

// A weapon's muzzle effects as designers give them (the parts the shot
// plays: the sound, the light flash and the tracer).
struct WeaponEffectsRecord {
  uint32_t orientedEffect;  // name pointers and angles of the effects
  float angles[2];
  uint32_t effectList;
  int32_t effectCount;
  uint32_t sound;  // name pointer, null for none
  uint32_t reserved;
  LightFlashRecord flash;  // at byte 28
  uint32_t reserved2[2];
  TracerRecord tracer;  // at byte 60
};
static_assert(offsetof(WeaponEffectsRecord, flash) == 28 && offsetof(WeaponEffectsRecord, tracer) == 60);
static_assert(sizeof(WeaponEffectsRecord) == 116, "weapon effects are 29 words");

// Reads the 116-byte weapon effects block at p field by field (the player's
// instant-hit parameters and an AI weapon's shot effects both hold one).
void ReadWeaponEffects(const uint8_t* p, WeaponEffectsRecord& effects);

struct ShotSource {
  vrk::Creature* shooter = nullptr;
  uint32_t weaponId = 0;
  const vrk::Collideable* ignore = nullptr;  // the shooter's own collision
};

struct ShotGeometry {
  int32_t impactKind = 0;
  float pitch = 0.0f;  // about the Y axis
  float yaw = 0.0f;    // about the Z axis
  vrk::Vector3 origin;
  GameCallback* statistics = nullptr;  // its reference is the shot's
  vrk::ProbeAccelerator* probe = nullptr;
  bool loud = false;
};

struct ShotDamage {
  float damage = 0.0f;
  float emp = 0.0f;
  // The hit's push: in this game a stun message (0x70040) of `push`
  // seconds of kind `pushParameter`, then an impulse along the shot.
  float push = 0.0f;
  int32_t pushParameter = 0;
  int32_t type = 0;
  float falloffStart = 0.0f;
  float falloffEnd = 0.0f;
  float minimum = 0.0f;
};

// Called instead of damage when given: the creature hit (or null), what
// was hit, the hit point and the unit shot direction.
using HitCallback = void (*)(vrk::Creature* creature, const vrk::Collideable* hit, const vrk::Vector3& point,
                             const vrk::Vector3& direction);

// The damage of a hit at a distance: full up to the falloff start, the
// minimum beyond the falloff end, in between linear; full at any distance
// without a falloff (end 0, or start not below end).
float HitscanDamage(const ShotDamage& damage, float distance);

class HitscanShots {
 public:
  // The event kinds of a shot event (game event 0x7004F).
  static constexpr int32_t kShot = 7, kLoudShot = 8, kImpact = 15;
  static constexpr float kEventInterval = 0.5f;
  static constexpr float kDefaultRange = 3072.0f;
  // Muzzle flags: bit 0 the light flash and effects, bit 1 the sound.
  static constexpr uint32_t kMuzzleEffects = 1, kMuzzleSound = 2, kMuzzleAll = 3;

  // Fires the shot: see the file comment. The muzzle (null: the origin)
  // is where the flash, sound and tracer start; the hit plays the impact
  // effects of its surface and, unless the victim handled the damage or is
  // flagged "NoBulletHoles", the surface's decal. The creature hit, or null
  // (also when the shooter is missing or cannot act). The statistics
  // callback's reference is always released. The extent is where the
  // effects record's names and lists may lie.
  static vrk::Creature* Fire(ImpactEffectManager& manager, const ShotSource& source, ShotGeometry& geometry,
                             const ShotDamage& damage, const WeaponEffectsRecord* effects,
                             const vrk::RecordExtent& extent, HitCallback callback, float range,
                             const EffectAttachPoint* muzzle = nullptr, uint32_t muzzleFlags = kMuzzleAll);
  // The hit's push on the victim (see ShotDamage::push).
  static void Push(vrk::Creature* victim, const ShotDamage& damage, const vrk::Vector3& hitPoint,
                   const vrk::Vector3& shot);
  // The record's muzzle effects at the muzzle along the unit direction:
  // with kMuzzleEffects its oriented effect (when in front of the camera),
  // the effects of its list (see StartMuzzleEffectList) and the light flash
  // turned by the shot's angles (pitch y, yaw z), with kMuzzleSound its
  // sound. Its names and lists are read only where the extent holds them.
  static void PlayMuzzleEffects(ImpactEffectManager& manager, const WeaponEffectsRecord& effects,
                                const vrk::RecordExtent& extent, const EffectAttachPoint& muzzle,
                                const vrk::Vector3& direction, const vrk::Vector3& angles, uint32_t flags,
                                const vrk::Vector3& end);
  // Every effect named in the record's list: at the muzzle's marker, on its
  // node (turned by pi/2 about x, given the shot's end point) or, for a
  // point in the world, along the shot when in front of the camera. A list
  // that does not lie in the extent, or a name that does not, is reported
  // and starts nothing; the number started.
  static int32_t StartMuzzleEffectList(const WeaponEffectsRecord& effects, const vrk::RecordExtent& extent,
                                       const EffectAttachPoint& muzzle, const vrk::Vector3& direction,
                                       const vrk::Vector3& end);
  // The impact effects of the surface for the impact kind at the hit point
  // and, with decals allowed, the surface's decal at it.
  static void PlayShotImpact(ImpactEffectManager& manager, const vrk::Vector3& point, const vrk::Vector3& normal,
                             const vrk::Vector3& direction, vrk::Creature* shooter, int surface, bool decal,
                             int32_t impactKind);
  // The element's decal at the hit, facing along the normal, when either
  // of its two decal words is set; the extent is where its names may lie.
  static void AddImpactDecal(ImpactEffectManager& manager, const ImpactEffectElement& element,
                             const vrk::RecordExtent& extent, const vrk::Vector3& point,
                             const vrk::Vector3& normal);
  // The damage of a hit on a creature: the falloff's amount of the shot's
  // type when above 0, then the EMP amount as ElectroMagnetic when above 0.
  // True when the victim handled either.
  static bool Hurt(const ShotSource& source, const ShotGeometry& geometry, const ShotDamage& damage,
                   vrk::Creature* victim, const vrk::Vector3& hitPoint, const vrk::Vector3& normal, int32_t part,
                   GameCallback* statistics);
  // Traces start..end (end becomes the hit point, normal the surface's):
  // player avatars met more than 2 units on are passed through, since
  // their own hit detection decides. The collideable hit, or null.
  static vrk::Collideable* TraceShot(const vrk::Vector3& start, vrk::Vector3& end, vrk::Vector3& normal,
                                     const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe,
                                     vrk::CollisionSummary& summary);
  // Where the aim points: a range of 0 or less traces 3072.
  static vrk::Creature* AimTrace(const vrk::Vector3& origin, const vrk::Vector3& angles, const vrk::Collideable* ignore,
                                 vrk::ProbeAccelerator* probe, bool* hit, vrk::Vector3& end, float range);
  // A quiet shot event to broadcast group 4 (but the shooter), unless the
  // shooter sent one within the last half second of game time.
  static void SendShotEvent(ImpactEffectManager& manager, vrk::Creature* shooter, const vrk::Vector3& position,
                            int32_t shooterKind, vrk::Creature* hit);
};

}  // namespace game
