#include "sp/variants/CombatServices.h"

#include <cmath>

#include "collision/WorldSweep.h"
#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/support/HitscanShot.h"
#include "game/support/ImpactEffectManager.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"
#include "world/regions/LevelRecordChecks.h"

namespace sp {

namespace {

constexpr const char* kReader = "AI weapon record";

float Length(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vrk::Vector3 Unit(const vrk::Vector3& v, const vrk::Vector3& fallback) {
  const float l = Length(v);
  return l > 1.0e-6f ? vrk::Vector3(v.x / l, v.y / l, v.z / l) : fallback;
}

float RecordFloat(const uint8_t* record, uint32_t offset) {
  const float f = console::wire::GetF32(record + offset);
  return std::isfinite(f) ? f : 0.0f;
}

// Whether a shot along direction passes within kHitRadius of the target
// point with nothing but the target in the way.
bool Reaches(const AIShotRequest& shot, const vrk::Vector3& direction) {
  if (shot.target == nullptr) return false;
  const vrk::Vector3 to(shot.targetPoint.x - shot.muzzle.x, shot.targetPoint.y - shot.muzzle.y,
                        shot.targetPoint.z - shot.muzzle.z);
  const float along = to.x * direction.x + to.y * direction.y + to.z * direction.z;
  if (!(along > 0.0f)) return false;
  const vrk::Vector3 off(to.x - along * direction.x, to.y - along * direction.y, to.z - along * direction.z);
  if (Length(off) > kHitRadius) return false;
  vrk::Vector3 end = shot.targetPoint;
  vrk::CollisionSummary summary;
  if (!vrk::CollideLineSegmentAndWorld(shot.muzzle, end, shot.owner, nullptr, &summary, vrk::kSightNowMask, 2))
    return true;
  return summary.owner.get() == static_cast<vrk::Collideable*>(shot.target);
}

}  // namespace

bool MuzzleCheck(vrk::Creature* owner, vrk::Vector3& muzzle, const vrk::Vector3& direction, float back,
                 float margin) {
  const vrk::Vector3 from(muzzle.x - back * direction.x, muzzle.y - back * direction.y,
                          muzzle.z - back * direction.z);
  vrk::Vector3 end = muzzle;
  vrk::CollisionSummary summary;
  if (!vrk::CollideLineSegmentAndWorld(from, end, owner, nullptr, &summary, vrk::kSightNowMask, 2)) return false;
  muzzle = vrk::Vector3(end.x - margin * direction.x, end.y - margin * direction.y, end.z - margin * direction.z);
  return true;
}

const char* WeaponRecordName(vrk::Creature* weapon, const uint8_t* record, uint32_t offset) {
  if (weapon == nullptr || record == nullptr) return nullptr;
  const uint32_t word = console::wire::GetU32(record + offset);
  if (word == 0) return nullptr;
  // The record is the weapon's class data; one made with parameters of its
  // own holds its names there.
  const vrk::RecordExtent data = weapon->GetClassDataExtent();
  if (data.IsKnown() && data.RoomFrom(word) != 0)
    return vrk::CheckedText(console::Ptr32<const char>::FromRaw(word), data, kReader);
  const vrk::Behavior* made = weapon->GetMainBehavior();
  if (made == nullptr || !made->GetParametersExtent().IsKnown()) return nullptr;
  return vrk::CheckedText(console::Ptr32<const char>::FromRaw(word), made->GetParametersExtent(), kReader);
}

bool WeaponShotEffects(vrk::Creature* weapon, const uint8_t* record, game::WeaponEffectsRecord& effects,
                       vrk::RecordExtent& extent) {
  if (weapon == nullptr || record == nullptr) return false;
  const uint32_t block = console::ToAddr(record) + AIShotOffset::kShotEffects;
  // The record lies in its class data or in the parameters it was made with.
  extent = weapon->GetClassDataExtent();
  if (!extent.IsKnown() || extent.RoomFrom(console::ToAddr(record)) == 0) {
    const vrk::Behavior* made = weapon->GetMainBehavior();
    extent = made != nullptr ? made->GetParametersExtent() : vrk::RecordExtent();
  }
  if (!extent.IsKnown() || !extent.Holds(block, sizeof(game::WeaponEffectsRecord))) return false;
  game::ReadWeaponEffects(console::FromAddr<const uint8_t>(block), effects);
  return true;
}

vrk::Vector3 ShotDirection(const AIShotRequest& shot, float sideChoice) {
  const vrk::Vector3 along = Unit(shot.direction, vrk::Vector3(1, 0, 0));
  if (shot.target == nullptr) return along;
  const vrk::Vector3 to(shot.targetPoint.x - shot.muzzle.x, shot.targetPoint.y - shot.muzzle.y,
                        shot.targetPoint.z - shot.muzzle.z);
  if ((shot.flags & kShotForcedMiss) != 0) {
    // Beside the target, level with it: across the line of fire.
    const vrk::Vector3 side = Unit(vrk::Vector3(-to.y, to.x, 0.0f), vrk::Vector3(0, 1, 0));
    const float s = sideChoice < 0.0f ? -kMissOffset : kMissOffset;
    return Unit(vrk::Vector3(to.x + s * side.x, to.y + s * side.y, to.z), along);
  }
  return shot.spread < 0.0f ? Unit(to, along) : along;
}

vrk::Creature* FireShot(const AIShotRequest& shot) {
  vrk::Creature* owner = shot.owner;
  ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (owner == nullptr || shot.weaponData == nullptr || manager == nullptr) return nullptr;
  const bool miss = (shot.flags & kShotForcedMiss) != 0;
  const float side = (vrk::GetRandom().Next() & 1u) != 0 ? 1.0f : -1.0f;
  vrk::Vector3 direction = ShotDirection(shot, side);
  // The weapon's own spread for an aimed shot, the caller's otherwise.
  const float spread = shot.spread < 0.0f ? RecordFloat(shot.weaponData, AIShotOffset::kSpread) : shot.spread;
  if (spread > 0.0f && !miss) {
    vrk::Matrix aim = vrk::Matrix::kIdentity;
    const vrk::Vector3 up = std::fabs(direction.z) < 0.99f ? vrk::Vector3(0, 0, 1) : vrk::Vector3(1, 0, 0);
    const vrk::Vector3 right = Unit(vrk::Vector3(direction.y * up.z - direction.z * up.y,
                                                 direction.z * up.x - direction.x * up.z,
                                                 direction.x * up.y - direction.y * up.x),
                                    vrk::Vector3(0, 1, 0));
    const vrk::Vector3 top(right.y * direction.z - right.z * direction.y, right.z * direction.x - right.x * direction.z,
                           right.x * direction.y - right.y * direction.x);
    vrk::Matrix::SetRows(aim, vrk::Vector4(direction.x, direction.y, direction.z, 0.0f),
                         vrk::Vector4(right.x, right.y, right.z, 0.0f), vrk::Vector4(top.x, top.y, top.z, 0.0f),
                         vrk::Vector4(0, 0, 0, 1));
    game::ApplySpread(aim, spread);
    direction = Unit(vrk::Vector3(aim.m[0][0], aim.m[0][1], aim.m[0][2]), direction);
  }
  game::ShotSource source;
  source.shooter = owner;
  source.ignore = owner;
  game::ShotGeometry geometry;
  geometry.origin = shot.muzzle;
  geometry.pitch = std::atan2(-direction.z, std::hypot(direction.x, direction.y));
  geometry.yaw = std::atan2(direction.y, direction.x);
  game::ShotDamage damage;
  damage.damage = std::fmax(RecordFloat(shot.weaponData, AIShotOffset::kDamage), 0.0f);
  damage.type = game::kDamagePierce;
  const float maxRange = RecordFloat(shot.weaponData, AIShotOffset::kMaxRange);
  float range = maxRange > 0.0f ? maxRange : game::HitscanShots::kDefaultRange;
  // An aimed shot with a clear line to its target lands there: its trace,
  // tracer and impact end at the target point.
  const bool reaches = !miss && shot.spread < 0.0f && Reaches(shot, direction);
  if (reaches) {
    const vrk::Vector3 to(shot.targetPoint.x - shot.muzzle.x, shot.targetPoint.y - shot.muzzle.y,
                          shot.targetPoint.z - shot.muzzle.z);
    range = std::fmin(range, to.x * direction.x + to.y * direction.y + to.z * direction.z);
  }
  game::WeaponEffectsRecord effects{};
  vrk::RecordExtent extent;
  const bool shows =
      (shot.flags & kShotSeen) != 0 && WeaponShotEffects(shot.weapon, shot.weaponData, effects, extent);
  game::EffectAttachPoint muzzle;
  muzzle.InitAtPosition(shot.muzzle);
  const vrk::Vector4 at(shot.muzzle.x, shot.muzzle.y, shot.muzzle.z, 1.0f);
  if (const char* sound = WeaponRecordName(shot.weapon, shot.weaponData, AIShotOffset::kShotSound);
      sound != nullptr && shot.sound != nullptr) {
    vrk::ReleaseSoundHandle(shot.sound);
    vrk::PlaySoundWithHandle(sound, shot.sound, &at);
  }
  vrk::Creature* hit =
      game::HitscanShots::Fire(*manager, source, geometry, damage, shows ? &effects : nullptr, extent, nullptr, range,
                               &muzzle, game::HitscanShots::kMuzzleEffects);
  // A player's body lets traced shots through (its own hit test decides):
  // a shot aimed at the target whose line reaches it unobstructed hits it.
  if (hit == nullptr && reaches) {
    const vrk::Vector3 back(-direction.x, -direction.y, -direction.z);
    game::HitscanShots::Hurt(source, geometry, damage, shot.target, shot.targetPoint, back, 0, nullptr);
    // No surface of its own was met there: the default surface's impact,
    // and no decal on the body.
    game::HitscanShots::PlayShotImpact(*manager, shot.targetPoint, back, direction, owner, 0, false, 0);
    hit = shot.target;
  }
  const char* kind = miss ? "a miss" : shot.spread < 0.0f ? "a shot" : "a warning shot";
  const float* clock = vrk::GetInstalledLineOfSightClock();
  const float now = clock != nullptr ? *clock : 0.0f;
  if (hit != nullptr && hit == shot.target) {
    game::HealthQuery health;
    game::SendGameMessage(hit, health);
    vrk::GetDebugStream().Printf("AI %s: fires %s at %.2f s and hits %s (health %.0f)\n", owner->GetName().GetText(),
                                 kind, now, hit->GetName().GetText(), health.health);
  } else {
    vrk::GetDebugStream().Printf("AI %s: fires %s at %.2f s%s\n", owner->GetName().GetText(), kind, now,
                                 hit != nullptr ? " into another creature" : "");
  }
  return hit;
}

}  // namespace sp
