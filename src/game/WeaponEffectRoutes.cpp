#include "game/WeaponEffectRoutes.h"

#include <cmath>
#include <cstring>

#include "game/objects/DamageTypes.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/ImpactEffects.h"
#include "game/objects/SendDamage.h"
#include "game/objects/Squib.h"
#include "game/objects/TeamGame.h"
#include "game/objects/TeamTint.h"
#include "game/support/HitscanShot.h"
#include "game/support/ImpactEffectManager.h"
#include "game/weapons/Weapon.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"

namespace game {

namespace {

// The six-float flash block every route shares: colour, radius, duration
// and forward offset.
void FlashAt(const vrk::Vector3& position, const vrk::Vector3& angles, const float colour[3], float radius,
             float duration, float forwardOffset) {
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager == nullptr) return;
  LightFlashRecord record{{colour[0], colour[1], colour[2]}, radius, duration, forwardOffset};
  manager->AddFlashLightAtOffset(position, angles, record);
}

void WeaponFlash(const vrk::Vector4& at, const ShotAim& aim, const ShotLightBlock& block) {
  FlashAt(vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(aim.angles[0], aim.angles[1], aim.angles[2]), block.colour,
          block.a, block.b, block.c);
}


// A weapon record's tracer block: colour, width, lifetime and streak
// length; drawn only with a lifetime above 0, crossing the shot in it.
void WeaponTracer(const ShotLightBlock& block, const vrk::Vector4& from, const vrk::Vector4& to) {
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager == nullptr || !(block.b > 0.0f)) return;
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  TracerRecord record{};
  record.speed = std::sqrt(dx * dx + dy * dy + dz * dz) / block.b;
  record.width = block.a;
  record.streakLength = block.c;
  for (int i = 0; i < 3; ++i) record.rearColour[i] = record.frontColour[i] = block.colour[i];
  record.rearColour[3] = record.frontColour[3] = 1.0f;
  // Made here: it names no texture.
  manager->AddTracer(record, vrk::RecordExtent(), vrk::Vector3(from.x, from.y, from.z), vrk::Vector3(to.x, to.y, to.z));
}

// A shot's trail: the tracer record of its instant-hit block.
void WeaponTrail(const uint8_t* params, const vrk::RecordExtent& extent, const vrk::Vector4& from,
                 const vrk::Vector4& to) {
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager == nullptr || params == nullptr) return;
  WeaponEffectsRecord effects{};
  ShotDamage damage;
  ReadInstantHitParams(params, effects, damage);
  if (!(effects.tracer.speed > 0.0f)) return;
  manager->AddTracer(effects.tracer, extent, vrk::Vector3(from.x, from.y, from.z), vrk::Vector3(to.x, to.y, to.z));
}

// A shot without a target: the block's oriented effect and light flash at
// the muzzle, turned along the direction (pitch about y, yaw about z).
// Its sound is left out: the caller plays the weapon's own shot sound.
void WeaponMuzzleImpact(const uint8_t* params, const vrk::RecordExtent& extent, const vrk::Vector3& at,
                        const vrk::Vector3& direction) {
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager == nullptr || params == nullptr) return;
  WeaponEffectsRecord effects{};
  ShotDamage damage;
  ReadInstantHitParams(params, effects, damage);
  EffectAttachPoint muzzle;
  muzzle.InitAtPosition(at);
  const float pitch = std::atan2(-direction.z, std::hypot(direction.x, direction.y));
  const float yaw = std::atan2(direction.y, direction.x);
  // No target: any point along the muzzle's direction aims the list's effects.
  HitscanShots::PlayMuzzleEffects(*manager, effects, extent, muzzle, direction, vrk::Vector3(0.0f, pitch, yaw),
                                  HitscanShots::kMuzzleEffects,
                                  vrk::Vector3(at.x + direction.x, at.y + direction.y, at.z + direction.z));
}

void WeaponImpactDecal(const ImpactEffectElement& element, const vrk::Vector3& point, const vrk::Vector3& normal) {
  if (ImpactEffectManager* manager = ImpactEffectManager::Get())
    HitscanShots::AddImpactDecal(*manager, element, SurfaceEffects::Extent(), point, normal);
}

// The weapon's hit callback for the duration of one instant hit.
InstantHitCallback s_hitCallback = nullptr;

void ToWeaponCallback(vrk::Creature* creature, const vrk::Collideable* hit, const vrk::Vector3& point,
                      const vrk::Vector3& direction) {
  if (s_hitCallback != nullptr)
    s_hitCallback(creature, hit != nullptr, vrk::Vector4(point.x, point.y, point.z, 1.0f), direction);
}

uint32_t Word(const uint8_t* p, uint32_t at) {
  uint32_t w;
  std::memcpy(&w, p + at, 4);
  return w;
}
float Float(const uint8_t* p, uint32_t at) {
  float f;
  std::memcpy(&f, p + at, 4);
  return f;
}

}  // namespace

