#include "game/support/HitscanShot.h"

#include <cmath>

#include "collision/WorldSweep.h"
#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

// The collision the shot trace meets: what weapons hit (the solid
// category's 0x80000), of the solid classes and class 4 as the weapons'
// other sweeps select them (no class selected would meet nothing at all).
constexpr uint32_t kShotMask = 0x80000;
constexpr uint32_t kShotFlags = 6;
// A player avatar hit nearer than this (squared) to the trace's start
// stops the shot; farther ones are passed through.
constexpr float kAvatarPassSquared = 4.0f;
// Flag-word bits of a shooter that cannot act: 34, 35, 36 and 58.
constexpr uint64_t kCannotShoot = (1ull << 34) | (1ull << 35) | (1ull << 36) | (1ull << 58);

vrk::Vector3 Sub(const vrk::Vector3& a, const vrk::Vector3& b) { return vrk::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Length(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vrk::Creature* CreatureOf(vrk::Collideable* hit) { return dynamic_cast<vrk::Creature*>(hit); }

bool IsPlayerAvatar(const vrk::Creature* creature) {
  const vrk::Behavior* behavior = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  return behavior != nullptr && behavior->GetTypeName().Compare("player") == 0;
}

void SendEvent(vrk::Creature* source, const vrk::Vector3& position, int32_t sourceKind, int32_t kind,
               vrk::Creature* second, const vrk::Creature* except) {
  GameEvent event(source, sourceKind, kind);
  event.position = vrk::Vector4(position.x, position.y, position.z, 1.0f);
  if (second != nullptr) event.cause = CountedHandle(second);
  BroadcastGroups::Send(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), except, 4);
}

}  // namespace

float HitscanDamage(const ShotDamage& damage, float distance) {
  if (!(damage.falloffEnd > 0.0f) || !(damage.falloffStart < damage.falloffEnd)) return damage.damage;
  if (distance > damage.falloffEnd) return damage.minimum;
  if (distance <= damage.falloffStart) return damage.damage;
  return damage.minimum +
         (damage.damage - damage.minimum) * (damage.falloffEnd - distance) / (damage.falloffEnd - damage.falloffStart);
}

vrk::Collideable* HitscanShots::TraceShot(const vrk::Vector3& start, vrk::Vector3& end, vrk::Vector3& normal,
                                          const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe,
                                          vrk::CollisionSummary& summary) {
  const vrk::Vector3 target = end;
  const vrk::Vector3 span = Sub(target, start);
  const float length = Length(span);
  const vrk::Vector3 unit =
      length > 0.0f ? vrk::Vector3(span.x / length, span.y / length, span.z / length) : vrk::Vector3(0, 0, 0);
  vrk::Vector3 from = start;
  // Each pass-through moves the start on by at least one unit, so the
  // passes end within the shot's length.
  for (;;) {
    vrk::Vector3 to = target;
    summary = vrk::CollisionSummary();
    if (!vrk::CollideLineSegmentAndWorld(from, to, ignore, probe, &summary, kShotMask, kShotFlags)) {
      end = target;
      return nullptr;
    }
    vrk::Collideable* hit = summary.owner.get();
    const vrk::Vector3 along = Sub(to, from);
    const bool passThrough = IsPlayerAvatar(CreatureOf(hit)) && summary.featureKind == vrk::CollisionSummary::kSphere &&
                             (summary.classFlags & 4) == 0 &&
                             along.x * along.x + along.y * along.y + along.z * along.z > kAvatarPassSquared;
    if (passThrough && length > 0.0f) {
      from = vrk::Vector3(to.x + unit.x, to.y + unit.y, to.z + unit.z);
      if (Length(Sub(from, start)) < length) continue;
      end = target;
      return nullptr;
    }
    end = to;
    normal = summary.normal;
    return hit;
  }
}

vrk::Creature* HitscanShots::AimTrace(const vrk::Vector3& origin, const vrk::Vector3& angles,
                                      const vrk::Collideable* ignore, vrk::ProbeAccelerator* probe, bool* hit,
                                      vrk::Vector3& end, float range) {
  vrk::Vector3 shot(range > 0.0f ? range : kDefaultRange, 0.0f, 0.0f);
  vrk::Vector3::RotateY(shot, angles.y);
  vrk::Vector3::RotateZ(shot, angles.z);
  end = vrk::Vector3(origin.x + shot.x, origin.y + shot.y, origin.z + shot.z);
  vrk::Vector3 normal;
  vrk::CollisionSummary summary;
  vrk::Collideable* struck = TraceShot(origin, end, normal, ignore, probe, summary);
  if (hit == nullptr) return nullptr;
  *hit = struck != nullptr;
  return CreatureOf(struck);
}

void HitscanShots::SendShotEvent(ImpactEffectManager& manager, vrk::Creature* shooter, const vrk::Vector3& position,
                                 int32_t shooterKind, vrk::Creature* hit) {
  const uint32_t key = console::ToAddr(shooter);
  auto [entry, fresh] = manager.GetLastEvents().try_emplace(key, 0.0f);
  const float now = CurrentGameTime();
  if (!fresh && !(now > entry->second + kEventInterval)) return;
  SendEvent(shooter, position, shooterKind, kShot, hit, shooter);
  entry->second = now;
}

