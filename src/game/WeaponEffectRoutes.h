// The effect routines the weapons and the squib objects call, installed at
// start-up on the gameplay support: one muzzle-flash routine (the
// impact-effect manager's light at an offset) for weapon shots and squibs,
// the weapons' shot tracer, a missile's motor light, and the instant-hit
// routine, which fires a hitscan shot.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
class RecordExtent;
}

namespace game {

class ImpactEffectPlayer;
struct DeployServices;
struct InstantHitShot;
struct SquibDecal;
struct SquibFlash;
struct WeaponEffectsRecord;
struct ShotDamage;

void InstallWeaponEffectRoutes();
void RemoveWeaponEffectRoutes();

// What the squib's services do on the manager: its light flash, a
// missile's motor light, and its texture decal along the blast.
void SquibLightFlash(const vrk::Vector3& position, const vrk::Vector3& orientation, const SquibFlash& block);
void MotorLight(vrk::Creature* creature, float radius, const vrk::Vector3& offset, const float colour[3]);
void SquibDecalAt(const vrk::Vector3& position, const vrk::Vector3& direction, const SquibDecal& block,
                  const vrk::RecordExtent& extent);

// The impact effects of a hit, started on the manager (its effect budget
// applies), and a deployable's presentation: its team colour slots and its
// light flashes.
ImpactEffectPlayer& ImpactEffectsOnManager();
const DeployServices& DeployPresentation();

// The instant-hit parameters (136 bytes) as the hitscan shot takes them:
// the weapon effects record (116 bytes), then damage type, falloff start,
// falloff end, minimum damage and EMP damage, one word each.
inline constexpr uint32_t kInstantHitDamageWords = 116;
void ReadInstantHitParams(const uint8_t* params, WeaponEffectsRecord& effects, ShotDamage& damage);
// The instant-hit routine: the shot from the eye along the aim (3072
// units), its effects from the muzzle; 1 when a creature was hit, else 0.
int32_t FireInstantHitShot(const InstantHitShot& shot);

}  // namespace game