void ReadInstantHitParams(const uint8_t* p, WeaponEffectsRecord& effects, ShotDamage& damage) {
  ReadWeaponEffects(p, effects);
  const uint32_t d = kInstantHitDamageWords;
  damage.type = static_cast<int32_t>(Word(p, d));
  damage.falloffStart = Float(p, d + 4);
  damage.falloffEnd = Float(p, d + 8);
  damage.minimum = Float(p, d + 12);
  damage.emp = Float(p, d + 16);
}

int32_t FireInstantHitShot(const InstantHitShot& shot) {
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager == nullptr || shot.owner == nullptr) return 0;
  WeaponEffectsRecord effects{};
  ShotDamage damage;
  if (shot.instantHitParams != nullptr) ReadInstantHitParams(shot.instantHitParams, effects, damage);
  damage.damage = shot.damage;
  ShotSource source;
  source.shooter = shot.owner;
  source.weaponId = static_cast<uint32_t>(shot.weaponId);
  source.ignore = shot.ignore;
  ShotGeometry geometry;
  geometry.pitch = shot.aim.Pitch();
  geometry.yaw = shot.aim.Yaw();
  geometry.origin = shot.eye;
  if (shot.callback != nullptr) shot.callback->AddRef();  // the shot releases its own reference
  geometry.statistics = shot.callback;
  EffectAttachPoint muzzle;
  muzzle.InitAtPosition(vrk::Vector3(shot.muzzle.x, shot.muzzle.y, shot.muzzle.z));
  const InstantHitCallback previous = s_hitCallback;
  s_hitCallback = shot.hitCallback;
  vrk::Creature* hit =
      HitscanShots::Fire(*manager, source, geometry, damage, shot.instantHitParams != nullptr ? &effects : nullptr,
                         shot.paramsExtent, shot.hitCallback != nullptr ? &ToWeaponCallback : nullptr,
                         HitscanShots::kDefaultRange, &muzzle);
  s_hitCallback = previous;
  return hit != nullptr ? 1 : 0;
}

void InstallWeaponEffectRoutes() {
  SetShotEffectRoutines(
      ShotEffectRoutines{&WeaponFlash, &WeaponTracer, &WeaponTrail, &WeaponImpactDecal, &WeaponMuzzleImpact});
  SetInstantHitRoutine(&FireInstantHitShot);
}

void RemoveWeaponEffectRoutes() {
  SetShotEffectRoutines(ShotEffectRoutines{});
  SetInstantHitRoutine(nullptr);
}

void SquibLightFlash(const vrk::Vector3& position, const vrk::Vector3& orientation, const SquibFlash& block) {
  FlashAt(position, orientation, block.colour, block.intensity, block.duration, block.forwardOffset);
}

void MotorLight(vrk::Creature* creature, float radius, const vrk::Vector3& offset, const float colour[3]) {
  if (ImpactEffectManager* manager = ImpactEffectManager::Get())
    manager->AttachLight(creature, offset, vrk::Vector4(colour[0], colour[1], colour[2], 1.0f), radius, 0.0f);
}

// The squib's texture decal on what lies under it along the blast: the
// large texture decal, projected as a hit whose surface faces the blast.
void SquibDecalAt(const vrk::Vector3& position, const vrk::Vector3& direction, const SquibDecal& block,
                  const vrk::RecordExtent& extent) {
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager == nullptr || block.texture.raw() == 0) return;
  DecalRecord record{};
  record.texture = block.texture.raw();
  record.scale = 1.0f;
  manager->AddLargeTextureDecal(position, direction, record, extent);
}

// ---- impact effects and deployables ----

namespace {

class ManagerImpactEffects : public ImpactEffectPlayer {
 public:
  void PlayAtPosition(const uint32_t* effects, int32_t count, const vrk::Vector3& position) override {
    if (ImpactEffectManager* manager = ImpactEffectManager::Get()) manager->PlayImpactEffects(effects, count, position);
  }
  // The frame turns +z towards the hit: the effects start at its origin,
  // turned as it is.
  void PlayWithFrame(const uint32_t* effects, int32_t count, const vrk::Matrix& frame, vrk::Creature*) override {
    ImpactEffectManager* manager = ImpactEffectManager::Get();
    if (manager == nullptr) return;
    vrk::Vector3 angles;
    vrk::Matrix::GetEulerAngles(angles, frame);
    manager->PlayImpactEffects(effects, count, vrk::Vector3(frame.m[3][0], frame.m[3][1], frame.m[3][2]), angles);
  }
};
ManagerImpactEffects s_impactEffects;

void DeployColourSlot(vrk::Creature* creature, int32_t item, int32_t team) {
  SetSlotColour(vrk::GetModelSetInst(creature), item, TeamColour(team));
}

const DeployServices kDeployServices{&DeployColourSlot, &SquibLightFlash};

}  // namespace

ImpactEffectPlayer& ImpactEffectsOnManager() { return s_impactEffects; }
const DeployServices& DeployPresentation() { return kDeployServices; }

}  // namespace game