bool HitscanShots::Hurt(const ShotSource& source, const ShotGeometry& geometry, const ShotDamage& damage,
                        vrk::Creature* victim, const vrk::Vector3& hitPoint, const vrk::Vector3& normal, int32_t part,
                        GameCallback* statistics) {
  bool handled = false;
  auto send = [&](int32_t type, float amount) {
    DamageRequest request;
    request.target = victim;
    request.type = type;
    request.position = hitPoint;
    request.attacker = source.shooter;
    request.networkIdentity = source.weaponId;
    if (statistics != nullptr) statistics->AddRef();
    request.source = statistics;
    request.hitPart = part;
    request.amount = amount;
    vrk::Vector3 from = geometry.origin;
    vrk::Vector3 surface = normal;
    request.origin = &from;
    request.shieldNormal = &surface;
    request.senderFlag = geometry.loud ? 1 : 0;
    handled = SendDamage(request).handled || handled;
  };
  const vrk::Vector3 d = Sub(hitPoint, geometry.origin);
  const float amount = HitscanDamage(damage, Length(d));
  if (amount > 0.0f) send(damage.type, amount);
  if (damage.emp > 0.0f) send(kDamageElectroMagnetic, damage.emp);
  if (damage.push > 0.0f) Push(victim, damage, hitPoint, d);
  return handled;
}

// The push a hit gives: the stun message carries the strength (seconds)
// and the parameter (its kind); the impulse is the unit shot direction
// times 10000 at the hit point.
void HitscanShots::Push(vrk::Creature* victim, const ShotDamage& damage, const vrk::Vector3& hitPoint,
                        const vrk::Vector3& shot) {
  StunMessage stun;
  stun.seconds = damage.push;
  stun.flag = damage.pushParameter;
  SendGameMessage(victim, stun);
  const float length = Length(shot);
  if (length <= 0.0f) return;
  constexpr float kImpulse = 10000.0f;
  ImpulseMessage impulse;
  impulse.impulse = vrk::Vector4(shot.x / length * kImpulse, shot.y / length * kImpulse, shot.z / length * kImpulse, 0.0f);
  impulse.point = vrk::Vector4(hitPoint.x, hitPoint.y, hitPoint.z, 1.0f);
  SendGameMessage(victim, impulse);
}

vrk::Creature* HitscanShots::Fire(ImpactEffectManager& manager, const ShotSource& source, ShotGeometry& geometry,
                                  const ShotDamage& damage, const WeaponEffectsRecord* effects,
                                  const vrk::RecordExtent& extent, HitCallback callback, float range,
                                  const EffectAttachPoint* muzzlePoint, uint32_t muzzleFlags) {
  GameCallback* statistics = geometry.statistics;
  geometry.statistics = nullptr;
  vrk::Creature* shooter = source.shooter;
  if (shooter == nullptr || (shooter->GetFlagWord() & kCannotShoot) != 0) {
    if (statistics != nullptr) statistics->Release();
    return nullptr;
  }
  vrk::Vector3 shot(range, 0.0f, 0.0f);
  vrk::Vector3::RotateY(shot, geometry.pitch);
  vrk::Vector3::RotateZ(shot, geometry.yaw);
  const vrk::Vector3& origin = geometry.origin;
  EffectAttachPoint atOrigin;
  atOrigin.InitAtPosition(origin);
  const EffectAttachPoint& muzzlePlace = muzzlePoint != nullptr ? *muzzlePoint : atOrigin;
  const vrk::Vector3 muzzle = muzzlePlace.Resolve();
  vrk::Vector3 end(origin.x + shot.x, origin.y + shot.y, origin.z + shot.z);
  const float shotLength = Length(shot);
  const vrk::Vector3 unit = shotLength > 0.0f
                                ? vrk::Vector3(shot.x / shotLength, shot.y / shotLength, shot.z / shotLength)
                                : vrk::Vector3(1, 0, 0);

  vrk::Vector3 normal(0, 0, 1);
  vrk::CollisionSummary summary;
  vrk::Collideable* struck = TraceShot(origin, end, normal, source.ignore, geometry.probe, summary);
  vrk::Creature* victim = CreatureOf(struck);
  const bool decals = victim == nullptr || !ModelHasCollisionFlag("NoBulletHoles", victim);
  const int surface = struck != nullptr ? GameSurfaceDatabase::FindSurface(summary) : 0;
  bool handled = false;
  if (victim != nullptr) {
    const int32_t part = summary.featureKind == vrk::CollisionSummary::kSphere ? summary.boneId : 0;
    if (callback != nullptr) {
      callback(victim, struck, end, unit);
    } else {
      handled = Hurt(source, geometry, damage, victim, end, normal, part, statistics);
    }
  } else if (callback != nullptr) {
    callback(nullptr, struck, end, unit);
  }
  ItemKindQuery kind;
  SendGameMessage(shooter, kind);

  if (effects != nullptr)
    PlayMuzzleEffects(manager, *effects, extent, muzzlePlace, unit, vrk::Vector3(0, geometry.pitch, geometry.yaw),
                      muzzleFlags, end);
  if (struck != nullptr && !handled) SendEvent(shooter, end, kind.kind, kImpact, nullptr, nullptr);
  // A victim that handled the damage shows its own wound: no decal.
  if (struck != nullptr)
    PlayShotImpact(manager, end, normal, unit, shooter, surface, decals && !handled, geometry.impactKind);
  if (effects != nullptr) manager.AddTracer(effects->tracer, extent, muzzle, end);
  if (geometry.loud) {
    SendEvent(shooter, origin, kind.kind, kLoudShot, victim, shooter);
  } else {
    SendShotEvent(manager, shooter, origin, kind.kind, victim);
  }
  if (statistics != nullptr) statistics->Release();
  return victim;
}

}  // namespace game
